#include "tables/define_table.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "tests/support/fake_host.h"
#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"

namespace qora {
namespace {

using test::Find;

QString Numbered(const char* stem, int i) { return QString::fromLatin1(stem) + QString::number(i); }

QStringList GridTexts(QTableWidget* grid) {
  QStringList texts;
  for (int c = 0; c < grid->columnCount(); ++c) texts << (grid->item(0, c) ? grid->item(0, c)->text() : QString());
  return texts;
}

class DefineTableTest : public testing::Test {
 protected:
  DefineTableTest() {
    host.table.ConTable.OBS[3] = 42;  // tells the current table from a new one
    host.fileName = QStringLiteral("old.qdf");
  }

  QSpinBox* levels(int i) { return Find<QSpinBox>(&dialog, Numbered("NLevels", i)); }
  QTableWidget* grid(int i) { return Find<QTableWidget>(&dialog, Numbered("LevelNameGrid", i)); }
  QSpinBox* factors() { return Find<QSpinBox>(&dialog, QStringLiteral("NFactors1")); }
  void clickOK() { Find<QPushButton>(&dialog, QStringLiteral("OKButton"))->click(); }
  bool rowShown(int i) { return !Find<QLineEdit>(&dialog, Numbered("FactorName", i))->isHidden(); }

