#include "plots/mosaic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/stat_text.h"

namespace qora {

namespace {

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

void CheckShape(const MosaicTable& table) {
  const auto cells = static_cast<size_t>(table.NRows) * static_cast<size_t>(std::max(table.NCols, 0));
  if (table.NRows < 1 || table.NCols < 1 || table.Observed.size() != cells || table.Expected.size() != cells ||
      table.Residual.size() != cells || table.RowLevels.size() != static_cast<size_t>(table.NRows) ||
      table.ColLevels.size() != static_cast<size_t>(table.NCols)) {
    throw std::invalid_argument("mosaic table lists do not match its size");
  }
}

// Gaps never take more than half of the room, so the tiles keep the larger part.
double FittedGap(double gap, double room, int parts) {
  if (parts < 2 || gap <= 0) return std::max(gap, 0.0);
  return std::min(gap, room / 2 / (parts - 1));
}

// Shares `room` out among parts in proportion to their weights, with `gap` between
// neighbours; parts of weight 0 get nothing. With no weight at all every part gets the
// same share, so that lines still spread over the room.
void ShareOut(const std::vector<double>& weights, double total, double room, double gap, std::vector<double>& start,
              std::vector<double>& size) {
  const size_t n = weights.size();
  const double free = room - gap * static_cast<double>(n - 1);
  start.assign(n, 0.0);
  size.assign(n, 0.0);
  double at = 0;
  for (size_t i = 0; i < n; ++i) {
    start[i] = at;
    size[i] = total > 0 ? free * weights[i] / total : free / static_cast<double>(n);
    at += size[i] + gap;
  }
}

std::string LevelText(const std::string& factor, const std::string& level) { return factor + " = " + level; }

}  // namespace

std::string MosaicRefusal(int nRows, int nCols) {
  const int64_t cells = static_cast<int64_t>(nRows) * nCols;
  if (cells <= MosaicMaxCells) return {};
  return std::string("A mosaic is drawn for at most ")
      .append(std::to_string(MosaicMaxCells))
      .append(" cells; this table has ")
      .append(std::to_string(cells))
      .append(".");
}

MosaicShade ShadeOfResidual(double residual) {
  if (!(std::abs(residual) > 2)) return MosaicShade::Neutral;  // NaN too
  const bool strong = std::abs(residual) > 4;
  if (residual > 0) return strong ? MosaicShade::StrongPositive : MosaicShade::Positive;
  return strong ? MosaicShade::StrongNegative : MosaicShade::Negative;
}

double PearsonResidual(int64_t observed, double expected) {
  if (observed < 0 || !(expected > 0)) return NotANumber;
  return (static_cast<double>(observed) - expected) / std::sqrt(expected);
}

MosaicLayout LayoutMosaic(const MosaicTable& table, double width, double height, double gap) {
  CheckShape(table);
  const int nRows = table.NRows;
  const int nCols = table.NCols;
  MosaicLayout layout;
  layout.Width = width;
  layout.Height = height;
  layout.GapX = FittedGap(gap, width, nCols);
  layout.GapY = FittedGap(gap, height, nRows);

  auto countAt = [&](int r, int c) { return std::max<int64_t>(table.Observed[table.CellAt(r, c)], 0); };
  std::vector<double> colTotals(static_cast<size_t>(nCols), 0.0);
  std::vector<double> rowTotals(static_cast<size_t>(nRows), 0.0);
  for (int r = 0; r < nRows; ++r) {
    for (int c = 0; c < nCols; ++c) {
      const auto n = countAt(r, c);
      colTotals[static_cast<size_t>(c)] += static_cast<double>(n);
      rowTotals[static_cast<size_t>(r)] += static_cast<double>(n);
      layout.Total += n;
    }
  }
  const auto total = static_cast<double>(layout.Total);
  ShareOut(colTotals, total, width, layout.GapX, layout.ColumnLeft, layout.ColumnWidth);
  // An empty table has no widths to share: its columns are all lines.
  if (layout.Total == 0) std::fill(layout.ColumnWidth.begin(), layout.ColumnWidth.end(), 0.0);

  std::vector<double> rowTop;
  std::vector<double> rowHeight;
  ShareOut(rowTotals, total, height, layout.GapY, rowTop, rowHeight);
  layout.RowCentre.resize(static_cast<size_t>(nRows));
  for (size_t r = 0; r < rowTop.size(); ++r) layout.RowCentre[r] = rowTop[r] + rowHeight[r] / 2;

  layout.Tiles.resize(static_cast<size_t>(nRows) * static_cast<size_t>(nCols));
  std::vector<double> counts(static_cast<size_t>(nRows));
  std::vector<double> top;
  std::vector<double> tall;
  for (int c = 0; c < nCols; ++c) {
    const auto col = static_cast<size_t>(c);
    for (int r = 0; r < nRows; ++r) counts[static_cast<size_t>(r)] = static_cast<double>(countAt(r, c));
    ShareOut(counts, colTotals[col], height, layout.GapY, top, tall);
    for (int r = 0; r < nRows; ++r) {
      const size_t cell = table.CellAt(r, c);
      const auto row = static_cast<size_t>(r);
      MosaicTile& tile = layout.Tiles[cell];
      tile.Row = r;
      tile.Col = c;
      tile.X = layout.ColumnLeft[col];
      tile.Width = layout.ColumnWidth[col];
      tile.Y = top[row];
      tile.Height = layout.Total == 0 ? 0.0 : tall[row];
      tile.StructuralZero = table.Observed[cell] < 0;
      const double residual = tile.StructuralZero ? NotANumber : table.Residual[cell];
      tile.Shade = ShadeOfResidual(residual);
      tile.Positive = residual > 0;
    }
  }
  return layout;
}

int TileAt(const MosaicLayout& layout, double x, double y, double tolerance) {
  const size_t nCols = layout.ColumnLeft.size();
  if (nCols == 0) return -1;
  const size_t nRows = layout.Tiles.size() / nCols;
  // The nearest column whose extent, widened by the tolerance, holds x.
  int best = -1;
  double bestDistance = tolerance;
  for (size_t c = 0; c < nCols; ++c) {
    const double left = layout.ColumnLeft[c];
    const double right = left + layout.ColumnWidth[c];
    const double distance = x < left ? left - x : (x > right ? x - right : 0.0);
    if (distance <= bestDistance) {
      best = static_cast<int>(c);
      bestDistance = distance;
      if (distance == 0) break;
    }
  }
  if (best < 0) return -1;
  int found = -1;
  bestDistance = tolerance;
  for (size_t r = 0; r < nRows; ++r) {
    const size_t cell = r * nCols + static_cast<size_t>(best);
    const MosaicTile& tile = layout.Tiles[cell];
    const double bottom = tile.Y + tile.Height;
    const double distance = y < tile.Y ? tile.Y - y : (y > bottom ? y - bottom : 0.0);
    if (distance < bestDistance || (distance == 0 && found < 0)) {
      found = static_cast<int>(cell);
      bestDistance = distance;
      if (distance == 0 && tile.Height > 0) break;
    }
  }
  return found;
}

std::string ResidualKindName(MosaicResidualKind kind) {
  return kind == MosaicResidualKind::Adjusted ? "adjusted residual" : "Pearson residual";
}

std::string MosaicTipText(const MosaicTable& table, int row, int col, int digitsRaw, int digitsAdj) {
  const size_t cell = table.CellAt(row, col);
  std::string text = LevelText(table.RowFactor, table.RowLevels[static_cast<size_t>(row)]) + ", " +
                     LevelText(table.ColFactor, table.ColLevels[static_cast<size_t>(col)]) + "\n";
  const int64_t observed = table.Observed[cell];
  if (observed < 0) return text + "structural zero";
  const double residual = table.Residual[cell];
  text.append("observed ").append(std::to_string(observed)).append("\n");
  text += "expected " + FixedText(table.Expected[cell], digitsRaw) + "\n";
  text += ResidualKindName(table.Kind) + " " + (std::isnan(residual) ? std::string("undef") : FixedText(residual, digitsAdj));
  return text;
}

}  // namespace qora
