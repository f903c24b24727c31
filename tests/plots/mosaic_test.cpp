#include "plots/mosaic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/stat_text.h"
#include "plots/mosaic_tables.h"
#include "tests/twoway/table_maker.h"

namespace qora {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A mosaic table from its rows of counts (-1 a structural zero), with the residuals that
// independence gives.
MosaicTable TableOf(const std::vector<std::vector<int64_t>>& rows) {
  MosaicTable table;
  table.NRows = static_cast<int>(rows.size());
  table.NCols = static_cast<int>(rows[0].size());
  table.RowFactor = "R";
  table.ColFactor = "C";
  for (int r = 0; r < table.NRows; ++r) table.RowLevels.push_back(std::string("r").append(std::to_string(r + 1)));
  for (int c = 0; c < table.NCols; ++c) table.ColLevels.push_back(std::string("c").append(std::to_string(c + 1)));
  std::vector<double> rowTotals(rows.size(), 0.0);
  std::vector<double> colTotals(rows[0].size(), 0.0);
  double total = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const double n = static_cast<double>(std::max<int64_t>(rows[r][c], 0));
      rowTotals[r] += n;
      colTotals[c] += n;
      total += n;
    }
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const double e = total > 0 ? rowTotals[r] * colTotals[c] / total : 0.0;
      table.Observed.push_back(rows[r][c]);
      table.Expected.push_back(e);
      table.Residual.push_back(PearsonResidual(rows[r][c], e));
    }
  }
  return table;
}

std::vector<std::vector<int64_t>> TenByTen() {
  std::vector<std::vector<int64_t>> rows(10, std::vector<int64_t>(10));
  for (size_t r = 0; r < 10; ++r) {
    for (size_t c = 0; c < 10; ++c) rows[r][c] = static_cast<int64_t>((r * 7 + c * 13) % 17 + (r == c ? 40 : 0));
  }
  return rows;
}

struct GeometryCase {
  const char* name;
  std::vector<std::vector<int64_t>> rows;
};

class MosaicGeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(MosaicGeometryTest, AreasFollowCountsAndWidthsFollowColumnTotals) {
  const MosaicTable table = TableOf(GetParam().rows);
  const double width = 640;
  const double height = 480;
  const MosaicLayout layout = LayoutMosaic(table, width, height, 3);
  ASSERT_EQ(layout.Tiles.size(), table.Observed.size());
  const double freeWidth = width - layout.GapX * (table.NCols - 1);
  const double freeHeight = height - layout.GapY * (table.NRows - 1);
  const double n = static_cast<double>(layout.Total);
  ASSERT_GT(n, 0);

