#include "models/examine_logic.h"

#include <algorithm>
#include <cmath>

#include "core/stat_text.h"

namespace qora {

const std::array<std::string, 4> ExamineStatCodes = {"JNTF", "EXRF", "RAWR", "STDR"};
const std::array<std::string, 4> ExamineStatNames = {"joint frequency", "expected frequency", "residual (obs - exp)",
                                                     "standardized resid."};

std::vector<double> CopyExpected(const TConTableRec& copy, const TConTableRec& model, const std::vector<double>& modelExpected) {
  const int n = copy.NFactors;
  std::vector<double> expected(static_cast<size_t>(copy.NCells) + 1, 0.0);
  if (copy.NCells < 1) return expected;
  integer7 levels{};
  for (int i = 1; i <= n; ++i) levels[i] = 1;
  int position = 1;
  for (size_t j = 1; j < expected.size() && position <= n; ++j) {
    integer7 reversed{};
    for (int i = 1; i <= n; ++i) reversed[i] = levels[n + 1 - i];
    const auto cell = static_cast<size_t>(CellIndex(reversed, model.NLevels, n));
    if (cell < modelExpected.size()) expected[j] = modelExpected[cell];
    StepLevels(position, levels, copy.NLevels, n);
  }
  return expected;
}

std::string ExamineStatText(int stat, int32_t o, double e, int digitsRaw, int digitsAdj) {
  if (o < 0) return "*";
  switch (stat) {
    case JointFrequency:
      return std::to_string(o);
    case ExpectedFrequency:
      return FixedText(e, digitsRaw);
    case RawResidual:
      return FixedText(o - e, digitsRaw);
    case StandardizedResidual:
      return e <= 0 ? "undef" : FixedText((o - e) / std::sqrt(e), digitsAdj);
    default:
      return std::string();
  }
}

std::vector<std::string> WidestExamineTexts(const TConTableRec& table, const std::vector<double>& expected, int stat,
                                            int digitsRaw, int digitsAdj) {
  const int n = table.NFactors;
  std::vector<std::string> texts{"*"};
  if (n < 2 || table.NCells < 1) return texts;
  const auto value = [&](size_t cell) {
    const double o = table.OBS[cell];
    const double e = expected[cell];
    switch (stat) {
      case JointFrequency: return o;
      case ExpectedFrequency: return e;
      case RawResidual: return o - e;
      default: return e <= 0 ? 0.0 : (o - e) / std::sqrt(e);
    }
  };
  // A column total of a slice sums the cells that differ only in the row factor, n - 1.
  int64_t stride = 1;
  for (int i = 1; i <= n - 2; ++i) stride *= table.NLevels[i];
  const int64_t rows = table.NLevels[n - 1];
  std::vector<int64_t> columnTotals(static_cast<size_t>(table.NCells / rows), 0);
  size_t least = 0;
  size_t greatest = 0;
  bool undefined = false;
  for (size_t cell = 1; cell <= static_cast<size_t>(table.NCells); ++cell) {
    if (table.OBS[cell] < 0) continue;
    const auto k = static_cast<int64_t>(cell) - 1;
    columnTotals[static_cast<size_t>(k / (stride * rows) * stride + k % stride)] += table.OBS[cell];
    if (least == 0 || value(cell) < value(least)) least = cell;
    if (greatest == 0 || value(cell) > value(greatest)) greatest = cell;
    undefined = undefined || (stat == StandardizedResidual && expected[cell] <= 0);
  }
  if (undefined) texts.emplace_back("undef");
  for (const size_t cell : {least, greatest}) {
    if (cell != 0) texts.push_back(ExamineStatText(stat, table.OBS[cell], expected[cell], digitsRaw, digitsAdj));
  }
  // The totals show with the joint frequencies only.
  if (stat == JointFrequency) texts.push_back(std::to_string(*std::max_element(columnTotals.begin(), columnTotals.end())));
  return texts;
}

bool NextSlice(const TConTableRec& table, integer7& levels) {
  integer7 next = levels;
  for (int i = table.NFactors - 2; i >= 1; --i) {
    if (++next[i] <= table.NLevels[i]) {
      levels = next;
      return true;
    }
    next[i] = 1;
  }
  return false;
}

bool PriorSlice(const TConTableRec& table, integer7& levels) {
  integer7 prior = levels;
  for (int i = table.NFactors - 2; i >= 1; --i) {
    if (--prior[i] >= 1) {
      levels = prior;
      return true;
    }
    prior[i] = table.NLevels[i];
  }
  return false;
}

std::vector<std::string> ExamineStatsLines(const TConTableRec& table, const std::vector<double>& expected,
                                           const std::vector<int>& checked, const std::string& modelBrackets,
                                           const std::string& fileName, int digitsRaw, int digitsAdj) {
  const int n = table.NFactors;
  std::vector<std::string> lines{std::string(), "Model:\t" + modelBrackets, "File:\t" + fileName};
  integer7 levels{};
  for (int i = 1; i <= n; ++i) levels[i] = 1;
  do {
    if (n > 2) {
      lines.emplace_back();
      std::string slice;
      for (int i = 1; i <= n - 2; ++i) {
        if (i > 1) slice += "\t";
        slice += table.FactorNames[i] + ":" + table.LevelNames[i][static_cast<size_t>(levels[i])];
      }
      lines.push_back(slice);
    }
    for (const int stat : checked) {
      lines.emplace_back();
      lines.push_back(ExamineStatCodes[static_cast<size_t>(stat)] + "\t" + table.FactorNames[n] + ":");
      std::string title = table.FactorNames[n - 1] + ":";
      for (int c = 1; c <= table.NLevels[n]; ++c) title += "\t" + table.LevelNames[n][static_cast<size_t>(c)];
      lines.push_back(title);
      for (int r = 1; r <= table.NLevels[n - 1]; ++r) {
        std::string line = table.LevelNames[n - 1][static_cast<size_t>(r)];
        for (int c = 1; c <= table.NLevels[n]; ++c) {
          integer7 cellLevels = levels;
          cellLevels[n - 1] = r;
          cellLevels[n] = c;
          const auto cell = static_cast<size_t>(CellIndex(cellLevels, table.NLevels, n));
          line.append(1, '\t').append(ExamineStatText(stat, table.OBS[cell], expected[cell], digitsRaw, digitsAdj));
        }
        lines.push_back(line);
      }
    }
  } while (n > 2 && NextSlice(table, levels));
  return lines;
}

}  // namespace qora
