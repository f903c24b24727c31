#include "twoway/stratified.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/twoway/table_maker.h"

namespace qora {
namespace {

using test::FactorDef;
using test::MakeTable;
using Strata = std::vector<std::vector<std::vector<int32_t>>>;

// A table of Stratum x Row x Column, the stratum factor listed, as the two-way window's
// default roles make it.
struct Stratified {
  TConTableRec table;
  TPooledTable pooled;
};

Stratified MakeStratified(const Strata& strata) {
  const size_t K = strata.size(), R = strata[0].size(), C = strata[0][0].size();
  FactorDef s{"Centre", {}}, r{"Treatment", {}}, c{"Response", {}};
  for (size_t k = 1; k <= K; ++k) s.levels.push_back(std::string("k").append(std::to_string(k)));
  for (size_t i = 1; i <= R; ++i) r.levels.push_back(std::string("r").append(std::to_string(i)));
  for (size_t j = 1; j <= C; ++j) c.levels.push_back(std::string("c").append(std::to_string(j)));
  std::vector<int32_t> counts;
  for (size_t j = 0; j < C; ++j) {
    for (size_t i = 0; i < R; ++i) {
      for (size_t k = 0; k < K; ++k) counts.push_back(strata[k][i][j]);
    }
  }
  Stratified t{MakeTable({s, r, c}, counts), {}};
  integer7 levels{};
  levels.fill(1);
  t.pooled = BuildPooledTable(t.table, DefaultRoles(3), levels, {});
  return t;
}

// Agresti (2002), Categorical Data Analysis, 2nd ed., Table 6.9 (Beitler & Landis, 1985): eight
// centres, drug or control by success or failure. Agresti gives CMH = 6.38 and the
// Mantel-Haenszel odds ratio 2.13; every value below, to more digits, is from
// tests/twoway/reference/stratified_reference.py (the papers' formulas in mpmath at 30 digits).
const Strata Centres{{{11, 25}, {10, 27}}, {{16, 4}, {22, 10}}, {{14, 5}, {7, 12}}, {{2, 14}, {1, 16}},
                     {{6, 11}, {0, 12}},   {{1, 10}, {0, 10}}, {{1, 4}, {1, 8}},   {{4, 2}, {6, 1}}};

TEST(StratifiedTest, EightCentresTwoByTwo) {
  Strata centres = Centres;
  // A centre of one case has an empty row and an empty column: it is left out and counted.
  centres.push_back({{1, 0}, {0, 0}});
  const Stratified s = MakeStratified(centres);
  const TStratified t = ComputeStratified(s.table, s.pooled);
  ASSERT_EQ(t.Status, StratifiedStatus::Ok);
  EXPECT_EQ(t.Strata, 9);
  EXPECT_EQ(t.Used, 8);
  EXPECT_EQ(t.N, 273);
  EXPECT_NEAR(t.General, 6.38411342499893, 1e-10);
  EXPECT_NEAR(t.CMH, 6.38411342499893, 1e-10);
  EXPECT_NEAR(t.CMHCorrected, 5.67164672460782, 1e-10);
  EXPECT_NEAR(t.OddsRatio, 2.13454906719629, 1e-12);
  EXPECT_NEAR(t.OddsLower, 1.17758975964579, 1e-12);
  EXPECT_NEAR(t.OddsUpper, 3.86917403361172, 1e-12);
  EXPECT_NEAR(t.BreslowDay, 7.99554417703425, 1e-9);
  EXPECT_NEAR(t.Tarone, 7.99184024413418, 1e-9);
  EXPECT_EQ(t.BreslowDayDf, 7);

  TQoraSettings settings;
  settings.DigitsG2 = 2;
  settings.DigitsAdj = 3;
  settings.ExactPValues = true;
  // p values from the chi-square distribution (mpmath): .0115, .0172, .333, .333.
  EXPECT_EQ(StratifiedLines(t, settings),
            (std::vector<std::string>{"Stratified by Centre: 9 strata, 8 used, 1 with an empty row or column left out",
                                      "CMH general association X\u00B2(1, N = 273) = 6.38, p=.012",
                                      "CMH X\u00B2(1, N = 273) = 6.38, p=.012",
                                      "CMH X\u00B2 corrected(1, N = 273) = 5.67, p=.017",
                                      "Mantel-Haenszel odds ratio = 2.13 [1.18, 3.87]",
                                      "Breslow-Day X\u00B2(7, N = 273) = 8.00, p=.333",
                                      "Breslow-Day-Tarone X\u00B2(7, N = 273) = 7.99, p=.333"}));
}

TEST(StratifiedTest, GeneralAssociationOfWiderStrata) {
  // Three 2 x 3 strata and one whose middle column is empty, left out; the reference script's
  // own matrix solve gives 14.0093346689574 with 2 df.
  const Stratified s =
      MakeStratified({{{10, 5, 3}, {4, 8, 9}}, {{7, 7, 2}, {3, 6, 10}}, {{12, 4, 4}, {6, 6, 7}}, {{3, 0, 2}, {4, 0, 1}}});
  const TStratified t = ComputeStratified(s.table, s.pooled);
  EXPECT_EQ(t.Used, 3);
  EXPECT_EQ(t.GeneralDf, 2);
  EXPECT_NEAR(t.General, 14.0093346689574, 1e-10);
  EXPECT_TRUE(std::isnan(t.CMH));
  EXPECT_EQ(StratifiedLines(t, {}).size(), 2u) << "no 2 x 2 lines for wider strata";
}

TEST(StratifiedTest, EdgeCases) {
  {
    SCOPED_TRACE("a structural zero in any stratum");
    Strata centres = Centres;
    centres[3][1][0] = -1;
    const Stratified s = MakeStratified(centres);
    EXPECT_EQ(StratifiedLines(ComputeStratified(s.table, s.pooled), {}),
              std::vector<std::string>{"Stratified by Centre: not for tables with structural zeros"});
  }
  {
    SCOPED_TRACE("every stratum has an empty row or column");
    const Stratified s = MakeStratified({{{3, 4}, {0, 0}}, {{0, 2}, {0, 5}}});
    EXPECT_EQ(StratifiedLines(ComputeStratified(s.table, s.pooled), {}),
              std::vector<std::string>{"Stratified by Centre: 2 strata, 0 used, 2 with an empty row or column left out"});
  }
  {
    SCOPED_TRACE("one stratum left: no Breslow-Day; a zero cell in every stratum: odds ratio infinite");
    const Stratified s = MakeStratified({{{5, 0}, {2, 6}}, {{0, 0}, {0, 0}}});
    const auto lines = StratifiedLines(ComputeStratified(s.table, s.pooled), {});
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], "Mantel-Haenszel odds ratio = infinity");
    EXPECT_EQ(lines[5], "Breslow-Day: needs two strata or more");
  }
  {
    SCOPED_TRACE("more than 400 df: the generalized statistic is left out, not computed for minutes");
    const std::vector<std::vector<int32_t>> wide(22, std::vector<int32_t>(21, 1));
    const Stratified s = MakeStratified({wide, wide});
    const auto lines = StratifiedLines(ComputeStratified(s.table, s.pooled), {});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "CMH general association X\u00B2: not computed for more than 400 df");
  }
  {
    SCOPED_TRACE("no factor listed: no lines");
    integer7 levels{};
    levels.fill(1);
    const Stratified s = MakeStratified(Centres);
    TRoles roles = DefaultRoles(3);
    roles[1] = FactorRole::Pool;
    const TPooledTable pooled = BuildPooledTable(s.table, roles, levels, {});
    EXPECT_TRUE(StratifiedLines(ComputeStratified(s.table, pooled), {}).empty());
  }
}

}  // namespace
}  // namespace qora