  for (int c = 0; c < table.NCols; ++c) {
    double colTotal = 0;
    for (int r = 0; r < table.NRows; ++r) colTotal += static_cast<double>(std::max<int64_t>(table.Observed[table.CellAt(r, c)], 0));
    EXPECT_NEAR(layout.ColumnWidth[static_cast<size_t>(c)] / freeWidth, colTotal / n, 1e-9) << "column " << c;
  }
  for (int r = 0; r < table.NRows; ++r) {
    for (int c = 0; c < table.NCols; ++c) {
      const size_t cell = table.CellAt(r, c);
      const MosaicTile& tile = layout.Tiles[cell];
      const double count = static_cast<double>(std::max<int64_t>(table.Observed[cell], 0));
      EXPECT_NEAR(tile.Width * tile.Height / (freeWidth * freeHeight), count / n, 1e-9) << r << "," << c;
      EXPECT_EQ(tile.Row, r);
      EXPECT_EQ(tile.Col, c);
      EXPECT_EQ(tile.StructuralZero, table.Observed[cell] < 0);
      // Every tile lies inside the rectangle, and a column's tiles share its place.
      EXPECT_GE(tile.X, -1e-9);
      EXPECT_GE(tile.Y, -1e-9);
      EXPECT_LE(tile.X + tile.Width, width + 1e-9);
      EXPECT_LE(tile.Y + tile.Height, height + 1e-9);
      EXPECT_DOUBLE_EQ(tile.X, layout.ColumnLeft[static_cast<size_t>(c)]);
      // Empty rows and structural zeros are lines across their column; empty columns lines down.
      if (count == 0) {
        EXPECT_EQ(tile.Width * tile.Height, 0.0);
      }
    }
  }
  // The tiles of a column do not overlap and keep at least the gap between them.
  for (int c = 0; c < table.NCols; ++c) {
    for (int r = 1; r < table.NRows; ++r) {
      const MosaicTile& above = layout.At(r - 1, c, table.NCols);
      const MosaicTile& below = layout.At(r, c, table.NCols);
      EXPECT_NEAR(below.Y - (above.Y + above.Height), layout.GapY, 1e-9);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, MosaicGeometryTest,
    ::testing::Values(GeometryCase{"TwoByTwo", {{10, 5}, {4, 20}}},
                      GeometryCase{"TenByTen", TenByTen()},
                      GeometryCase{"EmptyRow", {{3, 4, 5}, {0, 0, 0}, {6, 7, 8}}},
                      GeometryCase{"EmptyColumn", {{3, 0, 5}, {6, 0, 8}}},
                      GeometryCase{"StructuralZeros", {{-1, 4, 5}, {6, 7, -1}, {1, 2, 3}}},
                      GeometryCase{"ColumnOfStructuralZeros", {{5, -1}, {7, -1}}},
                      GeometryCase{"OneCell", {{42}}}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

TEST(MosaicGeometry, EmptyRowsAndColumnsAreLines) {
  const MosaicTable table = TableOf({{3, 0, 5}, {0, 0, 0}, {6, 0, 8}});
  const MosaicLayout layout = LayoutMosaic(table, 300, 200, 2);
  for (int r = 0; r < 3; ++r) {
    const MosaicTile& inEmptyColumn = layout.At(r, 1, 3);
    EXPECT_EQ(inEmptyColumn.Width, 0.0);
    EXPECT_GT(inEmptyColumn.Height, 0.0) << "a line down the empty column";
  }
  for (int c : {0, 2}) {
    const MosaicTile& inEmptyRow = layout.At(1, c, 3);
    EXPECT_EQ(inEmptyRow.Height, 0.0);
    EXPECT_GT(inEmptyRow.Width, 0.0) << "a line across its column";
  }
}

TEST(MosaicGeometry, GapsNeverTakeMoreThanHalfTheRoom) {
  MosaicTable table = TableOf(std::vector<std::vector<int64_t>>(100, std::vector<int64_t>(100, 1)));
  const MosaicLayout layout = LayoutMosaic(table, 400, 300, 5);
  EXPECT_NEAR(layout.GapX * 99, 200, 1e-9);
  EXPECT_NEAR(layout.GapY * 99, 150, 1e-9);
  EXPECT_NEAR(layout.Tiles.back().X + layout.Tiles.back().Width, 400, 1e-9);
}

TEST(MosaicGeometry, EmptyTableHasOnlyLines) {
  const MosaicLayout layout = LayoutMosaic(TableOf({{0, 0}, {0, 0}}), 300, 200, 2);
  EXPECT_EQ(layout.Total, 0);
  for (const MosaicTile& tile : layout.Tiles) EXPECT_EQ(tile.Width * tile.Height, 0.0);
}

TEST(MosaicGeometry, RefusesListsThatDoNotMatchTheSize) {
  MosaicTable table = TableOf({{1, 2}, {3, 4}});
  table.Residual.pop_back();
  EXPECT_THROW(LayoutMosaic(table, 100, 100, 2), std::invalid_argument);
  table = TableOf({{1, 2}, {3, 4}});
  table.ColLevels.pop_back();
  EXPECT_THROW(LayoutMosaic(table, 100, 100, 2), std::invalid_argument);
}

TEST(MosaicGeometry, TileAtFindsTilesAndLines) {
  const MosaicTable table = TableOf({{10, 0}, {-1, 10}});
  const MosaicLayout layout = LayoutMosaic(table, 200, 100, 4);
  const MosaicTile& big = layout.At(0, 0, 2);
  EXPECT_EQ(TileAt(layout, big.X + big.Width / 2, big.Y + big.Height / 2, 0), 0);
  // The structural zero in row 2 of column 1 is a line below the first tile.
  const MosaicTile& zero = layout.At(1, 0, 2);
  EXPECT_EQ(TileAt(layout, zero.X + 5, zero.Y + 1, 2), 2);
  EXPECT_EQ(TileAt(layout, zero.X + 5, zero.Y + 1, 0), -1);
  EXPECT_EQ(TileAt(layout, -20, 50, 3), -1);
}

struct ShadeCase {
  double residual;
  MosaicShade shade;
};

class MosaicShadeTest : public ::testing::TestWithParam<ShadeCase> {};

TEST_P(MosaicShadeTest, ClassesChangeJustPastTwoAndFour) {
  EXPECT_EQ(ShadeOfResidual(GetParam().residual), GetParam().shade) << GetParam().residual;
}

INSTANTIATE_TEST_SUITE_P(Borders, MosaicShadeTest,
                         ::testing::Values(ShadeCase{-4.000001, MosaicShade::StrongNegative},
                                           ShadeCase{-4.0, MosaicShade::Negative},
                                           ShadeCase{-2.000001, MosaicShade::Negative},
                                           ShadeCase{-2.0, MosaicShade::Neutral},
                                           ShadeCase{0.0, MosaicShade::Neutral},
                                           ShadeCase{2.0, MosaicShade::Neutral},
                                           ShadeCase{2.000001, MosaicShade::Positive},
                                           ShadeCase{4.0, MosaicShade::Positive},
                                           ShadeCase{4.000001, MosaicShade::StrongPositive},
                                           ShadeCase{NaN, MosaicShade::Neutral}));

TEST(MosaicShade, StructuralZerosAreNeutralWhateverTheirResidual) {
  MosaicTable table = TableOf({{-1, 4}, {6, 7}});
  table.Residual[0] = -9;
  const MosaicLayout layout = LayoutMosaic(table, 100, 100, 2);
  EXPECT_EQ(layout.Tiles[0].Shade, MosaicShade::Neutral);
  EXPECT_TRUE(layout.Tiles[0].StructuralZero);
}

TEST(MosaicResiduals, PearsonResidualIsUndefinedWithoutExpectedCount) {
  EXPECT_DOUBLE_EQ(PearsonResidual(9, 4), 2.5);
  EXPECT_TRUE(std::isnan(PearsonResidual(3, 0)));
  EXPECT_TRUE(std::isnan(PearsonResidual(-1, 4)));
}

TEST(MosaicTip, NamesLevelsCountsAndResidual) {
  MosaicTable table = TableOf({{9, 1}, {1, 9}});
  table.RowFactor = "Eye";
  table.ColFactor = "Sex";
  table.RowLevels = {"brown", "blue"};
  table.ColLevels = {"f", "m"};
  EXPECT_EQ(MosaicTipText(table, 0, 0, 1, 2), "Eye = brown, Sex = f\nobserved 9\nexpected 5.0\nPearson residual 1.79");
  table.Observed[1] = -1;
  EXPECT_EQ(MosaicTipText(table, 0, 1, 1, 2), "Eye = brown, Sex = m\nstructural zero");
  table.Expected[2] = 0;
  table.Residual[2] = NaN;
  table.Kind = MosaicResidualKind::Adjusted;
  EXPECT_EQ(MosaicTipText(table, 1, 0, 0, 2), "Eye = blue, Sex = f\nobserved 1\nexpected 0\nadjusted residual undef");
}

// ---- the windows' tables ----

TEST(MosaicTables, TwoWayTableCarriesItsFitAndTitle) {
  const TConTableRec table = test::MakeTable({{"Eye", {"brown", "blue"}}, {"Sex", {"f", "m"}}}, {30, 10, 20, 25});
  TQoraSettings settings;
  TPooledTable pooled = BuildPooledTable(table, DefaultRoles(2), integer7{}, settings);
  const TTwoWayStats stats = ComputeTwoWayStats(pooled, settings);

  const MosaicTable pearson = MosaicOfTwoWayTable(table, pooled, stats, MosaicResidualKind::Pearson, settings);
  EXPECT_EQ(pearson.Title, "Eye | Sex, independence, G\u00B2 = " + FixedText(stats.GSquare, 1) + ", df = 1");
  EXPECT_EQ(pearson.RowLevels, (std::vector<std::string>{"brown", "blue"}));
  EXPECT_EQ(pearson.Observed, (std::vector<int64_t>{30, 20, 10, 25}));
  EXPECT_NEAR(pearson.Residual[0], (30 - pooled.Expected[1][1]) / std::sqrt(pooled.Expected[1][1]), 1e-12);

  const MosaicTable adjusted = MosaicOfTwoWayTable(table, pooled, stats, MosaicResidualKind::Adjusted, settings);
  EXPECT_DOUBLE_EQ(adjusted.Residual[3], pooled.Adjusted[2][2]);
  EXPECT_EQ(adjusted.Kind, MosaicResidualKind::Adjusted);
}

TEST(MosaicTables, StructuralZerosMakeQuasiIndependenceAndHeldFactorsAreNamed) {
  const TConTableRec table = test::MakeTable(
      {{"Region", {"North", "South"}}, {"Sex", {"male", "female"}}, {"Smoker", {"yes", "no"}}},
      {10, 1, -1, 2, 5, 3, 20, 4});
  TQoraSettings settings;
  TPooledTable pooled = BuildPooledTable(table, DefaultRoles(3), integer7{0, 1, 1, 1}, settings);
  const TTwoWayStats stats = ComputeTwoWayStats(pooled, settings);
  const MosaicTable mosaic = MosaicOfTwoWayTable(table, pooled, stats, MosaicResidualKind::Adjusted, settings);
  EXPECT_EQ(mosaic.Title.rfind("Sex | Smoker, Region=North, quasi-independence, G\u00B2 = ", 0), 0u) << mosaic.Title;
  EXPECT_EQ(mosaic.Observed[2], -1);
  EXPECT_TRUE(std::isnan(mosaic.Residual[2]));
}

TEST(MosaicTables, ModelSliceTakesTheLastTwoFactors) {
  const TConTableRec table = test::MakeTable(
      {{"Sex", {"f", "m"}}, {"Grade", {"low", "high"}}, {"Vote", {"yes", "no"}}}, {12, 1, 8, 2, 30, 3, -1, 4});
  std::vector<double> expected(9);
  for (size_t c = 1; c <= 8; ++c) expected[c] = static_cast<double>(c);
  TQoraSettings settings;
  const MosaicTable mosaic = MosaicOfModelSlice(table, expected, integer7{0, 2}, "[VG][VS]", 3.14, 2, settings);
  EXPECT_EQ(mosaic.Title, "Grade | Vote, Sex=m, model [VG][VS], G\u00B2 = 3.1, df = 2");
  EXPECT_EQ(mosaic.RowFactor, "Grade");
  EXPECT_EQ(mosaic.ColFactor, "Vote");
  // Sex = m, row by row: cells 2 (low, yes), 6 (low, no), 4 (high, yes), 8 (high, no).
  EXPECT_EQ(mosaic.Observed, (std::vector<int64_t>{1, 3, 2, 4}));
  EXPECT_NEAR(mosaic.Residual[1], (3 - 6) / std::sqrt(6.0), 1e-12);
  const MosaicTable first = MosaicOfModelSlice(table, expected, integer7{0, 1}, "[VGS]", 0, std::nullopt, settings);
  EXPECT_EQ(first.Title, "Grade | Vote, Sex=f, model [VGS], G\u00B2 = 0.0");
  EXPECT_EQ(first.Observed[3], -1);
  EXPECT_TRUE(std::isnan(first.Residual[3]));
}

}  // namespace
}  // namespace qora
