#include "plots/mosaic_tables.h"

#include <cmath>

#include "core/stat_text.h"

namespace qora {

namespace {

std::string FitText(double g2, std::optional<int> df, const TQoraSettings& settings) {
  std::string text = "G\u00B2 = " + FixedText(g2, settings.DigitsG2);
  if (df) text.append(", df = ").append(std::to_string(*df));
  return text;
}

std::vector<std::string> LevelList(const TConTableRec& table, int factor) {
  const auto f = static_cast<size_t>(factor);
  return {table.LevelNames[f].begin() + 1, table.LevelNames[f].begin() + 1 + table.NLevels[f]};
}

}  // namespace

MosaicTable MosaicOfTwoWayTable(const TConTableRec& table, const TPooledTable& pooled, const TTwoWayStats& stats,
                                MosaicResidualKind kind, const TQoraSettings& settings) {
  MosaicTable mosaic;
  mosaic.RowFactor = table.FactorNames[static_cast<size_t>(pooled.RowFactor)];
  mosaic.ColFactor = table.FactorNames[static_cast<size_t>(pooled.ColFactor)];
  mosaic.RowLevels = LevelList(table, pooled.RowFactor);
  mosaic.ColLevels = LevelList(table, pooled.ColFactor);
  mosaic.NRows = pooled.NRows;
  mosaic.NCols = pooled.NCols;
  mosaic.Kind = kind;
  const auto cells = static_cast<size_t>(pooled.NRows) * static_cast<size_t>(pooled.NCols);
  mosaic.Observed.reserve(cells);
  mosaic.Expected.reserve(cells);
  mosaic.Residual.reserve(cells);
  bool structuralZeros = false;
  for (size_t r = 1; r <= static_cast<size_t>(pooled.NRows); ++r) {
    for (size_t c = 1; c <= static_cast<size_t>(pooled.NCols); ++c) {
      const int64_t o = pooled.Counts[r][c];
      const double e = pooled.Expected[r][c];
      structuralZeros = structuralZeros || o < 0;
      mosaic.Observed.push_back(o);
      mosaic.Expected.push_back(e);
      double residual = PearsonResidual(o, e);
      // The fit leaves the adjusted residual of a cell without an expected count at 0; the
      // picture calls it undefined, as it does the Pearson residual there.
      if (kind == MosaicResidualKind::Adjusted && !std::isnan(residual)) residual = pooled.Adjusted[r][c];
      mosaic.Residual.push_back(residual);
    }
  }
  mosaic.Title = mosaic.RowFactor + " | " + mosaic.ColFactor;
  if (const std::string held = HeldFactorsText(table, pooled); !held.empty()) mosaic.Title += ", " + held;
  mosaic.Title += structuralZeros ? ", quasi-independence, " : ", independence, ";
  mosaic.Title += FitText(stats.GSquare, stats.DF, settings);
  return mosaic;
}

MosaicTable MosaicOfModelSlice(const TConTableRec& table, const std::vector<double>& expected, const integer7& levels,
                               const std::string& model, double g2, std::optional<int> df,
                               const TQoraSettings& settings) {
  const int n = table.NFactors;
  MosaicTable mosaic;
  mosaic.RowFactor = table.FactorNames[static_cast<size_t>(n - 1)];
  mosaic.ColFactor = table.FactorNames[static_cast<size_t>(n)];
  mosaic.RowLevels = LevelList(table, n - 1);
  mosaic.ColLevels = LevelList(table, n);
  mosaic.NRows = table.NLevels[static_cast<size_t>(n - 1)];
  mosaic.NCols = table.NLevels[static_cast<size_t>(n)];
  mosaic.Kind = MosaicResidualKind::Pearson;
  integer7 cellLevels = levels;
  for (int r = 1; r <= mosaic.NRows; ++r) {
    for (int c = 1; c <= mosaic.NCols; ++c) {
      cellLevels[static_cast<size_t>(n - 1)] = r;
      cellLevels[static_cast<size_t>(n)] = c;
      const auto cell = static_cast<size_t>(CellIndex(cellLevels, table.NLevels, n));
      const int64_t o = table.OBS[cell];
      mosaic.Observed.push_back(o);
      mosaic.Expected.push_back(o < 0 ? 0.0 : expected[cell]);
      mosaic.Residual.push_back(PearsonResidual(o, expected[cell]));
    }
  }
  mosaic.Title = mosaic.RowFactor + " | " + mosaic.ColFactor;
  std::string slice;
  for (int k = 1; k <= n - 2; ++k) {
    const auto f = static_cast<size_t>(k);
    slice += (slice.empty() ? "" : " ") + table.FactorNames[f] + "=" +
             table.LevelNames[f][static_cast<size_t>(levels[f])];
  }
  if (!slice.empty()) mosaic.Title += ", " + slice;
  mosaic.Title += ", model " + model + ", " + FitText(g2, df, settings);
  return mosaic;
}

}  // namespace qora
