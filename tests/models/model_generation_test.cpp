#include <gtest/gtest.h>

#include "models/model_workspace.h"
#include "tests/models/model_test_tables.h"

namespace qora {
namespace {

using test::DeleteTexts;
using test::MakeTable;
using test::ModelTexts;
using Texts = std::vector<std::string>;

class GenerationTest : public ::testing::Test {
 protected:
  void SetUp() override { ws.ResetModels(MakeTable({2, 2, 2}, {})); }
  ModelWorkspace ws;
};

TEST_F(GenerationTest, AllLevelsDeletesTheFirstTermDownToTheBaseModel) {
  ws.MakeModels(MakeMode::AllLevels, 1);
  EXPECT_EQ(ModelTexts(ws, 2, 8), (Texts{"CB CA BA ", "CA BA ", "BA C ", "C B A ", "B A ", "A ", "0"}));
  EXPECT_EQ(DeleteTexts(ws, 2, 8), (Texts{"CBA ", "CB ", "CA ", "BA ", "C ", "B ", "A "}));
  for (int r = 2; r <= 8; ++r) {
    EXPECT_TRUE(ws.ModelStale[static_cast<size_t>(r)]);
    EXPECT_TRUE(ws.Cell(r, ColG2).empty());
  }
}

TEST_F(GenerationTest, NextLevelStopsAfterTheLevelsLastTermAndGoesOnFromThere) {
  ws.MakeModels(MakeMode::NextLevel, 1);
  EXPECT_EQ(ModelTexts(ws, 2, 6), (Texts{"CB CA BA ", "CA BA ", "BA C ", "C B A ", ""}));
  ws.MakeModels(MakeMode::NextLevel, 5);
  EXPECT_EQ(ModelTexts(ws, 6, 8), (Texts{"B A ", "A ", "0"}));
}

TEST_F(GenerationTest, GenerationStopsAtTheBaseModel) {
  ws.ApplyTermSelection(SelectionKind::BaseModel, 0, {"C", "B", "A"});
  EXPECT_EQ(ws.BaseModelText, "C B A ");
  ws.MakeModels(MakeMode::AllLevels, 1);
  EXPECT_EQ(ModelTexts(ws, 2, 6), (Texts{"CB CA BA ", "CA BA ", "BA C ", "C B A ", ""}));
}

TEST_F(GenerationTest, NextLevelFromALowerModelUsesTheLevelOfItsFirstDeletion) {
  ws.ApplyTermSelection(SelectionKind::NewModel, 2, {"CB", "A"});
  EXPECT_EQ(ws.Cell(2, ColModel), "CB A ");
  ws.MakeModels(MakeMode::NextLevel, 2);
  EXPECT_EQ(ModelTexts(ws, 3, 7), (Texts{"C B A ", "B A ", "A ", "0", ""}));
}

TEST_F(GenerationTest, ABaseModelNeverMetRepeatsTheEmptyModelToTheLastRow) {
  TConTableRec table = MakeTable({2, 2, 2}, {});
  ws.ResetModels(table);
  ws.ApplyTermSelection(SelectionKind::BaseModel, 0, {"CB"});
  ws.ApplyTermSelection(SelectionKind::NewModel, 2, {"CA"});
  ws.MakeModels(MakeMode::AllLevels, 2);
  EXPECT_EQ(ModelTexts(ws, 3, 8), (Texts{"C A ", "A ", "0", "0", "0", "0"}));
  EXPECT_EQ(DeleteTexts(ws, 3, 8), (Texts{"CA ", "C ", "A ", "", "", ""}));
}

TEST_F(GenerationTest, NothingFromAnEmptyRowOrTheLastRow) {
  ws.MakeModels(MakeMode::AllLevels, 3);
  EXPECT_EQ(ModelTexts(ws, 2, 8), Texts(7));
  ws.ApplyTermSelection(SelectionKind::NewModel, 2, {"CB"});
  ws.MakeModels(MakeMode::AllLevels, 8);
  EXPECT_EQ(ws.Cell(8, ColModel), "");
}

TEST_F(GenerationTest, TermSelectionListsAndNewModels) {
  EXPECT_EQ(ws.SelectionItems(SelectionKind::BaseModel, 0), (Texts{"0", "A", "B", "C", "BA", "CA", "CB", "CBA"}));
  EXPECT_EQ(ws.SelectionItems(SelectionKind::NewModel, 2), (Texts{"CBA", "CB", "CA", "BA", "C", "B", "A", "0"}));
  EXPECT_TRUE(ws.IsFirstBlankModelRow(2));
  EXPECT_FALSE(ws.IsFirstBlankModelRow(3));

  ws.ApplyTermSelection(SelectionKind::NewModel, 2, {"CB", "C"});
  EXPECT_EQ(ws.Cell(2, ColModel), "CB ");
  EXPECT_EQ(ws.Cell(2, ColDelete), "CBA ");  // nested in the saturated model

  ws.ApplyTermSelection(SelectionKind::NewModel, 3, {"0"});
  EXPECT_EQ(ws.Cell(3, ColModel), "0");
  EXPECT_EQ(ws.Cell(3, ColDelete), "CB ");

  ws.ApplyTermSelection(SelectionKind::NewModel, 4, {"BA"});
  EXPECT_EQ(ws.Cell(4, ColDelete), "--") << "not contained in the model above";
  ws.ApplyTermSelection(SelectionKind::NewModel, 5, {"BA"});
  EXPECT_EQ(ws.Cell(5, ColDelete), "--") << "identical to the model above";
}

TEST_F(GenerationTest, DeletionKeepsSubTermsAndUpdatesTheRowBelow) {
  ws.MakeModels(MakeMode::AllLevels, 1);
  EXPECT_EQ(ws.SelectionItems(SelectionKind::Deletion, 3), (Texts{"CB", "CA", "BA"}));
  ws.ApplyTermSelection(SelectionKind::Deletion, 3, {"CA", "BA"});
  EXPECT_EQ(ws.Cell(3, ColModel), "CB A ");
  EXPECT_EQ(ws.Cell(3, ColDelete), "CA BA ");
  // Row 4 ([BA][C]) is no longer nested in row 3.
  EXPECT_EQ(ws.Cell(4, ColDelete), "--");
}

TEST_F(GenerationTest, ClearingKeepsTheSaturatedRow) {
  ws.MakeModels(MakeMode::AllLevels, 1);
  ws.ClearModelRows(2, 4);
  EXPECT_EQ(ws.Cell(1, ColModel), "CBA");
  EXPECT_EQ(ModelTexts(ws, 2, 5), (Texts{"", "", "", "C B A "}));
  EXPECT_FALSE(ws.ModelStale[3]);
  EXPECT_TRUE(ws.IsEmptyModel(3));
}

}  // namespace
}  // namespace qora
