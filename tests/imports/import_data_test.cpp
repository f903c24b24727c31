// File > Import data...: the choose-variables dialog driven through its real widgets, with
// the file dialog and message boxes scripted.

#include "imports/import_data.h"
#include "tests/core/temp_folder.h"
#include "tests/imports/stat_fixture.h"
#include "tests/support/fake_host.h"
#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

namespace qora::test {
namespace {

using testing_support::StatFormat;
using testing_support::StatValue;
using testing_support::TempFolder;

QString Q(const char* text) { return QString::fromUtf8(text); }

class ImportDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // id has a value per case, more than the limit of distinct values a factor may have.
    std::vector<std::vector<StatValue>> rows;
    for (int i = 0; i < 120; ++i) {
      rows.push_back({static_cast<double>(i), static_cast<double>(1 + i % 2), static_cast<double>(1 + i % 3), 2.0});
    }
    testing_support::WriteStatFile(fileName_, StatFormat::Sav,
                                   {{"id", false, {}, {}, "Case number"},
                                    {"sex", false, {{1, "Male"}, {2, "Female"}}, {}, ""},
                                    {"age", false, {{1, "Young"}, {2, "Middle"}, {3, "Old"}}, {}, "Age group"},
                                    {"n", false, {}, {}, ""}},
                                   rows);
    host_.table.ConTable = MakeDefaultTable();
  }

  static void SelectRow(QTableView* grid, int row) {
    grid->selectionModel()->select(grid->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  TempFolder folder_;
  std::string fileName_ = folder_.File("survey.sav");
  FakeHost host_;
};

TEST_F(ImportDataTest, ChosenFactorsInTheirOrderAndTheWeightBecomeTheTable) {
  ScriptedDialogs boxes;
  boxes.expectOpenFile(QString::fromStdString(fileName_));
  WhenModal([](QWidget* modal) {
    ASSERT_EQ(modal->objectName(), Q("ImportData"));
    auto* grid = Find<QTableView>(modal, Q("VariableGrid"));
    auto* ok = Find<QPushButton>(modal, Q("OKButton"));
    auto* add = Find<QPushButton>(modal, Q("AddFactor"));
    auto* factors = Find<QListWidget>(modal, Q("FactorList"));
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(grid->model()->index(0, 5).data().toString(), Q("can't be a factor: more than 100 distinct values"));
    EXPECT_EQ(grid->model()->index(2, 1).data().toString(), Q("Age group"));
    EXPECT_EQ(grid->model()->index(2, 3).data().toString(), Q("3"));
    EXPECT_EQ(grid->model()->index(2, 4).data().toString(), Q("yes"));
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(Find<QLabel>(modal, Q("ImportStatus"))->text(), Q("Choose 2 to 7 factors."));

    SelectRow(grid, 0);  // id: refused
    add->click();
    EXPECT_EQ(factors->count(), 0);
    SelectRow(grid, 1);
    add->click();
    SelectRow(grid, 2);
    add->click();
    EXPECT_TRUE(ok->isEnabled());
    factors->setCurrentRow(1);
    Find<QPushButton>(modal, Q("FactorUp"))->click();  // age first
    auto* weight = Find<QComboBox>(modal, Q("WeightBox"));
    weight->setCurrentIndex(weight->findText(Q("n")));
    ok->click();
  });
  EXPECT_TRUE(ImportDataFile(host_, nullptr));

  const TConTableRec& table = host_.table.ConTable;
  ASSERT_EQ(table.NFactors, 2);
  EXPECT_EQ(table.FactorNames[1], "age");
  EXPECT_EQ(table.FactorNames[2], "sex");
  EXPECT_EQ(table.LevelNames[1], (dynString{"", "Young", "Middle", "Old"}));
  EXPECT_EQ(table.OBS, (dynInteger{0, 40, 40, 40, 40, 40, 40}));
  EXPECT_EQ(host_.saveOffers, 1);
  EXPECT_EQ(host_.redraws, 1);
  EXPECT_TRUE(host_.table.DataModified && host_.table.TwoWayDataChanged && host_.table.ModelsDataChanged);
  EXPECT_TRUE(host_.fileName.isEmpty());
  EXPECT_TRUE(host_.results.contains(Q("Total count:\t240")));
}

TEST_F(ImportDataTest, CancelKeepsTheTableAndAsksNothing) {
  host_.fileName = Q("kept.qdf");
  ScriptedDialogs boxes;
  boxes.expectOpenFile(QString::fromStdString(fileName_));
  WhenModal([](QWidget* modal) { Find<QPushButton>(modal, Q("CancelButton"))->click(); });
  EXPECT_FALSE(ImportDataFile(host_, nullptr));
  EXPECT_EQ(host_.table.ConTable.OBS, MakeDefaultTable().OBS);
  EXPECT_EQ(host_.saveOffers, 0);
  EXPECT_EQ(host_.fileName, Q("kept.qdf"));
}

TEST_F(ImportDataTest, AnUnreadableFileIsRefusedBeforeAnyChoice) {
  testing_support::WriteBytes(folder_.File("broken.sav"), "$FL2 not really a data file");
  ScriptedDialogs boxes;
  boxes.expectOpenFile(QString::fromStdString(folder_.File("broken.sav")));
  boxes.expectMessage();
  EXPECT_FALSE(ImportDataFile(host_, nullptr));
  EXPECT_TRUE(boxes.lastText().startsWith(Q("Errors found, file not imported.\nbroken.sav: the file is ")))
      << boxes.lastText().toStdString();
  EXPECT_TRUE(boxes.lastText().contains(Q(". (The reader reports: "))) << boxes.lastText().toStdString();
  EXPECT_EQ(host_.table.ConTable.OBS, MakeDefaultTable().OBS);
  EXPECT_EQ(host_.results.last(), Q("***Errors found, file not imported."));
}

}  // namespace
}  // namespace qora::test
