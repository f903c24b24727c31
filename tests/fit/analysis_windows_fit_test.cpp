// The two-way and examine-model windows fit the screen with nothing cut off, for a small
// table with a long level name and six-digit counts and for a table too large to show whole,
// at the default font and at 8 and 20 points; also after choosing a wider statistic, and with
// the mosaic page shown.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "models/examine_model.h"
#include "models/model_workspace.h"
#include "tests/fit/window_fit.h"
#include "tests/support/fake_host.h"
#include "tests/support/gui_test.h"
#include "tests/twoway/table_maker.h"
#include "twoway/examine_two_way.h"

namespace qora {
namespace {

enum class Table { Small, Large };
enum class Then { Nothing, ShowExpected, ShowMosaic };

struct FitCase {
  int points;  // 0: the default font
  Table table;
  Then then;
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << (c.points == 0 ? std::string("default") : std::to_string(c.points) + "pt")
      << (c.table == Table::Small ? " small" : " large")
      << (c.then == Then::ShowExpected ? " expected" : c.then == Then::ShowMosaic ? " mosaic" : "");
}

// Three factors; a level name and counts wider than a cell of the design size at large fonts.
TConTableRec SmallTable() {
  return test::MakeTable({{"Region", {"North", "South", "East"}},
                          {"Sex", {"male", "female"}},
                          {"Smoker", {"yes", "no", "sometimes"}}},
                         {10, 1, 4, 2, 5, 3, 20, 4, 120034, 7, 8, 9, 10, 11, 12, 13, 14, 15});
}

// 40 rows by 30 columns on each of four slices: more than any screen shows at once.
TConTableRec LargeTable() {
  std::vector<test::FactorDef> factors{{"Hair", {}}, {"Eye colour", {}}, {"Sex", {}}};
  for (int i = 1; i <= 4; ++i) factors[0].levels.push_back("h" + std::to_string(i));
  for (int i = 1; i <= 40; ++i) factors[1].levels.push_back("eye" + std::to_string(i));
  for (int i = 1; i <= 30; ++i) factors[2].levels.push_back("s" + std::to_string(i));
  std::vector<int32_t> counts;
  for (int k = 0; k < 4 * 40 * 30; ++k) counts.push_back((k * 7919) % 100000);
  return test::MakeTable(factors, counts);
}

class AnalysisWindowFit : public ::testing::TestWithParam<FitCase> {
 protected:
  void SetUp() override {
    if (GetParam().points > 0) font_ = std::make_unique<test::AppFont>(GetParam().points);
    host_.fileName = QStringLiteral("survey.qdf");
    host_.table.ConTable = GetParam().table == Table::Small ? SmallTable() : LargeTable();
  }

  // `expected` is the display choice of the expected frequencies.
  void ShowAndCheck(QWidget* window, QAbstractButton* expected) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    test::ExpectFits(window);
    if (GetParam().then == Then::ShowExpected) {
      expected->click();
    } else if (GetParam().then == Then::ShowMosaic) {
      test::Find<QToolButton>(window, QStringLiteral("ShowMosaic"))->click();
    } else {
      return;
    }
    test::ExpectFits(window);
  }

  std::unique_ptr<test::AppFont> font_;
  test::FakeHost host_;
};

TEST_P(AnalysisWindowFit, TwoWayWindow) {
  TExamineTwoWay window(host_);
  ShowAndCheck(&window, test::Find<QWidget>(&window, QStringLiteral("DisplaySelectedBox"))->findChildren<QRadioButton*>().at(1));
}

TEST_P(AnalysisWindowFit, ExamineModelWindow) {
  ModelWorkspace models;
  models.ResetModels(host_.table.ConTable);
  models.FitModel(1, host_.config);
  TExamineModel window(host_, models);
  window.setWindowTitle(QStringLiteral("Model - [CBA]"));
  ShowAndCheck(&window, test::Find<QRadioButton>(&window, QStringLiteral("DisplaySelected1")));
}

std::vector<FitCase> Cases() {
  std::vector<FitCase> cases;
  for (const int points : {0, 8, 20}) {
    for (const Table table : {Table::Small, Table::Large}) cases.push_back({points, table, Then::Nothing});
  }
  cases.push_back({20, Table::Large, Then::ShowExpected});
  cases.push_back({0, Table::Small, Then::ShowMosaic});
  cases.push_back({8, Table::Large, Then::ShowMosaic});
  cases.push_back({20, Table::Small, Then::ShowMosaic});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Fonts, AnalysisWindowFit, ::testing::ValuesIn(Cases()));

// Every two-way statistics option on adds the box of their lines: the window still fits, at
// 20 points, for a square table (whose quasi-symmetry box shows too) and for the large one.
TEST(TwoWayStatisticsFit, EveryOptionOnAtTwentyPoints) {
  const test::AppFont font(20);
  const TConTableRec square = test::MakeTable(
      {{"Region", {"North", "South"}}, {"Before", {"low", "middle", "high"}}, {"After", {"low", "middle", "high"}}},
      {10, 1, 4, 2, 5, 3, 20, 4, 120034, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  for (const TConTableRec& table : {square, LargeTable()}) {
    test::FakeHost host;
    host.config.AssociationMeasures = true;
    host.config.ResidualPValues = true;
    host.config.StratifiedTests = true;
    host.config.SquareTableTests = true;
    host.config.ExactPValues = true;
    host.table.ConTable = table;
    TExamineTwoWay window(host);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    test::ExpectFits(&window);
  }
}

}  // namespace
}  // namespace qora
