#include <gtest/gtest.h>

#include "models/model_terms.h"
#include "models/model_workspace.h"
#include "tests/models/model_test_tables.h"

namespace qora {
namespace {

using test::MakeTable;

TEST(ModelTermsTest, TermListsRunFromTheSaturatedTermToSingleFactorsInReversedIdentifiers) {
  TConTableRec model;
  BuildModelTable(MakeTable({2, 2}, {1, 2, 3, 4}), model);
  int nTerms = 0;
  dynString letters, digits;
  BuildTermList(model, nTerms, letters, digits);
  EXPECT_EQ(nTerms, 3);
  EXPECT_EQ(letters, (dynString{"", "BA", "B", "A", "0"}));
  EXPECT_EQ(digits, (dynString{"", "12", "1", "2", "0"}));

  BuildModelTable(MakeTable({2, 2, 2}, {}), model);
  BuildTermList(model, nTerms, letters, digits);
  EXPECT_EQ(nTerms, 7);
  EXPECT_EQ(letters, (dynString{"", "CBA", "CB", "CA", "BA", "C", "B", "A", "0"}));
  EXPECT_EQ(digits, (dynString{"", "123", "12", "13", "23", "1", "2", "3", "0"}));

  BuildModelTable(MakeTable({2, 2, 2, 2, 2, 2, 2}, {}), model);
  BuildTermList(model, nTerms, letters, digits);
  EXPECT_EQ(nTerms, 127);
  EXPECT_EQ(letters[1], "GFEDCBA");
  EXPECT_EQ(letters[127], "A");
  EXPECT_EQ(letters[128], "0");
  EXPECT_EQ(digits[8], "234567");  // the last six-factor term
}

TEST(ModelTermsTest, LevelLastTermIsTheRunningSumOfBinomials) {
  const int expected[7][7] = {{1, 3, 7, 15, 31, 63, 127}, {0, 1, 4, 11, 26, 57, 120}, {0, 0, 1, 5, 16, 42, 99},
                              {0, 0, 0, 1, 6, 22, 64},    {0, 0, 0, 0, 1, 7, 29},      {0, 0, 0, 0, 0, 1, 8},
                              {0, 0, 0, 0, 0, 0, 1}};
  for (int s = 1; s <= 7; ++s) {
    for (int n = s; n <= 7; ++n) EXPECT_EQ(LevelLastTerm(s, n), expected[s - 1][n - 1]) << s << "," << n;
  }
}

TEST(ModelTermsTest, ModelTableReversesFactorsAndMovesCountsToReversedTuples) {
  // A has 2 levels, B 3; counts numbered by cell with A fastest.
  const TConTableRec copy = MakeTable({2, 3}, {1, 2, 3, 4, 5, 6});
  TConTableRec model;
  BuildModelTable(copy, model);
  EXPECT_EQ(model.FactorIDs[1], "B");
  EXPECT_EQ(model.NLevels[1], 3);
  EXPECT_EQ(model.LevelNames[2][2], "A2");
  // Model cell (b, a) with b fastest holds the copy's (a, b).
  EXPECT_EQ(model.OBS, (dynInteger{0, 1, 3, 5, 2, 4, 6}));
}

TEST(ModelTermsTest, BracketNotation) {
  EXPECT_EQ(BracketNotation("CB CA "), "[CB][CA]");
  EXPECT_EQ(BracketNotation("CB A "), "[CB][A]");
  EXPECT_EQ(BracketNotation("CBA"), "[CBA]");
  EXPECT_EQ(BracketNotation("0"), "[0]");
}

class NormaliseTest : public ::testing::Test {
 protected:
  void SetUp() override { ws.ResetModels(MakeTable({2, 2, 2}, {})); }
  // Terms by letters into the scratch slot, normalised, then its text.
  std::string Normalised(const std::vector<std::string>& present) {
    ws.SetTermsFromSelection(-1, present);
    ws.NormaliseModel(-1);
    return ws.ModelText(0);
  }
  int Term(const std::string& letters) const {
    for (int t = 1; t <= ws.NTerms; ++t) {
      if (ws.TermLetters[static_cast<size_t>(t)] == letters) return t;
    }
    return 0;
  }
  ModelWorkspace ws;
};

TEST_F(NormaliseTest, SubTermsBecomeImpliedAndMaximalTermsGenerating) {
  EXPECT_EQ(Normalised({"CB", "C"}), "CB ");
  EXPECT_EQ(ws.Status(0, Term("CB")), Generating);
  EXPECT_EQ(ws.Status(0, Term("C")), Implied);

  EXPECT_EQ(Normalised({"CB", "A"}), "CB A ");
  EXPECT_EQ(ws.Status(0, Term("C")), Implied);
  EXPECT_EQ(ws.Status(0, Term("B")), Implied);
  EXPECT_EQ(ws.Status(0, Term("CA")), Absent);

  EXPECT_EQ(Normalised({}), "");
  for (int t = 1; t <= ws.NTerms; ++t) EXPECT_EQ(ws.Status(0, t), Absent);
  ws.ShowModelText(0);
  EXPECT_EQ(ws.BaseModelText, "0");
}

TEST_F(NormaliseTest, ResetHoldsTheSaturatedModelAndTheBaseModelZero) {
  EXPECT_EQ(ws.Cell(1, ColModel), "CBA");
  EXPECT_EQ(ws.Cell(1, ColDelete), "--");
  EXPECT_TRUE(ws.ModelStale[1]);
  EXPECT_EQ(ws.Status(2, 1), Generating);
  for (int t = 2; t <= 7; ++t) EXPECT_EQ(ws.Status(2, t), Implied);
  EXPECT_EQ(ws.Status(1, 8), Generating);
  EXPECT_TRUE(ws.IsEmptyModel(0));
  EXPECT_EQ(ws.RowCount(), 9);
  EXPECT_EQ(ws.Cell(8, ColLabel), "8.");
  EXPECT_EQ(ws.Cell(0, ColG2), "G\u00B2");
}

}  // namespace
}  // namespace qora
