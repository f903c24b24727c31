#pragma once
// The mosaic display of a two-way table: columns as wide as their totals, each split into
// tiles as high as the counts within it, every tile shaded by its residual under the fit on
// show. Plain geometry in the caller's units; the view scales it to pixels.

#include <cstdint>
#include <string>
#include <vector>

namespace qora {

enum class MosaicResidualKind { Pearson, Adjusted };

// The most cells a mosaic is drawn for: beyond it tiles shrink below a few pixels on any
// screen, while the picture's memory and drawing time grow with every cell.
constexpr int64_t MosaicMaxCells = 40'000;

// Empty when a table of this size is drawn; otherwise the reason shown instead.
std::string MosaicRefusal(int nRows, int nCols);

// Residual classes: |r| <= 2 neutral, 2 < |r| <= 4 medium, |r| > 4 strong; an undefined
// residual (no expected count, a structural zero) is neutral.
enum class MosaicShade { StrongNegative, Negative, Neutral, Positive, StrongPositive };

MosaicShade ShadeOfResidual(double residual);

// What the picture shows: a two-way table with its fit. Cells are stored row by row.
struct MosaicTable {
  std::string Title;
  std::string RowFactor;
  std::string ColFactor;
  std::vector<std::string> RowLevels;
  std::vector<std::string> ColLevels;
  int NRows = 0;
  int NCols = 0;
  // A count of -1 is a structural zero.
  std::vector<int64_t> Observed;
  std::vector<double> Expected;
  // NaN where the residual is undefined.
  std::vector<double> Residual;
  MosaicResidualKind Kind = MosaicResidualKind::Pearson;

  size_t CellAt(int row, int col) const {
    return static_cast<size_t>(row) * static_cast<size_t>(NCols) + static_cast<size_t>(col);
  }
};

// (o - e) / sqrt(e); NaN for a structural zero or an expected count that is not positive.
double PearsonResidual(int64_t observed, double expected);

struct MosaicTile {
  // 0-based level numbers of the tile's row and column factor.
  int Row = 0;
  int Col = 0;
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
  MosaicShade Shade = MosaicShade::Neutral;
  bool StructuralZero = false;
  bool Positive = false;  // the sign of the residual, shown by the outline
};

struct MosaicLayout {
  double Width = 0;
  double Height = 0;
  double GapX = 0;
  double GapY = 0;
  int64_t Total = 0;
  // Row by row, like the table's cells.
  std::vector<MosaicTile> Tiles;
  // Where each column's tiles stand, and the middle of each row's band when the height is
  // shared out by the row totals: where the axis labels go.
  std::vector<double> ColumnLeft;
  std::vector<double> ColumnWidth;
  std::vector<double> RowCentre;

  const MosaicTile& At(int row, int col, int nCols) const {
    return Tiles[static_cast<size_t>(row) * static_cast<size_t>(nCols) + static_cast<size_t>(col)];
  }
};

// Lays the table out in a width x height rectangle with `gap` between columns and between
// the tiles of a column (a gap is made smaller when the gaps would take more than half the
// room). Empty columns and rows become lines of zero width or height; a structural zero is
// a tile of zero height. Throws std::invalid_argument when the table's lists do not match
// its size.
MosaicLayout LayoutMosaic(const MosaicTable& table, double width, double height, double gap);

// The tile at a point, or -1 when the point is on none (a line tile counts within
// `tolerance` of it).
int TileAt(const MosaicLayout& layout, double x, double y, double tolerance);

// The hover text of a cell: its levels, observed and expected counts and residual.
std::string MosaicTipText(const MosaicTable& table, int row, int col, int digitsRaw, int digitsAdj);

// The legend's words for the residuals of a table.
std::string ResidualKindName(MosaicResidualKind kind);

}  // namespace qora
