#include "twoway/pooled_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/twoway/table_maker.h"
#include "twoway/quasi_independence.h"

namespace qora {
namespace {

using test::MakeTable;
using test::MakeTwoWay;

constexpr FactorRole Row = FactorRole::Row;
constexpr FactorRole Col = FactorRole::Col;
constexpr FactorRole Pool = FactorRole::Pool;
constexpr FactorRole List = FactorRole::List;

TRoles Roles(std::initializer_list<FactorRole> roles) {
  TRoles result{};
  size_t i = 1;
  for (const FactorRole role : roles) result[i++] = role;
  return result;
}

integer7 Levels(std::initializer_list<int32_t> values) {
  integer7 result{};
  size_t i = 1;
  for (const int32_t v : values) result[i++] = v;
  return result;
}

// A x B x C with 2, 2, 3 levels; the count of cell k is k, so every pooled sum is checkable.
TConTableRec ThreeFactors() {
  std::vector<int32_t> counts;
  for (int32_t k = 1; k <= 12; ++k) counts.push_back(k);
  return MakeTable({{"A", {"a1", "a2"}}, {"B", {"b1", "b2"}}, {"C", {"c1", "c2", "c3"}}}, counts);
}

TEST(RolesTest, DefaultsMakeTheLastTwoFactorsColAndRowAndListTheRest) {
  EXPECT_EQ(DefaultRoles(3), Roles({List, Row, Col}));
  EXPECT_EQ(DefaultRoles(2), Roles({Row, Col}));
  const TRoles seven = DefaultRoles(7);
  EXPECT_EQ(seven[6], Row);
  EXPECT_EQ(seven[7], Col);
  for (size_t k = 1; k <= 5; ++k) EXPECT_EQ(seven[k], List);
}

TEST(RolesTest, AcceptsExactlyOneRowAndOneCol) {
  EXPECT_TRUE(RolesAccepted(Roles({List, Row, Col}), 3));
  EXPECT_TRUE(RolesAccepted(Roles({Col, Pool, Row}), 3));
  EXPECT_FALSE(RolesAccepted(Roles({Row, Row, Col}), 3));
  EXPECT_FALSE(RolesAccepted(Roles({Row, Pool, Pool}), 3));
  EXPECT_FALSE(RolesAccepted(Roles({Col, Col, Row}), 3));
  EXPECT_FALSE(RolesAccepted(Roles({List, List, List}), 3));
  // Only the table's own factors count, whatever lies beyond them.
  EXPECT_TRUE(RolesAccepted(Roles({Row, Col, Row, Col}), 2));
  EXPECT_THROW(BuildPooledTable(ThreeFactors(), Roles({Row, Row, Col}), Levels({1, 1, 1}), TQoraSettings{}),
               std::invalid_argument);
}

TEST(PooledTableTest, ListedFactorHeldAtItsChosenLevel) {
  const TConTableRec table = ThreeFactors();
  const TPooledTable pooled = BuildPooledTable(table, DefaultRoles(3), Levels({2, 1, 1}), TQoraSettings{});
  EXPECT_EQ(pooled.RowFactor, 2);
  EXPECT_EQ(pooled.ColFactor, 3);
  EXPECT_EQ(pooled.ListFactorX[0], 1);
  EXPECT_EQ(pooled.ListFactorX[1], 1);
  ASSERT_EQ(pooled.NRows, 2);
  ASSERT_EQ(pooled.NCols, 3);
  // A at level 2: cells 2, 4 (B1 B2 at C1), 6, 8, 10, 12.
  EXPECT_EQ(pooled.Counts[0], (std::vector<int64_t>{42, 6, 14, 22}));
  EXPECT_EQ(pooled.Counts[1], (std::vector<int64_t>{18, 2, 6, 10}));
  EXPECT_EQ(pooled.Counts[2], (std::vector<int64_t>{24, 4, 8, 12}));
  EXPECT_EQ(pooled.Expected.size(), 3U);
  EXPECT_EQ(pooled.Residual.size(), 3U);
  EXPECT_EQ(pooled.Adjusted[0].size(), 4U);
}

TEST(PooledTableTest, PooledFactorIsSummedAndRowsAndColsFollowTheRoles) {
  const TConTableRec table = ThreeFactors();
  // C row, A col, B pooled.
  const TPooledTable pooled = BuildPooledTable(table, Roles({Col, Pool, Row}), Levels({1, 1, 1}), TQoraSettings{});
  EXPECT_EQ(pooled.ListFactorX[0], 0);
  ASSERT_EQ(pooled.NRows, 3);
  ASSERT_EQ(pooled.NCols, 2);
  EXPECT_EQ(pooled.Counts[1], (std::vector<int64_t>{10, 1 + 3, 2 + 4}));
  EXPECT_EQ(pooled.Counts[2], (std::vector<int64_t>{26, 5 + 7, 6 + 8}));
  EXPECT_EQ(pooled.Counts[3], (std::vector<int64_t>{42, 9 + 11, 10 + 12}));
  EXPECT_EQ(pooled.Counts[0], (std::vector<int64_t>{78, 36, 42}));
}

TEST(PooledTableTest, StructuralZeroPoisonsItsPooledCellAndLeavesEveryTotal) {
  TConTableRec table = ThreeFactors();
  table.OBS[3] = StructuralZero;  // A1 B2 C1: pooled over A into B2 C1 with cell 4
  table.OBS[9] = StructuralZero;  // A1 B1 C3, pooled with cell 10 after it
  const TPooledTable pooled = BuildPooledTable(table, Roles({Pool, Row, Col}), Levels({1, 1, 1}), TQoraSettings{});
  EXPECT_EQ(pooled.Counts[2][1], -1);
  EXPECT_EQ(pooled.Counts[1][3], -1);
  EXPECT_EQ(pooled.Counts[1], (std::vector<int64_t>{3 + 11, 1 + 2, 5 + 6, -1}));
  EXPECT_EQ(pooled.Counts[2], (std::vector<int64_t>{15 + 23, -1, 7 + 8, 11 + 12}));
  EXPECT_EQ(pooled.Counts[0], (std::vector<int64_t>{52, 3, 26, 23}));
  EXPECT_EQ(pooled.Expected[2][1], 0.0);
  EXPECT_EQ(pooled.Expected[1][3], 0.0);
}

TEST(PooledTableTest, TotalsBeyondThirtyTwoBitsStayExact) {
  const int32_t big = std::numeric_limits<int32_t>::max();
  const TConTableRec table = MakeTable({{"A", {"a1", "a2"}}, {"B", {"b1", "b2"}}, {"C", {"c1", "c2"}}},
                                       {big, big, big, big, big, big, big, big});
  const TPooledTable pooled = BuildPooledTable(table, Roles({Row, Col, Pool}), Levels({1, 1, 1}), TQoraSettings{});
  EXPECT_EQ(pooled.Counts[1][1], 2 * int64_t{big});
  EXPECT_EQ(pooled.Counts[1][0], 4 * int64_t{big});
  EXPECT_EQ(pooled.Counts[0][0], 8 * int64_t{big});
  EXPECT_DOUBLE_EQ(pooled.Expected[2][2], 2.0 * big);
}

struct StepCase {
  LevelStep step;
  integer7 from;
  bool changes;
  integer7 to;
};

class StepListedLevelsTest : public ::testing::TestWithParam<StepCase> {};

// A row, B col, C (2 levels) and D (3 levels) listed: each wraps at its own level count.
TEST_P(StepListedLevelsTest, LastListedFactorFastestWithoutWrapAround) {
  const TConTableRec table = MakeTable({{"A", {"1", "2", "3", "4"}},
                                        {"B", {"1", "2", "3", "4", "5"}},
                                        {"C", {"1", "2"}},
                                        {"D", {"1", "2", "3"}}},
                                       {});
  const TPooledTable pooled =
      BuildPooledTable(table, Roles({Row, Col, List, List}), GetParam().from, TQoraSettings{});
  ASSERT_EQ(pooled.ListFactorX[0], 2);
  integer7 levels = GetParam().from;
  EXPECT_EQ(StepListedLevels(GetParam().step, pooled.ListFactorX, table.NLevels, levels), GetParam().changes);
  EXPECT_EQ(levels, GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StepListedLevelsTest,
    ::testing::Values(StepCase{LevelStep::Next, Levels({1, 1, 1, 1}), true, Levels({1, 1, 1, 2})},
                      StepCase{LevelStep::Next, Levels({1, 1, 1, 3}), true, Levels({1, 1, 2, 1})},
                      StepCase{LevelStep::Next, Levels({1, 1, 2, 3}), false, Levels({1, 1, 2, 3})},
                      StepCase{LevelStep::Prior, Levels({1, 1, 2, 1}), true, Levels({1, 1, 1, 3})},
                      StepCase{LevelStep::Prior, Levels({1, 1, 1, 1}), false, Levels({1, 1, 1, 1})},
                      StepCase{LevelStep::Last, Levels({1, 1, 1, 2}), true, Levels({1, 1, 2, 3})},
                      StepCase{LevelStep::Last, Levels({1, 1, 2, 3}), true, Levels({1, 1, 2, 3})},
                      StepCase{LevelStep::First, Levels({1, 1, 2, 2}), true, Levels({1, 1, 1, 1})}));

TEST(StepListedLevelsTest, NothingListedDoesNothing) {
  std::array<int, MaxFactors + 1> none{};
  integer7 levels = Levels({2, 2});
  for (const LevelStep step : {LevelStep::First, LevelStep::Prior, LevelStep::Next, LevelStep::Last}) {
    EXPECT_FALSE(StepListedLevels(step, none, Levels({3, 3}), levels));
    EXPECT_EQ(levels, Levels({2, 2}));
  }
}

// ---- the fit ----

struct FitResult {
  dynCount2 counts;
  dynReal2 expected;
  TFitOutcome outcome;
};

FitResult Fit(const std::vector<std::vector<int64_t>>& rows, double converge = 0.01, int maxIterations = 50) {
  FitResult result;
  const size_t nRows = rows.size();
  const size_t nCols = rows[0].size();
  result.counts.assign(nRows + 1, std::vector<int64_t>(nCols + 1, 0));
  for (size_t r = 0; r < nRows; ++r) {
    for (size_t c = 0; c < nCols; ++c) result.counts[r + 1][c + 1] = rows[r][c];
  }
  result.outcome = FitQuasiIndependence(result.counts, static_cast<int>(nRows), static_cast<int>(nCols),
                                        result.expected, false, converge, maxIterations);
  return result;
}

TEST(FitQuasiIndependenceTest, WithoutStructuralZerosGivesIndependenceWithinTwoPasses) {
  for (const double converge : {0.01, 0.05, 0.10}) {
    const FitResult fit = Fit({{10, 5}, {4, 20}}, converge);
    EXPECT_LE(fit.outcome.Passes, 2);
    EXPECT_TRUE(fit.outcome.Converged);
    for (size_t r = 1; r <= 2; ++r) {
      for (size_t c = 1; c <= 2; ++c) {
        const double closed = static_cast<double>(fit.counts[r][0] * fit.counts[0][c]) / 39.0;
        EXPECT_NEAR(fit.expected[r][c], closed, 1e-12 * closed);
      }
    }
  }
}

TEST(FitQuasiIndependenceTest, StructuralZeroKeepsZeroAndLeavesTheTotals) {
  const FitResult fit = Fit({{-1, 12, 7}, {9, 30, 14}, {6, 11, 25}});
  EXPECT_EQ(fit.counts[1][0], 19) << "the marked cell's old count is in no total";
  EXPECT_EQ(fit.counts[0][1], 15);
  EXPECT_EQ(fit.counts[0][0], 114);
  EXPECT_EQ(fit.expected[1][1], 0.0);
  EXPECT_NEAR(fit.expected[1][1] + fit.expected[1][2] + fit.expected[1][3], 19.0, 1e-9);
  // The row fit comes last, so every row adds up exactly; the columns come within the criterion.
  for (size_t c = 1; c <= 3; ++c) {
    double column = 0.0;
    for (size_t r = 1; r <= 3; ++r) column += fit.expected[r][c];
    EXPECT_NEAR(column, static_cast<double>(fit.counts[0][c]), 0.05);
  }
}

TEST(FitQuasiIndependenceTest, MarginsNotReadyRecomputesAllTotals) {
  FitResult fit = Fit({{10, 5}, {4, 20}});
  fit.counts[1][1] = StructuralZero;
  FitQuasiIndependence(fit.counts, 2, 2, fit.expected, false, 0.01, 50);
  EXPECT_EQ(fit.counts[1][0], 5);
  EXPECT_EQ(fit.counts[0][1], 4);
  EXPECT_EQ(fit.counts[0][0], 29);
  EXPECT_EQ(fit.expected[1][1], 0.0);
  // No degree of freedom is left, so the fit closes in on the counts themselves.
  EXPECT_NEAR(fit.expected[1][2], 5.0, 0.01);
  EXPECT_NEAR(fit.expected[2][1], 4.0, 0.01);
  EXPECT_NEAR(fit.expected[2][2], 20.0, 0.01);
}

TEST(FitQuasiIndependenceTest, EmptyRowsAndAllZeroTablesGetZeroExpectedCounts) {
  const FitResult emptyRow = Fit({{3, 4, 5}, {0, 0, 0}, {6, 2, 9}});
  for (size_t c = 1; c <= 3; ++c) EXPECT_EQ(emptyRow.expected[2][c], 0.0);
  EXPECT_TRUE(emptyRow.outcome.Converged);

  const FitResult allZero = Fit({{0, 0}, {0, 0}, {0, 0}});
  for (size_t r = 1; r <= 3; ++r) {
    for (size_t c = 1; c <= 2; ++c) EXPECT_EQ(allZero.expected[r][c], 0.0);
  }
  EXPECT_EQ(allZero.counts[0][0], 0);
}

// Large counts pulling against each other around the structural zeros: the fit creeps.
TEST(FitQuasiIndependenceTest, SlowFitStopsAfterMaxIterationsPlusOnePasses) {
  const std::vector<std::vector<int64_t>> twelvePasses{{1, 100000, 1}, {100000, -1, 1}, {1, 1, 100000}};
  const FitResult ten = Fit(twelvePasses, 0.01, 10);
  EXPECT_EQ(ten.outcome.Passes, 11);
  EXPECT_FALSE(ten.outcome.Converged);
  const FitResult enough = Fit(twelvePasses, 0.01, 25);
  EXPECT_EQ(enough.outcome.Passes, 12);
  EXPECT_TRUE(enough.outcome.Converged);

  const std::vector<std::vector<int64_t>> neverSettles{
      {-1, 100000, 1, 10}, {1000000, -1, 100000, 100000}, {10, 1, -1, 100}, {1, 1000000, 1, -1}};
  for (const int maxIterations : {50, 100}) {
    const FitResult fit = Fit(neverSettles, 0.01, maxIterations);
    EXPECT_EQ(fit.outcome.Passes, maxIterations + 1);
    EXPECT_FALSE(fit.outcome.Converged);
  }
}

}  // namespace
}  // namespace qora
