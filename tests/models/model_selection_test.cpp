#include "models/model_selection.h"

#include <gtest/gtest.h>

#include <string>

#include "core/stat_text.h"
#include "models/parallel_fits.h"
#include "tests/models/model_test_tables.h"

namespace qora {
namespace {

using test::MakeTable;
using Texts = std::vector<std::string>;

// Training (food, affection) x Dance (yes, no) x Animal (cat, dog), Training fastest: the
// published example of these three tables. Model factors run backwards: A(nimal), D, T.
TConTableRec DanceTable() { return MakeTable({2, 2, 2}, {28, 48, 10, 114, 20, 29, 14, 7}, "TDA"); }

ModelWorkspace Workspace(const TConTableRec& table) {
  ModelWorkspace ws;
  ws.ResetModels(table);
  return ws;
}

TQoraSettings Tight() {
  TQoraSettings settings;
  settings.Converge = 1e-7;
  settings.MaxIterations = 1000;
  settings.DigitsG2 = 3;
  return settings;
}

// Published: K >= 1: G² 200.163 on 7 df, K >= 2: 72.267 on 4, K = 3: 20.305 on 1. X² and the
// differences were computed independently (a plain IPF in another language).
TEST(ModelSelectionTest, KWayEffectsOfThePublishedTable) {
  const ModelWorkspace ws = Workspace(DanceTable());
  const TQoraSettings settings = Tight();
  const auto tests = TestKWayEffects(ws, FitOneAfterAnother(ws, settings));
  ASSERT_TRUE(tests);
  const struct {
    int df;
    double g2, x2;
  } higher[] = {{7, 200.163, 253.556}, {4, 72.267, 67.174}, {1, 20.305, 20.777}},
    exactly[] = {{3, 127.896, 186.382}, {3, 51.962, 46.396}, {1, 20.305, 20.777}};
  ASSERT_EQ(tests->AndHigher.size(), 3u);
  for (size_t K = 0; K < 3; ++K) {
    EXPECT_EQ(tests->AndHigher[K].Df, higher[K].df) << K;
    EXPECT_NEAR(tests->AndHigher[K].G2, higher[K].g2, 5e-4) << K;
    EXPECT_NEAR(tests->AndHigher[K].X2, higher[K].x2, 5e-4) << K;
    EXPECT_EQ(tests->Exactly[K].Df, exactly[K].df) << K;
    EXPECT_NEAR(tests->Exactly[K].G2, exactly[K].g2, 1e-3) << K;
    EXPECT_NEAR(tests->Exactly[K].X2, exactly[K].x2, 1e-3) << K;
  }
  EXPECT_EQ(tests->AndHigher[0].Passes, 0) << "the model 0 has its fit at once";

  const Texts lines = KWayLines(*tests, "dance.qdf", settings);
  EXPECT_EQ(lines, (Texts{"", "K-way and higher-order effects are zero - dance.qdf",
                          "K\tdf\tG\u00B2\t~p\tX\u00B2\t~p\tIterations",
                          "1\t7\t200.163\t<.01\t253.556\t<.01\t0",
                          "2\t4\t72.267\t<.01\t67.174\t<.01\t2",
                          "3\t1\t20.305\t<.01\t20.777\t<.01\t" + std::to_string(tests->AndHigher[2].Passes), "",
                          "K-way effects are zero - dance.qdf", "K\tdf\t^G\u00B2\t~p\t^X\u00B2\t~p",
                          "1\t3\t127.896\t<.01\t186.382\t<.01", "2\t3\t51.962\t<.01\t46.396\t<.01",
                          "3\t1\t20.305\t<.01\t20.777\t<.01"}));
}

// Published: the two-way effects 8.611 (Training x Dance), 13.760 (Training x Animal), 13.748
// (Dance x Animal), 1 df each; the main effects computed independently.
TEST(ModelSelectionTest, PartialAssociationsOfThePublishedTable) {
  const ModelWorkspace ws = Workspace(DanceTable());
  const TQoraSettings settings = Tight();
  const auto lines = PartialAssociations(ws, FitOneAfterAnother(ws, settings));
  ASSERT_TRUE(lines);
  const struct {
    const char* effect;
    double g2;
  } want[] = {{"AD", 13.748}, {"AT", 13.760}, {"DT", 8.611}, {"A", 65.268}, {"D", 1.483}, {"T", 61.145}};
  ASSERT_EQ(lines->size(), 6u);
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ((*lines)[k].Name, want[k].effect);
    EXPECT_EQ((*lines)[k].Df, 1) << want[k].effect;
    EXPECT_NEAR((*lines)[k].G2, want[k].g2, 5e-4) << want[k].effect;
  }
  const Texts text = PartialAssociationLines(*lines, "dance.qdf", settings);
  EXPECT_EQ(text[1], "Partial associations - dance.qdf");
  EXPECT_EQ(text[2], "Effect\tdf\tPartial G\u00B2\t~p\tIterations");
  EXPECT_EQ(text[5], "DT\t1\t8.611\t<.01\t" + std::to_string((*lines)[2].Passes));
  EXPECT_EQ(text[7], "D\t1\t1.483\t" + PValueOf((*lines)[4].G2, 1, settings.DigitsAdj) + "\t" + std::to_string((*lines)[4].Passes));
}

// The three-way effect of the published table is needed (^G² 20.305 on 1 df): elimination from
// the saturated model stops at once, by every criterion.
TEST(ModelSelectionTest, EliminationKeepsTheNeededThreeWayEffect) {
  const ModelWorkspace ws = Workspace(DanceTable());
  const TQoraSettings settings = Tight();
  for (const EliminationRule rule : {EliminationRule::PValue, EliminationRule::AIC, EliminationRule::BIC}) {
    const Elimination result = EliminateBackward(ws, SaturatedModel(ws), {rule, 0.05}, FitOneAfterAnother(ws, settings));
    ASSERT_EQ(result.Steps.size(), 1u);
    EXPECT_EQ(result.Steps[0].Removed, -1);
    EXPECT_NEAR(result.Steps[0].Candidates[0].DeltaG2, 20.305, 5e-4);
    EXPECT_EQ(ModelBrackets(ws, result.Final), "[ADT]");
    EXPECT_EQ(result.Fits, 2);
  }
  const Elimination result = EliminateBackward(ws, SaturatedModel(ws), {}, FitOneAfterAnother(ws, settings));
  const Texts lines = EliminationLines(ws, result, {}, "dance.qdf", settings);
  EXPECT_EQ(lines, (Texts{"", "Backward elimination - dance.qdf", "Criterion:\tremove while the largest ~p of ^G\u00B2 is above .050",
                          "Step\tModel\tEffect\t^G\u00B2\t^df\t~p\tIterations\tRemoved",
                          "1\t[ADT]\tADT\t20.305\t1\t<.01\t" + std::to_string(result.Steps[0].Candidates[0].Stats.Passes) + "\t",
                          "Final model:\t[ADT]"}));
}

// Counts that are products of one weight per level of each factor (times a joint weight of two
// factors where a case keeps an association) fit every model that holds the product exactly:
// removing any other effect changes G² by 0 up to rounding, equal removals go to the first
// term, and removing a main effect of unequal weights costs far more than any criterion allows.
std::vector<int32_t> Product(const std::vector<std::vector<int>>& weights, int times) {
  std::vector<int32_t> counts{times};
  for (const auto& factor : weights) {
    std::vector<int32_t> next;
    for (const int w : factor) {
      for (const int32_t c : counts) next.push_back(c * w);
    }
    counts = next;
  }
  return counts;
}

struct EliminationCase {
  const char* name;
  std::vector<int> levels;
  std::vector<int32_t> counts;
  EliminationRule rule;
  Texts removed;
  std::string final;
};

class EliminationCases : public ::testing::TestWithParam<EliminationCase> {};

TEST_P(EliminationCases, RemovesWhatTheCountsDoNotNeed) {
  const EliminationCase& c = GetParam();
  const ModelWorkspace ws = Workspace(MakeTable(c.levels, c.counts));
  const Elimination result = EliminateBackward(ws, SaturatedModel(ws), {c.rule, 0.05}, FitOneAfterAnother(ws, Tight()));
  Texts removed;
  for (const EliminationStep& step : result.Steps) {
    if (step.Removed >= 0) removed.push_back(ws.TermLetters[static_cast<size_t>(step.Candidates[static_cast<size_t>(step.Removed)].Term)]);
  }
  EXPECT_EQ(removed, c.removed);
  EXPECT_EQ(ModelBrackets(ws, result.Final), c.final);
  EXPECT_EQ(result.Steps.back().Removed, -1) << "it ends on a step that removes nothing";
}

const Texts FourFactorOrder = {"DCBA", "DCB", "DCA", "DBA", "CBA", "DC", "DB", "DA", "CB", "CA", "BA"};
std::vector<int32_t> StructuralZeroProduct() {
  std::vector<int32_t> counts = Product({{2, 5}, {1, 3}, {3, 4}}, 2);
  counts[7] = -1;
  return counts;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, EliminationCases,
    ::testing::Values(
        EliminationCase{"FourFactorsByP", {2, 2, 2, 2}, Product({{1, 2}, {1, 3}, {1, 4}, {2, 5}}, 2), EliminationRule::PValue,
                        FourFactorOrder, "[D][C][B][A]"},
        EliminationCase{"FourFactorsByAIC", {2, 2, 2, 2}, Product({{1, 2}, {1, 3}, {1, 4}, {2, 5}}, 2), EliminationRule::AIC,
                        FourFactorOrder, "[D][C][B][A]"},
        EliminationCase{"FourFactorsByBIC", {2, 2, 2, 2}, Product({{1, 2}, {1, 3}, {1, 4}, {2, 5}}, 2), EliminationRule::BIC,
                        FourFactorOrder, "[D][C][B][A]"},
        // [BA][C] holds the counts: A and B associated (20 on the diagonal, 5 off it), C apart.
        EliminationCase{"ThreeFactorsKeepAnAssociation", {2, 2, 2}, {20, 5, 5, 20, 60, 15, 15, 60}, EliminationRule::PValue,
                        {"CBA", "CB", "CA"}, "[BA][C]"},
        // A structural zero: the product still holds the other cells (quasi-independence).
        EliminationCase{"ThreeFactorsWithAStructuralZero", {2, 2, 2}, StructuralZeroProduct(), EliminationRule::PValue,
                        {"CBA", "CB", "CA", "BA"}, "[C][B][A]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Fitting the models of a step side by side gives the tables of one fit after the other, to the
// last digit written, also with the df by rank.
TEST(ModelSelectionTest, SideBySideGivesWhatOneAfterTheOtherGives) {
  const TConTableRec table = MakeTable({3, 2, 3, 2}, {5, 0, 7, 3, 9, 2, 4, 6, 1, 8, 3, 5, 2, 7, 0, 4, 6, 3,
                                                      9, 1, 5, 2, 8, 4, 3, 6, 2, 7, 0, 5, 1, 4, 6, 3, 2, 8});
  const ModelWorkspace ws = Workspace(table);
  for (const bool exact : {false, true}) {
    TQoraSettings settings;
    settings.ExactDf = exact;
    settings.DigitsG2 = 5;
    const ModelListFitter sequential = FitOneAfterAnother(ws, settings);
    const ModelListFitter parallel = FitSideBySide(ws, settings, 2);
    EXPECT_EQ(KWayLines(*TestKWayEffects(ws, parallel), "t", settings), KWayLines(*TestKWayEffects(ws, sequential), "t", settings));
    EXPECT_EQ(PartialAssociationLines(*PartialAssociations(ws, parallel), "t", settings),
              PartialAssociationLines(*PartialAssociations(ws, sequential), "t", settings));
    for (const EliminationRule rule : {EliminationRule::PValue, EliminationRule::BIC}) {
      const Elimination one = EliminateBackward(ws, SaturatedModel(ws), {rule, 0.05}, sequential);
      const Elimination two = EliminateBackward(ws, SaturatedModel(ws), {rule, 0.05}, parallel);
      EXPECT_GT(one.Steps.size(), 2u);
      EXPECT_EQ(EliminationLines(ws, two, {rule, 0.05}, "t", settings), EliminationLines(ws, one, {rule, 0.05}, "t", settings));
    }
  }
}

// A fitter the user stopped: the steps done stay, and the model reached is the final one.
TEST(ModelSelectionTest, StoppedEliminationKeepsTheStepsDone) {
  const ModelWorkspace ws = Workspace(MakeTable({2, 2, 2, 2}, Product({{1, 2}, {1, 3}, {1, 4}, {2, 5}}, 2)));
  const ModelListFitter all = FitOneAfterAnother(ws, Tight());
  int calls = 0;
  const ModelListFitter stopsAtTheFourth = [&](const std::vector<TermSlot>& list) -> std::optional<std::vector<RowStats>> {
    if (++calls == 4) return std::nullopt;
    return all(list);
  };
  const Elimination result = EliminateBackward(ws, SaturatedModel(ws), {}, stopsAtTheFourth);
  EXPECT_TRUE(result.Stopped);
  ASSERT_EQ(result.Steps.size(), 2u);
  EXPECT_EQ(ModelBrackets(ws, result.Final), "[DCA][DBA][CBA]");
  const Texts lines = EliminationLines(ws, result, {}, "t", Tight());
  EXPECT_EQ(lines[lines.size() - 2], "Stopped after step 2.");
  EXPECT_EQ(lines.back(), "Final model:\t[DCA][DBA][CBA]");
}

}  // namespace
}  // namespace qora
