// The define and modify dialogs and the pick list at small and large fonts on a 1024 x 768
// screen: nothing clipped, nothing off the screen, with small and with large tables.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <memory>

#include "tables/define_table.h"
#include "tables/modify_table.h"
#include "tables/pick_item.h"
#include "tests/fit/window_fit.h"
#include "tests/support/fake_host.h"
#include "tests/support/gui_test.h"
#include "tests/tables/test_tables.h"

namespace qora {
namespace {

using test::Find;

// 0 stands for the default font.
class TableDialogsFit : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // The fixture runs this before the test body, so the dialogs built there start out with the
    // font under test. With parameter 0 the pointer stays null and the application font is left
    // alone.
    if (GetParam() > 0) font = std::make_unique<test::AppFont>(GetParam());
  }
  // A failed ASSERT_TRUE returns from this helper alone and not from the test that called it, so
  // the tests make it their last step.
  static void ShowAndCheck(QWidget* window) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    test::ExpectFits(window);
  }

  // Members are destroyed in reverse order, so the old font comes back after the host is gone; the
  // dialogs, being locals of the test body, are gone before both.
  std::unique_ptr<test::AppFont> font;
  test::FakeHost host;
};

TEST_P(TableDialogsFit, DefineDialogWithThreeFactors) {
  TDefineTable dialog(host);
  ShowAndCheck(&dialog);
}

TEST_P(TableDialogsFit, DefineDialogWithSevenFactorsOfManyLevels) {
  TDefineTable dialog(host);
  // The factor count is raised first, so that the seventh factor belongs to the table when its
  // level count is set.
  Find<QSpinBox>(&dialog, QStringLiteral("NFactors1"))->setValue(7);
  Find<QSpinBox>(&dialog, QStringLiteral("NLevels7"))->setValue(100);
  ShowAndCheck(&dialog);
}

TEST_P(TableDialogsFit, DefineDialogAfterLongNamesAreTyped) {
  TDefineTable dialog(host);
  // Here the dialog is shown before it is filled, so the check covers a layout that changes while
  // the window is open.
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  Find<QLineEdit>(&dialog, QStringLiteral("FactorName2"))->setText(QStringLiteral("Year of the survey"));
  // What the grid's editor stores when a typed name is finished.
  Find<QTableWidget>(&dialog, QStringLiteral("LevelNameGrid2"))->item(0, 1)->setText(QStringLiteral("Skilled manual workers"));
  Find<QSpinBox>(&dialog, QStringLiteral("NFactors1"))->setValue(4);
  test::ExpectFits(&dialog);
}

TEST_P(TableDialogsFit, ModifyDialogWithASmallTable) {
  host.table.ConTable = test::CountingTable({{"A", 2}, {"B", 3}});
  TModifyTable dialog(host);
  ShowAndCheck(&dialog);
}

TEST_P(TableDialogsFit, ModifyDialogWithLongNamesAndManyLevels) {
  TConTableRec table = test::CountingTable({{"Social class", 6}, {"Region", 40}, {"C", 2}, {"D", 2}, {"E", 2},
                                            {"F", 2}, {"Year of the survey", 3}});
  // Both indexes count from 1: Region is the second factor and has 40 levels, so [2][40] names its
  // last level.
  table.LevelNames[1][2] = "Skilled manual workers";
  table.LevelNames[2][40] = "North-west and the islands";
  host.table.ConTable = table;
  TModifyTable dialog(host);
  ShowAndCheck(&dialog);
}

TEST_P(TableDialogsFit, PickListWithAFewEntries) {
  TPickItem pick;
  pick.setWindowTitle(QStringLiteral("Move Factor"));
  pick.setHeading(QStringLiteral("Move A"));
  pick.setEntries({QStringLiteral("before C"), QStringLiteral("to end")});
  ShowAndCheck(&pick);
}

TEST_P(TableDialogsFit, PickListWithManyLongEntries) {
  TPickItem pick;
  pick.setWindowTitle(QStringLiteral("Copy Level Names"));
  pick.setHeading(QStringLiteral("Copy Skilled manual workers-Unskilled workers from Social class"));
  QStringList entries;
  for (int i = 1; i <= 60; ++i) entries << QStringLiteral("to factor Year of the survey %1").arg(i);
  pick.setEntries(entries);
  // From 503,259 there remain 521 x 509 pixels to the screen's right and bottom edges, so a larger
  // frame passes only if it is moved or shrunk when shown.
  pick.move(503, 259);
  ShowAndCheck(&pick);
}

INSTANTIATE_TEST_SUITE_P(Fonts, TableDialogsFit, testing::Values(0, 8, 20),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("DefaultFont") : std::to_string(info.param) + "pt";
                         });

}  // namespace
}  // namespace qora
