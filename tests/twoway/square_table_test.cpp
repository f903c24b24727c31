#include "twoway/square_table.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/twoway/table_maker.h"

namespace qora {
namespace {

using test::PooledRows;

// Stuart (1955): unaided distance vision of 7477 women, right eye by left eye, as in Agresti
// (2002), Categorical Data Analysis, 2nd ed., Table 10.6. Agresti gives G²(S) = 19.25 (df 6),
// G²(QS) = 7.27 (df 3) and their difference 11.98 (df 3); Stuart's statistic is 11.96. The
// values to more digits are from tests/twoway/reference/square_reference.py, which fits
// quasi-symmetry by Newton-Raphson instead of proportional fitting.
const std::vector<std::vector<int32_t>> Vision{
    {1520, 266, 124, 66}, {234, 1512, 432, 78}, {117, 362, 1772, 205}, {36, 82, 179, 492}};

TQoraSettings Tight() {
  TQoraSettings settings;
  settings.Converge = 1e-9;
  settings.MaxIterations = 10000;
  return settings;
}

TEST(SquareTableTest, VisionSymmetryMarginalHomogeneityAndQuasiSymmetry) {
  const TPooledTable pooled = PooledRows(Vision);
  const TSquareTable t = ComputeSquareTable(pooled, Tight());
  ASSERT_EQ(t.Status, SquareStatus::Ok);
  EXPECT_NEAR(t.Bowker, 19.1065502152668, 1e-10);
  EXPECT_EQ(t.SymmetryDf, 6);
  EXPECT_NEAR(t.StuartMaxwell, 11.9565696229826, 1e-10);
  EXPECT_EQ(t.StuartMaxwellDf, 3);
  EXPECT_NEAR(t.SymmetryG2, 19.2491874508937, 1e-10);
  EXPECT_NEAR(t.QuasiSymmetry.G2, 7.270761833785, 1e-7);
  EXPECT_EQ(t.QuasiSymmetry.Df, 3);
  EXPECT_NEAR(t.MarginalHomogeneityG2, 11.9784256171087, 1e-7);
  EXPECT_EQ(t.MarginalHomogeneityDf, 3);
  // Row 1 of the fit and the adjusted residuals of rows 1 and 2 (the hat matrix of the
  // Newton-Raphson fit); the diagonal is fitted exactly, its adjusted residual 0.
  const double fitted[] = {1520.0, 263.380276799, 133.583773314, 59.0359498866};
  const double adjusted[2][4] = {{0, 0.407481261544, -1.57751347782, 1.61212079882},
                                 {-0.407481261544, 0, 1.79969693761, -1.99611037082}};
  ASSERT_TRUE(t.QuasiSymmetry.AdjustedKnown);
  for (size_t j = 1; j <= 4; ++j) {
    EXPECT_NEAR(t.QuasiSymmetry.Expected[1][j], fitted[j - 1], 1e-6);
    EXPECT_NEAR(t.QuasiSymmetry.Residual[1][j], pooled.Counts[1][j] - fitted[j - 1], 1e-6);
    for (size_t i = 1; i <= 2; ++i) EXPECT_NEAR(t.QuasiSymmetry.Adjusted[i][j], adjusted[i - 1][j - 1], 1e-7);
  }
  // With the fitting settings a user can choose, the fit is close enough for the digits shown.
  TQoraSettings loose;
  const TSquareTable shown = ComputeSquareTable(pooled, loose);
  EXPECT_TRUE(shown.QuasiSymmetry.Outcome.Converged);
  EXPECT_NEAR(shown.QuasiSymmetry.G2, 7.270761833785, 1e-3);
}

TEST(SquareTableTest, KappaOfTwoPathologists) {
  // Holmquist et al. (1967), two pathologists' ratings of 118 slides, Agresti (2002), Table 10.8:
  // Agresti gives kappa = 0.498 with ASE 0.057. The weighted kappas and more digits are from the
  // reference script (Fleiss, Cohen & Everitt, 1969).
  const TSquareTable t = ComputeSquareTable(
      PooledRows({{22, 2, 2, 0, 0}, {5, 7, 14, 0, 0}, {0, 2, 36, 0, 0}, {0, 1, 14, 7, 0}, {0, 0, 3, 0, 3}}), Tight());
  EXPECT_NEAR(t.Kappa.Value, 0.498418347172796, 1e-12);
  EXPECT_NEAR(t.Kappa.ASE, 0.0566044771818021, 1e-12);
  EXPECT_NEAR(t.KappaLinear.Value, 0.64919305909477, 1e-12);
  EXPECT_NEAR(t.KappaLinear.ASE, 0.0486680102635693, 1e-12);
  EXPECT_NEAR(t.KappaQuadratic.Value, 0.778563957423245, 1e-12);
  EXPECT_NEAR(t.KappaQuadratic.ASE, 0.0409146369213353, 1e-12);
  // Four off-diagonal pairs hold no case: they take no part in Bowker's test or its df.
  EXPECT_NEAR(t.Bowker, 30.2857142857143, 1e-10);
  EXPECT_EQ(t.SymmetryDf, 6);
  EXPECT_NEAR(t.StuartMaxwell, 29.0512820512821, 1e-10);
  EXPECT_NEAR(t.SymmetryG2, 39.1782381277557, 1e-10);
}

TEST(SquareTableTest, McNemarWithItsExactBinomialP) {
  // b = 10, c = 2: X² = 64 / 12; exact p = 2 (1 + 12 + 66) / 4096 = .0386 (the binomial sum by hand).
  TQoraSettings settings;
  settings.DigitsG2 = 2;
  settings.DigitsAdj = 3;
  const TSquareTable t = ComputeSquareTable(PooledRows({{30, 10}, {2, 40}}), settings);
  EXPECT_NEAR(t.McNemar, 64.0 / 12, 1e-12);
  EXPECT_NEAR(t.McNemarExactP, 158.0 / 4096, 1e-15);
  const auto lines = SquareTableLines(t, settings);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Square-table tests:");
  EXPECT_EQ(lines[2], "McNemar exact binomial p=.039");
  EXPECT_EQ(McNemarExactP(5, 5), 1.0) << "capped at 1";
  // 2 P(X <= 3000), X ~ Bin(6100, 1/2), is .2049495 (mpmath's exact binomial sum).
  EXPECT_NEAR(McNemarExactP(3000, 3100), 0.204949544651562, 1e-9) << "a large count does not underflow";
}

TEST(SquareTableTest, EdgeCases) {
  TQoraSettings settings;
  {
    SCOPED_TRACE("not square: no lines at all");
    EXPECT_TRUE(SquareTableLines(ComputeSquareTable(PooledRows({{1, 2, 3}, {4, 5, 6}}), settings), settings).empty());
  }
  {
    SCOPED_TRACE("more than 500 levels: none of the tests, whose matrices grow with the square");
    const std::vector<std::vector<int32_t>> large(501, std::vector<int32_t>(501, 1));
    EXPECT_EQ(SquareTableLines(ComputeSquareTable(PooledRows(large), settings), settings),
              std::vector<std::string>{"Square-table tests: not for tables of more than 500 levels"});
  }
  {
    SCOPED_TRACE("structural zeros and no cases say so");
    EXPECT_EQ(SquareTableLines(ComputeSquareTable(PooledRows({{1, -1}, {4, 5}}), settings), settings),
              std::vector<std::string>{"Square-table tests: not for tables with structural zeros"});
    EXPECT_EQ(SquareTableLines(ComputeSquareTable(PooledRows({{0, 0}, {0, 0}}), settings), settings),
              std::vector<std::string>{"Square-table tests: no cases"});
  }
  {
    SCOPED_TRACE("2 x 2 with a zero cell, no discordant pair: McNemar can't be computed, its exact p is 1");
    const auto lines = SquareTableLines(ComputeSquareTable(PooledRows({{7, 0}, {0, 5}}), settings), settings);
    EXPECT_EQ(lines[1], "Can't compute McNemar X\u00B2, df = 0");
    EXPECT_EQ(lines[2], "McNemar exact binomial p=1.00");
    EXPECT_EQ(lines[8], "kappa = 1.00 (ASE .00) [1.00, 1.00]");
  }
  {
    SCOPED_TRACE("an empty category: Stuart-Maxwell leaves it out, quasi-symmetry fits it as 0");
    const TSquareTable t = ComputeSquareTable(PooledRows({{20, 5, 0}, {9, 30, 0}, {0, 0, 0}}), Tight());
    EXPECT_NEAR(t.StuartMaxwell, 16.0 / 14, 1e-12);  // (25 - 29)² / (5 + 9)
    EXPECT_EQ(t.StuartMaxwellDf, 1);
    EXPECT_EQ(t.QuasiSymmetry.Expected[3][3], 0.0);
    EXPECT_NEAR(t.QuasiSymmetry.G2, 0, 1e-9) << "one pair left: quasi-symmetry is saturated";
    EXPECT_LE(t.QuasiSymmetry.Df, 0);
  }
}

}  // namespace
}  // namespace qora
