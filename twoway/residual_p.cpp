#include "twoway/residual_p.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/stat_text.h"
#include "twoway/twoway_stats.h"

namespace qora {

namespace {

bool HasVariance(const TPooledTable& pooled, size_t r, size_t c) {
  const auto& Counts = pooled.Counts;
  if (Counts[r][c] < 0 || Counts[0][0] < 1) return false;
  const double N = static_cast<double>(Counts[0][0]);
  const double v = (1.0 - static_cast<double>(Counts[r][0]) / N) * pooled.Expected[r][c] *
                   (1.0 - static_cast<double>(Counts[0][c]) / N);
  return v > 0;
}

}  // namespace

TResidualP ComputeResidualP(const TPooledTable& pooled) {
  TResidualP result;
  const auto rows = static_cast<size_t>(pooled.NRows) + 1;
  const auto cols = static_cast<size_t>(pooled.NCols) + 1;
  result.P.assign(rows, std::vector<double>(cols, NAN));
  result.Holm.assign(rows, std::vector<double>(cols, NAN));
  struct Cell {
    double p;
    size_t r, c;
  };
  std::vector<Cell> cells;
  for (size_t r = 1; r < rows; ++r) {
    for (size_t c = 1; c < cols; ++c) {
      if (!HasVariance(pooled, r, c)) continue;
      const double p = std::erfc(std::fabs(pooled.Adjusted[r][c]) / std::sqrt(2.0));
      result.P[r][c] = p;
      cells.push_back({p, r, c});
    }
  }
  // Holm: the k-th smallest p times (m - k + 1), never below the adjusted p before it.
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.p < b.p; });
  const size_t m = cells.size();
  double running = 0;
  for (size_t k = 0; k < m; ++k) {
    running = std::max(running, std::min(1.0, static_cast<double>(m - k) * cells[k].p));
    result.Holm[cells[k].r][cells[k].c] = running;
  }
  result.Tests = static_cast<int>(m);
  return result;
}

bool IsSignificant(const TResidualP& p, int r, int c) {
  const double holm = p.Holm[static_cast<size_t>(r)][static_cast<size_t>(c)];
  return !std::isnan(holm) && holm < ResidualAlpha;
}

std::string MarkedAdjustedText(const TPooledTable& pooled, const TResidualP& p, int r, int c,
                               const TQoraSettings& settings) {
  std::string text = StatCellText(StatAdjr, pooled, r, c, settings);
  if (IsSignificant(p, r, c)) text += SignificantMark;
  return text;
}

std::vector<std::string> ResidualPTables(const TConTableRec& table, const TPooledTable& pooled, const TResidualP& p,
                                         const TQoraSettings& settings) {
  const auto& rowNames = table.LevelNames[static_cast<size_t>(pooled.RowFactor)];
  const auto& colNames = table.LevelNames[static_cast<size_t>(pooled.ColFactor)];
  std::vector<std::string> lines;
  const auto write = [&](const char* code, const dynReal2& values) {
    lines.emplace_back();
    lines.push_back(std::string(code) + "\t" + table.FactorNames[static_cast<size_t>(pooled.ColFactor)] + ":");
    std::string header = table.FactorNames[static_cast<size_t>(pooled.RowFactor)] + ":";
    for (int c = 1; c <= pooled.NCols; ++c) header += "\t" + colNames[static_cast<size_t>(c)];
    lines.push_back(header);
    for (int r = 1; r <= pooled.NRows; ++r) {
      std::string line = rowNames[static_cast<size_t>(r)];
      for (int c = 1; c <= pooled.NCols; ++c) {
        const auto row = static_cast<size_t>(r), col = static_cast<size_t>(c);
        line += '\t';
        if (pooled.Counts[row][col] < 0) {
          line += "*";
        } else if (std::isnan(values[row][col])) {
          line += "--";
        } else {
          line += ProbabilityText(values[row][col], settings.DigitsAdj);
          if (&values == &p.Holm && IsSignificant(p, r, c)) line += SignificantMark;
        }
      }
      lines.push_back(line);
    }
  };
  write("ADJP", p.P);
  write("HOLM", p.Holm);
  lines.push_back(std::string(SignificantMark) + " Holm-adjusted p < .05 over the " + std::to_string(p.Tests) +
                  " cells tested; -- no test (a row or column without cases)");
  return lines;
}

}  // namespace qora
