#include "twoway/residual_p.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/twoway/table_maker.h"
#include "twoway/twoway_stats.h"

namespace qora {
namespace {

using test::MakeTwoWay;
using test::PooledRows;

struct CellP {
  int r, c;
  double z, p, holm;
};

// From tests/twoway/reference/residual_p_reference.py (adjusted residuals, erfc and Holm's
// steps at 30 digits). The second smallest p, 8 x 4.75e-7, falls below the first's adjusted
// 9 x 4.35e-7 and so takes it: Holm's adjusted p never fall.
const CellP Reference[] = {
    {1, 3, 5.05313751278471, 4.34610747319834e-07, 3.91149672587851e-06},
    {2, 3, -5.0362929256765, 4.74634047074302e-07, 3.91149672587851e-06},
    {2, 2, 3.67191336339326, 0.000240741300731405, 0.00168518910511983},
    {1, 2, -3.56226979314719, 0.000367662262094578, 0.00220597357256747},
    {1, 1, -1.70235463749608, 0.0886889082199479, 0.443444541099739},
    {2, 1, 1.57595167863098, 0.115036939763656, 0.460147759054626},
    {3, 2, -0.206217269943297, 0.83662119829767, 1},
    {3, 3, 0.106354350340244, 0.915301210734975, 1},
    {3, 1, 0.0945583000014638, 0.924665673142771, 1},
};

TEST(ResidualPTest, TwoSidedAndHolmAdjustedPOfEveryCell) {
  TPooledTable pooled = PooledRows({{10, 5, 30}, {20, 25, 5}, {12, 11, 14}});
  ComputeTwoWayStats(pooled, {});
  const TResidualP p = ComputeResidualP(pooled);
  EXPECT_EQ(p.Tests, 9);
  for (const CellP& e : Reference) {
    SCOPED_TRACE(testing::Message() << "cell " << e.r << "," << e.c);
    const auto r = static_cast<size_t>(e.r), c = static_cast<size_t>(e.c);
    EXPECT_NEAR(pooled.Adjusted[r][c], e.z, 1e-12);
    EXPECT_NEAR(p.P[r][c] / e.p, 1, 1e-9);
    EXPECT_NEAR(p.Holm[r][c] / e.holm, 1, 1e-9);
    EXPECT_EQ(IsSignificant(p, e.r, e.c), e.holm < 0.05);
  }
}

TEST(ResidualPTest, WrittenTablesMarksAndCellsWithoutATest) {
  // A structural zero is no cell of the family; an empty row's cells have no variance: no test.
  const TConTableRec table = MakeTwoWay({{40, 2, -1}, {0, 0, 0}, {3, 30, 12}});
  integer7 levels{};
  levels.fill(1);
  TPooledTable pooled = BuildPooledTable(table, DefaultRoles(2), levels, {});
  TQoraSettings settings;
  settings.DigitsAdj = 3;
  ComputeTwoWayStats(pooled, settings);
  const TResidualP p = ComputeResidualP(pooled);
  EXPECT_EQ(p.Tests, 5);
  EXPECT_TRUE(std::isnan(p.P[2][1]));
  EXPECT_TRUE(std::isnan(p.P[1][3]));
  EXPECT_TRUE(IsSignificant(p, 1, 1));
  EXPECT_EQ(MarkedAdjustedText(pooled, p, 1, 1, settings), StatCellText(StatAdjr, pooled, 1, 1, settings) + "\u2020");
  EXPECT_EQ(MarkedAdjustedText(pooled, p, 1, 3, settings), "*");

  const auto lines = ResidualPTables(table, pooled, p, settings);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "ADJP\tC:");
  EXPECT_EQ(lines[2], "R:\tc1\tc2\tc3");
  EXPECT_EQ(lines[3], "r1\t<.001\t<.001\t*");
  EXPECT_EQ(lines[4], "r2\t--\t--\t--");
  EXPECT_EQ(lines[7], "HOLM\tC:");
  EXPECT_EQ(lines[9], "r1\t<.001\u2020\t<.001\u2020\t*");
  EXPECT_EQ(lines[12], "\u2020 Holm-adjusted p < .05 over the 5 cells tested; -- no test (a row or column without cases)");
}

TEST(ResidualPTest, AnEmptyTableHasNoTests) {
  TPooledTable pooled = PooledRows({{0, 0}, {0, 0}});
  ComputeTwoWayStats(pooled, {});
  EXPECT_EQ(ComputeResidualP(pooled).Tests, 0);
}

}  // namespace
}  // namespace qora
