#include "twoway/twoway_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/stat_text.h"
#include "tests/twoway/table_maker.h"
#include "twoway/pooled_table.h"

namespace qora {
namespace {

using test::MakeTable;
using test::MakeTwoWay;

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

integer7 FirstLevels() {
  integer7 levels{};
  levels.fill(1);
  return levels;
}

TQoraSettings Digits(int g2, int raw, int adj) {
  TQoraSettings settings;
  settings.DigitsG2 = g2;
  settings.DigitsRaw = raw;
  settings.DigitsAdj = adj;
  return settings;
}

struct Analysed {
  TConTableRec table;
  TPooledTable pooled;
  TTwoWayStats stats;
};

Analysed Analyse(const TConTableRec& table, const TQoraSettings& settings = Digits(2, 2, 2)) {
  Analysed a{table, BuildPooledTable(table, DefaultRoles(table.NFactors), FirstLevels(), settings), {}};
  a.stats = ComputeTwoWayStats(a.pooled, settings);
  return a;
}

Analysed AnalyseRows(const std::vector<std::vector<int32_t>>& rows, const TQoraSettings& settings = Digits(2, 2, 2)) {
  return Analyse(MakeTwoWay(rows), settings);
}

TEST(TwoWayStatsTest, TwoByTwoWorkedValues) {
  const Analysed a = AnalyseRows({{10, 5}, {4, 20}}, Digits(2, 2, 2));
  EXPECT_EQ(a.stats.DF, 1);
  EXPECT_EQ(a.stats.OddsRatioText, "odds ratio = 10.00 [2.19, 45.64]");
  EXPECT_EQ(a.stats.YulesQText, "Yule's Q = .82");
  EXPECT_EQ(a.stats.XSquareText, "X\u00B2(1, N = 39) = 10.03, p=<.01");

  const Analysed withThree = AnalyseRows({{10, 5}, {4, 20}}, Digits(2, 2, 3));
  EXPECT_EQ(withThree.stats.XSquareText, "X\u00B2(1, N = 39) = 10.03, p=.002");
  EXPECT_EQ(withThree.stats.YulesQText, "Yule's Q = .818");

  const Analysed n200 = AnalyseRows({{14, 26}, {86, 74}}, Digits(2, 0, 3));
  EXPECT_DOUBLE_EQ(n200.stats.XSquare, 4.5);
  EXPECT_EQ(n200.stats.XSquareText, "X\u00B2(1, N = 200) = 4.50, p=.032");
  EXPECT_TRUE(StartsWith(n200.stats.GSquareText, "G\u00B2(1, N = 200) = ")) << n200.stats.GSquareText;
}

struct OddsCase {
  std::vector<std::vector<int32_t>> rows;
  const char* oddsRatio;
  const char* yulesQ;
};

class OddsRatioTextTest : public ::testing::TestWithParam<OddsCase> {};

TEST_P(OddsRatioTextTest, FixedTextsForImpossibleValues) {
  const Analysed a = AnalyseRows(GetParam().rows, Digits(1, 3, 1));
  EXPECT_EQ(a.stats.OddsRatioText, GetParam().oddsRatio);
  EXPECT_EQ(a.stats.YulesQText, GetParam().yulesQ);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddsRatioTextTest,
    ::testing::Values(OddsCase{{{0, 5}, {4, 20}}, "odds ratio = 0.00(no CIs)", "Yule's Q = -1.00"},
                      OddsCase{{{10, 0}, {4, 20}}, "odds ratio = infinity", "Yule's Q = 1.00"},
                      OddsCase{{{0, 0}, {4, 20}}, "odds ratio = infinity", "Yule's Q = undefined"},
                      OddsCase{{{1, 1}, {3, 1}}, "odds ratio = 0.33 [0.01, 11.94]", "Yule's Q = -.50"},
                      OddsCase{{{-1, 5}, {4, 20}}, "odds ratio = undefined (structural zero)",
                               "Yule's Q = undefined (structural zero)"}));

TEST(TwoWayStatsTest, CrossProductsBeyondSixtyFourBitsStillGiveTheMeasures) {
  const int32_t big = std::numeric_limits<int32_t>::max();
  // Pooled over C every cell holds 4 x big, and (1, 1) 3 x big: their products leave 64 bits.
  std::vector<int32_t> counts(16, big);
  counts[0] = 0;
  const TConTableRec table =
      MakeTable({{"A", {"a1", "a2"}}, {"B", {"b1", "b2"}}, {"C", {"c1", "c2", "c3", "c4"}}}, counts);
  TPooledTable pooled = BuildPooledTable(
      table, {FactorRole::Pool, FactorRole::Row, FactorRole::Col, FactorRole::Pool}, FirstLevels(), TQoraSettings{});
  EXPECT_EQ(pooled.Counts[0][0], 15 * int64_t{big});
  const TTwoWayStats stats = ComputeTwoWayStats(pooled, Digits(2, 2, 2));
  EXPECT_EQ(stats.OddsRatioText, "odds ratio = 0.75 [0.75, 0.75]");
  EXPECT_EQ(stats.YulesQText, "Yule's Q = -.14");
}

TEST(TwoWayStatsTest, StructuralZerosTakeDegreesOfFreedom) {
  const Analysed threeByThree = AnalyseRows({{-1, 12, 7}, {9, 30, 14}, {6, 11, 25}});
  EXPECT_EQ(threeByThree.stats.DF, 3);
  EXPECT_TRUE(StartsWith(threeByThree.stats.XSquareText, "X\u00B2(3, N = 114) = ")) << threeByThree.stats.XSquareText;
  const Analysed plain = AnalyseRows({{0, 12, 7}, {9, 30, 14}, {6, 11, 25}});
  EXPECT_EQ(plain.stats.DF, 4);

  const Analysed twoByTwo = AnalyseRows({{-1, 5}, {4, 20}});
  EXPECT_EQ(twoByTwo.stats.DF, 0);
  EXPECT_EQ(twoByTwo.stats.XSquareText, "Can't compute X\u00B2, df = 0");
  EXPECT_EQ(twoByTwo.stats.GSquareText, "Can't compute G\u00B2, df = 0");

  const Analysed negative = AnalyseRows({{-1, 5}, {4, -1}});
  EXPECT_EQ(negative.stats.DF, -1);
  EXPECT_EQ(negative.stats.XSquareText, "Can't compute X\u00B2, df = 0");
}

TEST(TwoWayStatsTest, MarkedCellAddsNothingToTheStatistics) {
  // The quasi-independence fit of the same table with the marked cell at 0 counts (-1) the
  // same three cells as the table where the cell simply is not there.
  const Analysed a = AnalyseRows({{-1, 12, 7}, {9, 30, 14}, {6, 11, 25}});
  double x2 = 0.0;
  double g2 = 0.0;
  for (size_t r = 1; r <= 3; ++r) {
    for (size_t c = 1; c <= 3; ++c) {
      if (r == 1 && c == 1) continue;
      const double O = static_cast<double>(a.pooled.Counts[r][c]);
      const double E = a.pooled.Expected[r][c];
      x2 += (O - E) * (O - E) / E;
      g2 += 2 * O * std::log(O / E);
    }
  }
  EXPECT_NEAR(a.stats.XSquare, x2, 1e-12 * x2);
  EXPECT_NEAR(a.stats.GSquare, g2, 1e-12 * g2);
  EXPECT_EQ(a.pooled.Adjusted[1][1], 0.0);
}

TEST(TwoWayStatsTest, EmptyRowCountsForDfButAddsNothing) {
  const Analysed a = AnalyseRows({{3, 4, 5}, {0, 0, 0}, {6, 2, 9}});
  EXPECT_EQ(a.stats.DF, 4);
  const Analysed without = AnalyseRows({{3, 4, 5}, {6, 2, 9}});
  EXPECT_NEAR(a.stats.XSquare, without.stats.XSquare, 1e-12);
  EXPECT_NEAR(a.stats.GSquare, without.stats.GSquare, 1e-12);
  for (size_t c = 1; c <= 3; ++c) EXPECT_EQ(a.pooled.Adjusted[2][c], 0.0);
}

TEST(TwoWayStatsTest, AllZeroTableStillHasTexts) {
  const Analysed a = AnalyseRows({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, Digits(1, 1, 5));
  EXPECT_EQ(a.stats.XSquare, 0.0);
  EXPECT_EQ(a.stats.GSquare, 0.0);
  EXPECT_EQ(a.stats.XSquareText, "X\u00B2(4, N = 0) = 0.0, p=" + PValueOf(0, 4, 5));
  EXPECT_EQ(a.stats.XSquareText, "X\u00B2(4, N = 0) = 0.0, p=.99997");
  for (size_t r = 1; r <= 3; ++r) {
    for (size_t c = 1; c <= 3; ++c) EXPECT_EQ(a.pooled.Adjusted[r][c], 0.0);
  }
}

TEST(TwoWayStatsTest, LargerTablesHaveNoTwoByTwoTexts) {
  const Analysed a = AnalyseRows({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(a.stats.DF, 2);
  EXPECT_TRUE(a.stats.OddsRatioText.empty());
  EXPECT_TRUE(a.stats.YulesQText.empty());
}

// Published tables, checked against the closed-form independence values computed here.
struct RealTable {
  const char* name;
  std::vector<std::vector<int32_t>> rows;
};

void PrintTo(const RealTable& t, std::ostream* os) { *os << t.name; }

class ClosedFormTest : public ::testing::TestWithParam<RealTable> {};

TEST_P(ClosedFormTest, FitAndStatisticsMatchTheClosedForm) {
  const auto& rows = GetParam().rows;
  const Analysed a = AnalyseRows(rows);
  const size_t nRows = rows.size();
  const size_t nCols = rows[0].size();
  std::vector<double> rowTotal(nRows, 0.0);
  std::vector<double> colTotal(nCols, 0.0);
  double N = 0.0;
  for (size_t r = 0; r < nRows; ++r) {
    for (size_t c = 0; c < nCols; ++c) {
      rowTotal[r] += rows[r][c];
      colTotal[c] += rows[r][c];
      N += rows[r][c];
    }
  }
  double x2 = 0.0;
  double g2 = 0.0;
  for (size_t r = 0; r < nRows; ++r) {
    for (size_t c = 0; c < nCols; ++c) {
      const double O = rows[r][c];
      const double E = rowTotal[r] * colTotal[c] / N;
      const double adjusted = (O - E) / std::sqrt(E * (1 - rowTotal[r] / N) * (1 - colTotal[c] / N));
      x2 += (O - E) * (O - E) / E;
      if (O > 0) g2 += 2 * O * std::log(O / E);
      EXPECT_NEAR(a.pooled.Expected[r + 1][c + 1], E, 1e-9 * E);
      EXPECT_NEAR(a.pooled.Residual[r + 1][c + 1], O - E, 1e-9 * std::max(1.0, std::fabs(O - E)));
      EXPECT_NEAR(a.pooled.Adjusted[r + 1][c + 1], adjusted, 1e-9 * std::max(1.0, std::fabs(adjusted)));
    }
  }
  EXPECT_NEAR(a.stats.XSquare, x2, 1e-9 * x2);
  EXPECT_NEAR(a.stats.GSquare, g2, 1e-9 * g2);
  EXPECT_EQ(a.stats.DF, static_cast<int>((nRows - 1) * (nCols - 1)));
}

INSTANTIATE_TEST_SUITE_P(
    Published, ClosedFormTest,
    ::testing::Values(
        // Hair colour by eye colour of 592 students.
        RealTable{"HairEye", {{68, 20, 15, 5}, {119, 84, 54, 29}, {26, 17, 14, 14}, {7, 94, 10, 16}}},
        // Party identification by gender, a general social survey.
        RealTable{"PartyGender", {{762, 327, 468}, {484, 239, 477}}},
        // Aspirin and myocardial infarction (fatal, non-fatal, none).
        RealTable{"Aspirin", {{18, 171, 10845}, {5, 99, 10933}}},
        // Belief in an afterlife by gender.
        RealTable{"Afterlife", {{435, 147}, {375, 134}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClosedFormTest, PublishedStatisticsAreReproduced) {
  const Analysed hairEye = AnalyseRows({{68, 20, 15, 5}, {119, 84, 54, 29}, {26, 17, 14, 14}, {7, 94, 10, 16}});
  EXPECT_NEAR(hairEye.stats.XSquare, 138.29, 0.005);
  const Analysed party = AnalyseRows({{762, 327, 468}, {484, 239, 477}});
  EXPECT_NEAR(party.stats.XSquare, 30.07, 0.005);
  EXPECT_NEAR(party.stats.GSquare, 30.02, 0.005);
}

// ---- written lines ----

// Region x Sex x Smoker, Region listed at North.
TConTableRec Survey() {
  return MakeTable({{"Region", {"North", "South"}}, {"Sex", {"male", "female"}}, {"Smoker", {"yes", "no"}}},
                   {10, 1, 4, 2, 5, 3, 20, 4});
}

TStatChecks Checks(std::initializer_list<StatCheckIndex> on) {
  TStatChecks checks{};
  for (const StatCheckIndex i : on) checks[static_cast<size_t>(i)] = true;
  return checks;
}

TEST(WriteCheckedStatsTest, WritesTheBlockExactlyAndTheFileLineOnce) {
  const TQoraSettings settings = Digits(2, 0, 3);
  const Analysed a = Analyse(Survey(), settings);
  bool filenameWritten = false;
  const std::vector<std::string> expected{"",
                                          "File:\tsurvey.qdf",
                                          "",
                                          "Region=North",
                                          "",
                                          "JNTF\tSmoker:",
                                          "Sex:\tyes\tno\tTotals",
                                          "male\t10\t5\t15",
                                          "female\t4\t20\t24",
                                          "Totals\t14\t25\t39",
                                          "",
                                          "X\u00B2(1, N = 39) = 10.03, p=.002"};
  EXPECT_EQ(WriteCheckedStats(a.table, a.pooled, a.stats, Checks({StatJntf, StatXsquare}), settings, "survey.qdf",
                              filenameWritten),
            expected);
  EXPECT_TRUE(filenameWritten);
  const auto again = WriteCheckedStats(a.table, a.pooled, a.stats, Checks({StatJntf, StatXsquare}), settings,
                                       "survey.qdf", filenameWritten);
  EXPECT_EQ(again, std::vector<std::string>(expected.begin() + 2, expected.end()));

  EXPECT_TRUE(WriteCheckedStats(a.table, a.pooled, a.stats, Checks({}), settings, "x", filenameWritten).empty());
}

TEST(WriteCheckedStatsTest, HeldFactorLineNamesPooledAndListedFactors) {
  const TConTableRec table = MakeTable(
      {{"A", {"a1", "a2"}}, {"B", {"b1", "b2"}}, {"C", {"c1", "c2"}}, {"D", {"d1", "d2", "d3"}}}, {});
  integer7 levels = FirstLevels();
  levels[4] = 3;
  TPooledTable pooled = BuildPooledTable(
      table, {FactorRole::Row, FactorRole::Row, FactorRole::Pool, FactorRole::Col, FactorRole::List}, levels,
      TQoraSettings{});
  const TTwoWayStats stats = ComputeTwoWayStats(pooled, TQoraSettings{});
  bool filenameWritten = true;
  const auto lines =
      WriteCheckedStats(table, pooled, stats, Checks({StatGsquare}), TQoraSettings{}, "", filenameWritten);
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[1], "B=pooled D=d3");
  EXPECT_TRUE(StartsWith(lines[3], "G\u00B2(1, N = 0) = ")) << lines[3];

  // Two factors: no held-factor line; the file name may be empty.
  const Analysed two = AnalyseRows({{1, 2}, {3, 4}});
  filenameWritten = false;
  const auto twoLines =
      WriteCheckedStats(two.table, two.pooled, two.stats, Checks({StatXsquare}), TQoraSettings{}, "", filenameWritten);
  EXPECT_EQ(twoLines, (std::vector<std::string>{"", "File:\t", "", two.stats.XSquareText}));
}

TEST(WriteCheckedStatsTest, EveryTableWritesStructuralZerosAsStarsWithItsOwnDigits) {
  const TQoraSettings settings = Digits(1, 1, 3);
  const Analysed a = AnalyseRows({{-1, 12, 7}, {9, 30, 14}}, settings);
  bool filenameWritten = true;
  const auto lines = WriteCheckedStats(a.table, a.pooled, a.stats,
                                       Checks({StatJntf, StatExpf, StatRsdl, StatAdjr, StatOddsRatio, StatYulesQ}),
                                       settings, "", filenameWritten);
  // Four tables of 3, 3, 3 and 4 lines after their empty and code lines, then the empty line
  // of the statistics and no odds ratio or Yule's Q for a 2 x 3 table.
  ASSERT_EQ(lines.size(), 6U + 5U + 5U + 5U + 1U);
  EXPECT_EQ(lines[3], "r1\t*\t12\t7\t19");
  EXPECT_EQ(lines[4], "r2\t9\t30\t14\t53");
  EXPECT_EQ(lines[5], "Totals\t9\t42\t21\t72");
  EXPECT_EQ(lines[7], "EXPF\tC:");
  EXPECT_EQ(lines[8], "R:\tc1\tc2\tc3");
  EXPECT_TRUE(StartsWith(lines[9], "r1\t*")) << lines[9];
  EXPECT_EQ(lines[10], "r2\t9.0\t" + FixedText(a.pooled.Expected[2][2], 1) + "\t" +
                           FixedText(a.pooled.Expected[2][3], 1));
  EXPECT_EQ(lines[12], "RAWR\tC:");
  EXPECT_TRUE(StartsWith(lines[14], "r1\t*")) << lines[14];
  EXPECT_EQ(lines[17], "ADJR\tC:");
  EXPECT_EQ(lines[19], "r1\t*\t" + FixedText(a.pooled.Adjusted[1][2], 3) + "\t" +
                           FixedText(a.pooled.Adjusted[1][3], 3));
  EXPECT_EQ(lines.back(), "");
}

// ---------------------------------------------------------------------------------------------
// "More statistics": exact df and Fisher's exact test.

TQoraSettings MoreStatistics(bool exactDf, bool fisher) {
  TQoraSettings settings = Digits(2, 2, 2);
  settings.ExactDf = exactDf;
  settings.FisherExact = fisher;
  return settings;
}

struct DfCase {
  std::vector<std::vector<int32_t>> rows;
  int counted;
  int exact;
  bool boundary = false;  // zero counts force fitted zeros outside every empty row and column
};

class ExactTwoWayDfTest : public ::testing::TestWithParam<DfCase> {};

TEST_P(ExactTwoWayDfTest, CountedWithoutTheOptionAndByRankWithIt) {
  const Analysed counted = AnalyseRows(GetParam().rows, MoreStatistics(false, false));
  EXPECT_EQ(counted.stats.DF, GetParam().counted);
  EXPECT_FALSE(counted.stats.Boundary);
  const Analysed exact = AnalyseRows(GetParam().rows, MoreStatistics(true, false));
  EXPECT_EQ(exact.stats.DF, GetParam().exact);
  EXPECT_EQ(exact.stats.Boundary, GetParam().boundary);
  EXPECT_FALSE(counted.stats.XSquareText.ends_with(", fit on the boundary")) << counted.stats.XSquareText;
  EXPECT_EQ(exact.stats.GSquareText.ends_with(", fit on the boundary"), GetParam().boundary) << exact.stats.GSquareText;
}

// Two zeros in the block of rows and columns 1 to 3 around its structural diagonal: its six cells
// form one cycle of rows and columns, and keeping the margins means adding +1 and -1 in turn
// around it, so the cells at (1, 2) and (2, 1), on either side of one -1, can never be above 0.
// Those two cells fitted 0 leave four cells that span all six of the block's rows and columns in
// two pieces (rank 4): the block has no df, where its six cells had one.
const std::vector<std::vector<int32_t>> ForcedZeros{{-1, 0, 5}, {0, -1, 7}, {4, 6, -1}};
// The same block beside a full 2 x 2 block, the structural zeros keeping them apart.
const std::vector<std::vector<int32_t>> ForcedZerosBesideABlock{{-1, 0, 5, -1, -1},
                                                                 {0, -1, 7, -1, -1},
                                                                 {4, 6, -1, -1, -1},
                                                                 {-1, -1, -1, 10, 20},
                                                                 {-1, -1, -1, 30, 15}};

INSTANTIATE_TEST_SUITE_P(
    Tables, ExactTwoWayDfTest,
    ::testing::Values(DfCase{{{3, 4}, {5, 6}, {1, 2}}, 2, 2},                // nothing excluded
                      DfCase{{{4, 2}, {3, 5}, {0, 0}, {6, 1}}, 3, 2},        // an empty row: a 3 x 2 table
                      DfCase{{{0, 4, 2}, {0, 3, 5}, {0, 6, 1}}, 4, 2},       // an empty column
                      DfCase{{{-1, 4, 2}, {3, -1, 5}, {6, 1, -1}}, 1, 1},    // quasi-independence, no diagonal
                      DfCase{{{-1, 0, 2}, {3, -1, 5}, {6, 1, -1}}, 1, 1},    // a zero the margins leave free
                      // Structural zeros cut the table into two 2 x 2 blocks of one df each.
                      DfCase{{{3, 4, -1, -1}, {5, 2, -1, -1}, {-1, -1, 6, 1}, {-1, -1, 2, 7}}, 1, 2},
                      DfCase{ForcedZeros, 1, 0, true},
                      DfCase{ForcedZerosBesideABlock, 1, 1, true},
                      DfCase{{{0, 0}, {0, 0}}, 1, 0}));                      // nothing fitted above 0

TEST(TwoWayMoreStatisticsTest, ExactDfReachesTheTexts) {
  const Analysed a = AnalyseRows({{4, 2}, {3, 5}, {0, 0}, {6, 1}}, MoreStatistics(true, false));
  EXPECT_TRUE(StartsWith(a.stats.XSquareText, "X\u00B2(2, N = 21) = ")) << a.stats.XSquareText;
  EXPECT_TRUE(a.stats.FisherText.empty());
  const Analysed empty = AnalyseRows({{0, 0}, {0, 0}}, MoreStatistics(true, false));
  EXPECT_EQ(empty.stats.GSquareText, "Can't compute G\u00B2, df = 0");
  EXPECT_EQ(AnalyseRows(ForcedZeros, MoreStatistics(true, false)).stats.XSquareText,
            "Can't compute X\u00B2, df = 0, fit on the boundary");
}

// On the boundary the fit is the one on the cells fitted above 0: the forced zeros get 0, the
// rest of their block its counts (four cells with their own margins), and the 2 x 2 block its
// independence fit, row total x column total / 75. So X² and G² are the 2 x 2 block's: X² by
// n (ad - bc)² / (r1 r2 c1 c2) = 75 x 450² / (30 x 45 x 40 x 35).
TEST(TwoWayMoreStatisticsTest, OnTheBoundaryTheFitHoldsTheForcedZerosAt0) {
  const Analysed finite = AnalyseRows(ForcedZerosBesideABlock, MoreStatistics(false, false));
  EXPECT_GT(finite.pooled.Expected[1][2], 0) << "the iterations only creep towards 0";

  const Analysed a = AnalyseRows(ForcedZerosBesideABlock, MoreStatistics(true, false));
  const std::vector<std::vector<double>> expected{{0, 0, 5, 0, 0},
                                                  {0, 0, 7, 0, 0},
                                                  {4, 6, 0, 0, 0},
                                                  {0, 0, 0, 16, 14},
                                                  {0, 0, 0, 24, 21}};
  for (size_t r = 0; r < 5; ++r) {
    for (size_t c = 0; c < 5; ++c) EXPECT_NEAR(a.pooled.Expected[r + 1][c + 1], expected[r][c], 1e-9) << r << "," << c;
  }
  EXPECT_NEAR(a.stats.XSquare, 75.0 * 450 * 450 / (30.0 * 45 * 40 * 35), 1e-9);
  const double g2 = 2 * (10 * std::log(10 / 16.0) + 20 * std::log(20 / 14.0) + 30 * std::log(30 / 24.0) +
                         15 * std::log(15 / 21.0));
  EXPECT_NEAR(a.stats.GSquare, g2, 1e-9);
  EXPECT_EQ(a.stats.GSquareText, "G\u00B2(1, N = 97) = " + FixedText(g2, 2) + ", p=<.01, fit on the boundary");
  EXPECT_EQ(a.pooled.Residual[1][2], 0);
  EXPECT_EQ(a.pooled.Adjusted[1][2], 0);
}

TEST(TwoWayMoreStatisticsTest, FisherTextsAndWrittenLines) {
  const Analysed tea = AnalyseRows({{3, 1}, {1, 3}}, MoreStatistics(false, true));
  EXPECT_EQ(tea.stats.FisherText, "Fisher's exact test: p=.49 (exact)");
  EXPECT_EQ(AnalyseRows({{3, -1}, {1, 3}}, MoreStatistics(false, true)).stats.FisherText,
            "Fisher's exact test: not for tables with structural zeros");

  TFisherResult estimate;
  estimate.Method = FisherMethod::MonteCarlo;
  estimate.P = 0.01234;
  estimate.StandardError = 0.000351;
  estimate.Tables = 100000;
  TQoraSettings settings = Digits(2, 2, 3);
  EXPECT_EQ(FisherResultText(estimate, settings), "Fisher's exact test: p=.012 (Monte Carlo, 100000 tables, SE .00035)");
  estimate.P = 0;
  estimate.StandardError = 0;
  EXPECT_EQ(FisherResultText(estimate, settings), "Fisher's exact test: p=<.001 (Monte Carlo, 100000 tables, SE .00000)");
  estimate.Method = FisherMethod::TooLarge;
  EXPECT_EQ(FisherResultText(estimate, settings), "Fisher's exact test: not done, the table is too large");

  // Written right after X² and G², whichever of them is written; not with the 2 x 2 measures alone.
  bool filenameWritten = true;
  const auto both = WriteCheckedStats(tea.table, tea.pooled, tea.stats, Checks({StatXsquare, StatGsquare, StatYulesQ}),
                                      MoreStatistics(false, true), "", filenameWritten);
  EXPECT_EQ(both, (std::vector<std::string>{"", tea.stats.XSquareText, tea.stats.GSquareText, tea.stats.FisherText,
                                            tea.stats.YulesQText}));
  const auto gOnly = WriteCheckedStats(tea.table, tea.pooled, tea.stats, Checks({StatGsquare}),
                                       MoreStatistics(false, true), "", filenameWritten);
  EXPECT_EQ(gOnly.back(), tea.stats.FisherText);
  EXPECT_EQ(WriteCheckedStats(tea.table, tea.pooled, tea.stats, Checks({StatOddsRatio}), MoreStatistics(false, true), "",
                              filenameWritten),
            (std::vector<std::string>{"", tea.stats.OddsRatioText}));
}

}  // namespace
}  // namespace qora
