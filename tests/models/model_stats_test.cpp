#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>

#include "core/stat_text.h"
#include "models/examine_logic.h"
#include "models/model_workspace.h"
#include "models/parallel_fits.h"
#include "tests/models/model_test_tables.h"

namespace qora {
namespace {

using test::MakeTable;
using Texts = std::vector<std::string>;

struct Computed {
  ModelWorkspace ws;
  std::vector<int> notConverged;
  explicit Computed(const TConTableRec& table, TQoraSettings settings = {}, bool qSquare = false) {
    ws.ResetModels(table);
    ws.MakeModels(MakeMode::AllLevels, 1);
    ws.ComputeModelStats(settings, qSquare, [this](int r) { notConverged.push_back(r); });
  }
  Texts Row(int r) const { return Texts(ws.Grid[static_cast<size_t>(r)].begin(), ws.Grid[static_cast<size_t>(r)].begin() + 9); }
};

TEST(ModelStatsTest, TwoByTwoIndependence) {
  TQoraSettings settings;
  settings.DigitsG2 = 2;
  const Computed c(MakeTable({2, 2}, {10, 20, 30, 40}), settings);
  EXPECT_EQ(c.Row(1), (Texts{"1.", "BA", "0.00", "0", "1.00", "--", "", "", ""}));
  EXPECT_EQ(c.ws.Cell(2, ColG2), "0.80");
  EXPECT_NEAR(c.ws.ModelG2[2], 0.804, 0.0005);
  EXPECT_EQ(c.ws.Cell(2, ColDf), "1");
  EXPECT_EQ(c.ws.Cell(2, ColDelete), "BA ");
  EXPECT_EQ(c.ws.Cell(2, ColDeltaG2), "0.80");
  EXPECT_EQ(c.ws.Cell(2, ColDeltaDf), "1");
  EXPECT_EQ(c.ws.Cell(2, ColDeltaP), c.ws.Cell(2, ColP));
  EXPECT_EQ(c.ws.Cell(4, ColDf), "3") << "model 0: cells - 1";
  EXPECT_TRUE(c.notConverged.empty());
  for (int r = 1; r <= 4; ++r) EXPECT_FALSE(c.ws.ModelStale[static_cast<size_t>(r)]);
}

TEST(ModelStatsTest, ExactPValuesDropTheTildeAndFollowAnOptionChangedBetweenComputations) {
  // G² of independence in {10, 20, 30, 40} is 0.804 with 1 df: the distribution's tail is .370
  // (mpmath gammainc(1/2, 0.402)), Wilson-Hilferty's differs in the third digit.
  TQoraSettings settings;
  settings.DigitsAdj = 3;
  Computed c(MakeTable({2, 2}, {10, 20, 30, 40}), settings);
  EXPECT_EQ(c.ws.Cell(0, ColP), "~p");
  EXPECT_EQ(c.ws.Cell(2, ColP), PValueOf(c.ws.ModelG2[2], 1, 3));
  settings.ExactPValues = true;
  c.ws.ComputeModelStats(settings, false, {});  // nothing stale: only the p columns follow
  EXPECT_EQ(c.ws.Cell(0, ColP), "p");
  EXPECT_EQ(c.ws.Cell(0, ColDeltaP), "p");
  EXPECT_EQ(c.ws.Cell(2, ColP), ".370");
  EXPECT_EQ(c.ws.Cell(2, ColDeltaP), ".370");
  EXPECT_EQ(c.ws.ModelStatsLines("t.qdf", false)[1], "#\tG\u00B2\tdf\tp\tDelete\t^G\u00B2\t^df\tp\tModel - t.qdf");
  settings.ExactPValues = false;
  c.ws.ComputeModelStats(settings, false, {});
  EXPECT_EQ(c.ws.Cell(0, ColDeltaP), "~p");
  EXPECT_EQ(c.ws.Cell(2, ColP), PValueOf(c.ws.ModelG2[2], 1, 3));
}

TEST(ModelStatsTest, ThreeWayAllTwoFactorAndIndependence) {
  const Computed c(MakeTable({2, 2, 2}, {20, 5, 8, 30, 12, 25, 40, 10}));
  EXPECT_EQ(c.ws.Cell(2, ColModel), "CB CA BA ");
  EXPECT_EQ(c.ws.Cell(2, ColG2), "42.9");
  EXPECT_EQ(c.ws.Cell(2, ColDf), "1");
  EXPECT_EQ(c.ws.Cell(2, ColP), "<.01");
  EXPECT_EQ(c.ws.Cell(5, ColModel), "C B A ");
  EXPECT_EQ(c.ws.Cell(5, ColDf), "4");
}

TEST(ModelStatsTest, RowLabelMarkers) {
  // One of four cells fitted below 1 under independence.
  const Computed low(MakeTable({2, 2}, {1, 1, 1, 30}));
  EXPECT_EQ(low.ws.Cell(2, ColLabel), "2.25");

  // A structural zero marks every computed row, the saturated one included.
  const Computed structural(MakeTable({2, 3}, {10, 20, -1, 40, 15, 25}));
  for (int r = 1; r <= structural.ws.LastRow(); ++r) {
    EXPECT_NE(structural.ws.Cell(r, ColLabel).find('S'), std::string::npos) << r;
  }
  EXPECT_EQ(structural.ws.Cell(2, ColDf), "1") << "(2-1)(3-1) less the structural zero";

  // An empty level of A: its margin is zero, its two cells and one parameter leave the df.
  const Computed margin(MakeTable({3, 2}, {10, 20, 0, 30, 40, 0}));
  EXPECT_EQ(margin.ws.Cell(2, ColModel), "B A ");
  EXPECT_EQ(margin.ws.Cell(2, ColLabel), "2.33M");
  EXPECT_EQ(margin.ws.Cell(2, ColDf), "1");
}

// The model "0" spreads N over the cells that are not structural zeros: on a 3 x 3 table with a
// 2 x 2 block of them, N = 100 over 5 cells gives 20 in each (an even spread over all nine cells
// would add 2N ln(9/5) = 117.6 to G²).
TEST(ModelStatsTest, EmptyModelLeavesStructuralZerosOut) {
  const Computed c(MakeTable({3, 3}, {20, -1, -1, 15, -1, -1, 10, 30, 25}));
  ASSERT_EQ(c.ws.Cell(4, ColModel), "0");
  const double g2 = 2 * (20 * std::log(20 / 20.0) + 15 * std::log(15 / 20.0) + 10 * std::log(10 / 20.0) +
                         30 * std::log(30 / 20.0) + 25 * std::log(25 / 20.0));
  EXPECT_NEAR(c.ws.ModelG2[4], g2, 1e-9);
  EXPECT_EQ(c.ws.Cell(4, ColG2), "13.0");
  EXPECT_EQ(c.ws.Cell(4, ColDf), "4");
  EXPECT_EQ(c.ws.Cell(4, ColLabel), "4.S");
  EXPECT_EQ(c.ws.Cell(4, ColDeltaG2), FixedText(g2 - c.ws.ModelG2[3], 1)) << "the last difference too";
}

TEST(ModelStatsTest, QSquareAlongANestedChain) {
  TQoraSettings settings;
  settings.DigitsG2 = 2;
  ModelWorkspace ws;
  ws.ResetModels(MakeTable({2, 2, 2}, {20, 5, 8, 30, 12, 25, 40, 10}));
  ws.MakeModels(MakeMode::AllLevels, 1);
  ws.ClearModelRows(5, ws.LastRow());
  ws.ComputeModelStats(settings, false, {});
  EXPECT_EQ(ws.Cell(1, ColQ2), "");
  ws.ComputeModelStats(settings, true, {});
  EXPECT_EQ(ws.Cell(1, ColQ2), "1.00");
  EXPECT_EQ(ws.Cell(1, ColDeltaQ2), "--");
  EXPECT_EQ(ws.Cell(4, ColQ2), ".00");
  const double b = ws.ModelG2[4];
  EXPECT_EQ(ws.Cell(2, ColQ2), DropLeadingZero(FixedText((b - ws.ModelG2[2]) / b, 2)));
  EXPECT_EQ(ws.Cell(3, ColDeltaQ2),
            DropLeadingZero(FixedText((b - ws.ModelG2[2]) / b - (b - ws.ModelG2[3]) / b, 2)));

  // A row after a "--" Delete cell ends the chain.
  ws.ApplyTermSelection(SelectionKind::NewModel, 5, {"CBA"});
  EXPECT_EQ(ws.Cell(5, ColDelete), "--");
  ws.ComputeModelStats(settings, true, {});
  EXPECT_EQ(ws.Cell(5, ColQ2), "");
}

TEST(ModelStatsTest, NonConvergenceIsReportedPerRowAndStatisticsStillShown) {
  TQoraSettings settings;
  settings.MaxIterations = 0;
  const Computed c(MakeTable({2, 2, 2}, {20, 5, 8, 30, 12, 25, 40, 10}), settings);
  // One pass measures every margin before adjusting it: no fitted model converges in it.
  EXPECT_EQ(c.notConverged, (std::vector<int>{2, 3, 4, 5, 6, 7}));
  EXPECT_FALSE(c.ws.Cell(2, ColG2).empty());
}

TEST(ModelStatsTest, WrittenLines) {
  ModelWorkspace ws;
  ws.ResetModels(MakeTable({2, 2, 2}, {20, 5, 8, 30, 12, 25, 40, 10}));
  ws.ComputeModelStats({}, false, {});
  EXPECT_EQ(ws.ModelStatsLines("t.qdf", false),
            (Texts{"", "#\tG\u00B2\tdf\t~p\tDelete\t^G\u00B2\t^df\t~p\tModel - t.qdf", "1.\t0.0\t0\t1.00\t--\t\t\t\t[CBA]"}));

  ws.MakeModels(MakeMode::AllLevels, 1);
  ws.ComputeModelStats({}, true, {});
  const Texts lines = ws.ModelStatsLines("t.qdf", true);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[1], "#\tG\u00B2\tdf\t~p\tDelete\t^G\u00B2\t^df\t~p\tQ\u00B2\t^Q\u00B2\tModel - t.qdf");
  EXPECT_EQ(lines[3], "2.\t42.9\t1\t<.01\tCBA \t42.9\t1\t<.01\t" + ws.Cell(2, ColQ2) + "\t" + ws.Cell(2, ColDeltaQ2) +
                          "\t[CB][CA][BA]");
}

// Fitting rows at the same time changes nothing that is shown: the grid, the G² behind it and
// the rows whose fit did not converge, in row order, are those of one fit after the other; also
// with the df by rank (a table with an empty level, so that rank and count differ) and AIC, BIC.
TEST(ModelStatsTest, RowsFittedAtTheSameTimeShowWhatOneAfterTheOtherShows) {
  TQoraSettings unconverged;
  unconverged.MaxIterations = 2;  // some fits converge, some do not
  TQoraSettings more;
  more.ExactDf = true;
  more.InfoCriteria = true;
  const std::vector<std::pair<TConTableRec, TQoraSettings>> cases{
      {MakeTable({3, 2, 3, 2}, {12, 0, 7, 3, 9, 14, 0, 0, 5, 8, 11, 2, 6, 9, 4, 1, 0, 7,
                                13, 2, 8, 5, 3, 10, 4, 6, 0, 12, 7, 9, 2, 3, 15, 1, 8, 6}),
       unconverged},
      {MakeTable({3, 2, 2}, {0, 5, 9, 0, 7, 4, 0, 6, 8, 0, 3, 11}), more}};
  for (const auto& [table, settings] : cases) {
    const Computed sequential(table, settings, true);
    ASSERT_NE(sequential.notConverged.empty(), settings.MaxIterations == 2);
    if (settings.ExactDf) {
      ASSERT_EQ(sequential.ws.Cell(2, ColLabel), "2.33MR");
    }
    for (const unsigned threads : {1u, 2u, 3u}) {
      ModelWorkspace ws;
      ws.ResetModels(table);
      ws.MakeModels(MakeMode::AllLevels, 1);
      std::vector<int> notConverged;
      ParallelRowFits fits(ws, settings, ws.StaleRows(), threads);
      while (!fits.Finished()) {
        const std::optional<RowStats> stats = fits.Next(std::chrono::seconds(1));
        if (!stats) continue;
        if (!stats->Converged) notConverged.push_back(stats->Row);
        ws.ShowRowStats(*stats, settings);
      }
      ws.FinishModelStats(settings, true);
      EXPECT_EQ(ws.Grid, sequential.ws.Grid) << threads << " threads";
      EXPECT_EQ(ws.ModelG2, sequential.ws.ModelG2) << threads << " threads";
      EXPECT_EQ(notConverged, sequential.notConverged) << threads << " threads";
    }
  }
}

// A cancel lets the fits under way finish, and they are still handed out in row order; no
// other fit starts.
TEST(ModelStatsTest, CancelledFitsStopAfterThoseUnderWay) {
  const TConTableRec table = MakeTable({2, 2, 2, 2}, {3, 8, 1, 9, 4, 7, 2, 6, 5, 3, 8, 2, 9, 1, 4, 6});
  ModelWorkspace ws;
  ws.ResetModels(table);
  ws.MakeModels(MakeMode::AllLevels, 1);
  const std::vector<int> rows = ws.StaleRows();
  ASSERT_EQ(rows.size(), 16u);
  ParallelRowFits fits(ws, {}, rows, 1);
  std::optional<RowStats> first;
  while (!first) first = fits.Next(std::chrono::seconds(1));
  EXPECT_EQ(first->Row, 1);
  fits.Cancel();
  std::vector<int> handedOut{first->Row};
  while (!fits.Finished()) {
    if (const std::optional<RowStats> stats = fits.Next(std::chrono::seconds(1))) handedOut.push_back(stats->Row);
  }
  // One row handed out lets the fits run that many rows ahead of it, and no further.
  ASSERT_LE(handedOut.size(), 1 + ParallelRowFits::LookAhead(1));
  EXPECT_EQ(handedOut, std::vector<int>(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(handedOut.size())));
  EXPECT_EQ(fits.Taken(), handedOut.size());
}

// ---------------------------------------------------------------------------------------------
// "More statistics": exact df, AIC and BIC.

TEST(ModelStatsTest, ExactDfWithNestedZeroMargins) {
  // A (3 levels) is empty at level 1, so A, AB and AC all have zero margins. Under all
  // two-factor terms the counting rule takes 1 + 2 + 2 parameters off for them and gives df 3;
  // what remains is a 2 x 2 x 2 table, whose model has 1 df.
  const TConTableRec table = MakeTable({3, 2, 2}, {0, 5, 9, 0, 7, 4, 0, 6, 8, 0, 3, 11});
  const Computed counted(table);
  EXPECT_EQ(counted.ws.Cell(2, ColModel), "CB CA BA ");
  EXPECT_EQ(counted.ws.Cell(2, ColDf), "3");
  EXPECT_EQ(counted.ws.Cell(2, ColLabel), "2.33M");

  TQoraSettings settings;
  settings.ExactDf = true;
  const Computed exact(table, settings);
  EXPECT_EQ(exact.ws.Cell(2, ColDf), "1");
  EXPECT_EQ(exact.ws.Cell(2, ColLabel), "2.33MR") << "R: the rank gives another df than the count";
  EXPECT_EQ(exact.ws.Cell(2, ColP), PValueOf(exact.ws.ModelG2[2], 1, settings.DigitsAdj));
  EXPECT_EQ(exact.ws.Cell(1, ColLabel), "1.33") << "the saturated model: df 0 either way, no R";
  for (int r = 2; r <= exact.ws.LastRow(); ++r) {
    int above = std::stoi(exact.ws.Cell(r - 1, ColDf)), here = std::stoi(exact.ws.Cell(r, ColDf));
    EXPECT_EQ(exact.ws.Cell(r, ColDeltaDf), std::to_string(here - above)) << r;
  }
}

// Zeros at opposite corners of a 2 x 2 x 2 table and no zero margin: under all two-factor terms
// the counts are the only table with their margins (the pattern of +1 and -1 that keeps the
// margins has opposite signs there), so the fit is the counts on the six other cells: G² 0, and
// 0 df, as the design has rank 6 on those six cells. The row says its fit lies on the boundary.
// A finite fit only creeps towards it: the counted df is 1 and G² stays above 0.
TEST(ModelStatsTest, ExactDfOnTheBoundaryOfTheFit) {
  const TConTableRec table = MakeTable({2, 2, 2}, {0, 5, 8, 3, 6, 4, 7, 0});
  TQoraSettings settings;
  settings.DigitsG2 = 3;
  const Computed counted(table, settings);
  ASSERT_EQ(counted.ws.Cell(2, ColModel), "CB CA BA ");
  EXPECT_EQ(counted.ws.Cell(2, ColDf), "1");
  EXPECT_GT(counted.ws.ModelG2[2], 0.01);

  settings.ExactDf = true;
  const Computed exact(table, settings);
  EXPECT_NEAR(exact.ws.ModelG2[2], 0, 1e-6);
  EXPECT_EQ(exact.ws.Cell(2, ColG2), "0.000");
  EXPECT_EQ(exact.ws.Cell(2, ColDf), "0");
  EXPECT_EQ(exact.ws.Cell(2, ColP), "1.00");
  EXPECT_EQ(exact.ws.Cell(2, ColLabel), "2.25RB") << "two of eight cells fitted 0, df by rank, boundary";
  EXPECT_EQ(exact.ws.Cell(3, ColLabel).find('B'), std::string::npos) << "[CA][BA] has its fit inside";
  EXPECT_EQ(exact.ws.Cell(3, ColDeltaDf), exact.ws.Cell(3, ColDf)) << "differences use the df by rank";
}

TEST(ModelStatsTest, ExactDfEqualsTheCountWhenNoCellIsLeftOut) {
  TQoraSettings settings;
  settings.ExactDf = true;
  const TConTableRec table = MakeTable({2, 3, 2}, {4, 9, 3, 7, 5, 8, 6, 2, 9, 4, 7, 5});
  const Computed counted(table), exact(table, settings);
  for (int r = 1; r <= exact.ws.LastRow(); ++r) {
    EXPECT_EQ(exact.ws.Grid[static_cast<size_t>(r)], counted.ws.Grid[static_cast<size_t>(r)]) << r;
  }
}

TEST(ModelStatsTest, AicAndBicAlongTheAllLevelSequence) {
  // 2 x 2 counts 10, 20, 30, 40 (N = 100): saturated, independence, [A], [0]. G² of each from
  // its closed-form fit: independence and [A] by the margins, [0] by N / 4 in every cell.
  const auto g2 = [](std::vector<double> fitted) {
    const double observed[] = {10, 20, 30, 40};
    double sum = 0;
    for (size_t c = 0; c < 4; ++c) sum += observed[c] * std::log(observed[c] / fitted[c]);
    return 2 * sum;
  };
  const std::vector<double> G2 = {0, g2({12, 18, 28, 42}), g2({20, 30, 20, 30}), g2({25, 25, 25, 25})};
  const std::vector<int> df = {0, 1, 2, 3};
  TQoraSettings settings;
  settings.DigitsG2 = 2;
  settings.InfoCriteria = true;
  const Computed c(MakeTable({2, 2}, {10, 20, 30, 40}), settings);
  ASSERT_EQ(c.ws.Cell(3, ColModel), "A ");
  ASSERT_EQ(c.ws.Cell(4, ColModel), "0");
  int least = 0;
  for (int r = 1; r <= 4; ++r) {
    const double bic = G2[static_cast<size_t>(r) - 1] - df[static_cast<size_t>(r) - 1] * std::log(100.0);
    if (least == 0 || bic < G2[static_cast<size_t>(least) - 1] - df[static_cast<size_t>(least) - 1] * std::log(100.0)) least = r;
  }
  ASSERT_EQ(least, 2) << "independence: G² 0.80 on 1 df beats the rest";
  for (int r = 1; r <= 4; ++r) {
    const double g = G2[static_cast<size_t>(r) - 1];
    const int d = df[static_cast<size_t>(r) - 1];
    EXPECT_EQ(c.ws.Cell(r, ColAIC), FixedText(g - 2 * d, 2)) << r;
    EXPECT_EQ(c.ws.Cell(r, ColBIC), FixedText(g - d * std::log(100.0), 2) + (r == least ? "*" : "")) << r;
  }
  EXPECT_EQ(c.ws.Cell(2, ColAIC), "-1.20");
  EXPECT_EQ(c.ws.Cell(2, ColBIC), "-3.80*");

  const Texts lines = c.ws.ModelStatsLines("t.qdf", false, true);
  EXPECT_EQ(lines[1], "#\tG\u00B2\tdf\t~p\tAIC\tBIC\tDelete\t^G\u00B2\t^df\t~p\tModel - t.qdf");
  EXPECT_EQ(lines[3], "2.\t0.80\t1\t" + c.ws.Cell(2, ColP) + "\t-1.20\t-3.80*\tBA \t0.80\t1\t" + c.ws.Cell(2, ColDeltaP) +
                          "\t[B][A]");
  EXPECT_EQ(ShownModelColumns(true, true), (std::vector<int>{ColLabel, ColModel, ColG2, ColDf, ColP, ColAIC, ColBIC,
                                                             ColDelete, ColDeltaG2, ColDeltaDf, ColDeltaP, ColQ2,
                                                             ColDeltaQ2}));

  // Off again: the columns empty out at the next computation and the lines are as before.
  ModelWorkspace ws = c.ws;
  ws.ComputeModelStats(TQoraSettings{}, false, {});
  EXPECT_EQ(ws.Cell(2, ColBIC), "");
  EXPECT_EQ(ws.ModelStatsLines("t.qdf", false)[1], "#\tG\u00B2\tdf\t~p\tDelete\t^G\u00B2\t^df\t~p\tModel - t.qdf");
}

TEST(ExamineLogicTest, StatisticsSlicesAndWrittenBlocks) {
  // Sex (f, m), Grade (low, high), Vote (yes, no); counts with Sex fastest.
  TConTableRec table = MakeTable({2, 2, 2}, {12, 1, 8, 2, 30, 3, 25, -1}, "SGV");
  table.FactorNames = {"", "Sex", "Grade", "Vote"};
  table.LevelNames[1] = {"", "f", "m"};
  table.LevelNames[2] = {"", "low", "high"};
  table.LevelNames[3] = {"", "yes", "no"};
  ModelWorkspace ws;
  ws.ResetModels(table);
  ws.FitModel(1, {});
  const auto expected = CopyExpected(ws.ModelsCopy, ws.ModelTable, ws.ModelExpected);
  EXPECT_EQ(expected[5], 30);
  EXPECT_EQ(ExamineStatText(StandardizedResidual, 0, 0, 0, 2), "undef");
  EXPECT_EQ(ExamineStatText(StandardizedResidual, 4, 4, 0, 2), "0.00");
  EXPECT_EQ(ExamineStatText(ExpectedFrequency, -1, 0, 1, 2), "*");
  EXPECT_EQ(ExamineStatText(RawResidual, 5, 3.5, 1, 2), "1.5");

  const Texts lines = ExamineStatsLines(ws.ModelsCopy, expected, {JointFrequency}, "[VG][VS]", "v.qdf", 0, 2);
  const Texts want = {"",      "Model:\t[VG][VS]", "File:\tv.qdf", "", "Sex:f", "", "JNTF\tVote:", "Grade:\tyes\tno",
                      "low\t12\t30", "high\t8\t25", "", "Sex:m", "", "JNTF\tVote:", "Grade:\tyes\tno", "low\t1\t3",
                      "high\t2\t*"};
  EXPECT_EQ(lines, want);

  integer7 levels{0, 1, 1, 1};
  EXPECT_FALSE(PriorSlice(ws.ModelsCopy, levels));
  EXPECT_TRUE(NextSlice(ws.ModelsCopy, levels));
  EXPECT_EQ(levels[1], 2);
  EXPECT_FALSE(NextSlice(ws.ModelsCopy, levels));
  EXPECT_EQ(levels[1], 2);
}

}  // namespace
}  // namespace qora