  test::FakeHost host;
  test::ScriptedDialogs boxes;
  TDefineTable dialog{host};
};

TEST_F(DefineTableTest, OpensWithThreeDefaultRows) {
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Define New Table"));
  EXPECT_EQ(factors()->value(), 3);
  EXPECT_TRUE(rowShown(3));
  EXPECT_FALSE(rowShown(4));
  EXPECT_EQ(Find<QLineEdit>(&dialog, QStringLiteral("FactorName5"))->text(), QStringLiteral("E"));
  EXPECT_EQ(GridTexts(grid(2)), (QStringList{QStringLiteral("B1"), QStringLiteral("B2")}));
  EXPECT_EQ(Find<QLabel>(&dialog, QStringLiteral("Label7"))->text(), QStringLiteral("Factor 7"));
  EXPECT_EQ(dialog.height(), 230);
}

TEST_F(DefineTableTest, OKOnTheUntouchedDialogInstallsTheDefaultTable) {
  clickOK();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  const TConTableRec& table = host.table.ConTable;
  EXPECT_EQ(table.NFactors, 3);
  EXPECT_EQ(table.NCells, 8);
  EXPECT_EQ(table.OBS, dynInteger(9, 0));
  EXPECT_EQ(table.LevelNames[3], (dynString{"", "C1", "C2"}));
  EXPECT_TRUE(host.table.DataModified && host.table.TwoWayDataChanged && host.table.ModelsDataChanged);
  EXPECT_EQ(host.fileName, QStringLiteral(""));
  EXPECT_EQ(host.saveOffers, 1);
  EXPECT_EQ(host.redraws, 1);
}

TEST_F(DefineTableTest, MissingNamesAreListedThenOneBoxAndTheDialogStays) {
  Find<QLineEdit>(&dialog, QStringLiteral("FactorName2"))->setText(QStringLiteral("  "));
  grid(3)->item(0, 1)->setText(QString());
  boxes.expectMessage();
  clickOK();
  EXPECT_EQ(host.results, (QStringList{QStringLiteral("Provide factor name, factor #2"),
                                       QStringLiteral("Provide level name, factor #3, level #2")}));
  EXPECT_EQ(boxes.lastText(), QStringLiteral("Errors found (see results); please fix."));
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(host.table.ConTable.OBS[3], 42);
  EXPECT_EQ(host.saveOffers, 0);

  // Closing after a refused OK still asks.
  dialog.open();
  boxes.expectConfirm(ui::Answer::No);
  dialog.close();
  EXPECT_EQ(boxes.lastText(), QStringLiteral("Close OK (ignore any changes)?"));
  EXPECT_TRUE(dialog.isVisible());
  boxes.expectConfirm(ui::Answer::Yes);
  dialog.close();
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(DefineTableTest, CancelledSaveOfferKeepsTheDialogAndTable) {
  host.saveAnswer = false;
  clickOK();
  EXPECT_EQ(host.saveOffers, 1);
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(host.table.ConTable.OBS[3], 42);
  EXPECT_EQ(host.fileName, QStringLiteral("old.qdf"));
}

TEST_F(DefineTableTest, AbortClosesWithoutAQuestion) {
  Find<QLineEdit>(&dialog, QStringLiteral("FactorName1"))->setText(QStringLiteral("typed"));
  dialog.open();
  Find<QPushButton>(&dialog, QStringLiteral("AbortButton"))->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(host.table.ConTable.OBS[3], 42);
}

TEST_F(DefineTableTest, LevelCountUpFillsTheNewNameAndDownDropsIt) {
  levels(3)->stepBy(1);
  EXPECT_EQ(GridTexts(grid(3)), (QStringList{QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")}));
  EXPECT_EQ(grid(3)->width(), 3 * 81 + 3);
  grid(3)->item(0, 0)->setText(QStringLiteral("low"));
  levels(3)->stepBy(1);
  grid(3)->item(0, 3)->setText(QStringLiteral("top"));
  levels(3)->stepBy(-1);
  EXPECT_EQ(GridTexts(grid(3)), (QStringList{QStringLiteral("low"), QStringLiteral("C2"), QStringLiteral("C3")}));
  levels(3)->stepBy(1);
  EXPECT_EQ(grid(3)->columnCount(), 4);
  EXPECT_EQ(GridTexts(grid(3)).last(), QStringLiteral("top")) << "a typed name comes back";

  clickOK();
  EXPECT_EQ(host.table.ConTable.NCells, 16);
  EXPECT_EQ(host.table.ConTable.LevelNames[3], (dynString{"", "low", "C2", "C3", "top"}));
}

TEST_F(DefineTableTest, PageUpNamesEveryLevelItAdds) {
  levels(2)->stepBy(10);  // as PageUp does
  ASSERT_EQ(grid(2)->columnCount(), 12);
  EXPECT_EQ(GridTexts(grid(2)).mid(1, 3), (QStringList{QStringLiteral("B2"), QStringLiteral("B3"), QStringLiteral("B4")}));
  EXPECT_EQ(GridTexts(grid(2)).last(), QStringLiteral("B12"));
  clickOK();
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(host.table.ConTable.NLevels[2], 12);
}

TEST_F(DefineTableTest, FactorCountUpAndDownKeepsRowsAsLeft) {
  levels(3)->stepBy(1);
  levels(3)->stepBy(1);
  grid(3)->item(0, 2)->setText(QStringLiteral("mid"));
  factors()->stepBy(1);
  EXPECT_TRUE(rowShown(4));
  EXPECT_EQ(dialog.height(), 4 * 25 + 155);
  factors()->stepBy(-1);
  EXPECT_FALSE(rowShown(4));
  EXPECT_EQ(levels(3)->value(), 4);
  EXPECT_EQ(GridTexts(grid(3)),
            (QStringList{QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("mid"), QStringLiteral("C4")}));

  factors()->stepBy(-1);
  factors()->stepBy(-1);
  EXPECT_EQ(factors()->value(), 2);
  EXPECT_TRUE(rowShown(2));
  EXPECT_FALSE(rowShown(3));
  for (int i = 0; i < 6; ++i) factors()->stepBy(1);
  EXPECT_EQ(factors()->value(), 7);
  EXPECT_TRUE(rowShown(7));

  factors()->setValue(2);
  clickOK();
  EXPECT_EQ(host.table.ConTable.NFactors, 2);
  EXPECT_EQ(host.table.ConTable.NCells, 4);
}

TEST_F(DefineTableTest, TableBeyondTheCellLimitIsRefusedWithTheLimit) {
  factors()->setValue(7);
  for (int i = 1; i <= 4; ++i) {
    for (int step = 2; step < 100; ++step) levels(i)->stepBy(1);
  }
  ASSERT_EQ(GridTexts(grid(4)).last(), QStringLiteral("D100"));
  boxes.expectMessage();
  clickOK();
  EXPECT_TRUE(boxes.lastText().contains(QStringLiteral("10000000"))) << boxes.lastText().toStdString();
  EXPECT_TRUE(host.results.isEmpty());
  EXPECT_EQ(host.table.ConTable.NFactors, 3);
  EXPECT_EQ(host.table.ConTable.OBS[3], 42);
  EXPECT_NE(dialog.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace qora
