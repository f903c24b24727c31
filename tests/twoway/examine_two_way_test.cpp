#include "twoway/examine_two_way.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include <memory>

#include "core/stat_text.h"
#include "tests/support/fake_host.h"
#include "tests/support/grid_access.h"
#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/twoway/table_maker.h"

namespace qora {
namespace {

using test::Find;
using test::MakeTable;
using test::MakeTwoWay;

const QString RoleError = QStringLiteral("Check one, and only one, row and column factor.");

// A x B x C with 2, 2 and 3 levels; cell k holds k.
TConTableRec CountingTable() {
  std::vector<int32_t> counts;
  for (int32_t k = 1; k <= 12; ++k) counts.push_back(k);
  return MakeTable({{"A", {"a1", "a2"}}, {"B", {"b1", "b2"}}, {"C", {"c1", "c2", "c3"}}}, counts);
}

TConTableRec Survey() {
  return MakeTable({{"Region", {"North", "South"}}, {"Sex", {"male", "female"}}, {"Smoker", {"yes", "no"}}},
                   {10, 1, 4, 2, 5, 3, 20, 4});
}

class ExamineTwoWayTest : public ::testing::Test {
 protected:
  void Open(const TConTableRec& table) {
    host.table.ConTable = table;
    host.table.TwoWayDataChanged = true;
    window = std::make_unique<TExamineTwoWay>(host);
    window->show();
  }

  QRadioButton* RoleButton(int factor, FactorRole role) {
    auto* group = Find<QGroupBox>(window.get(), QStringLiteral("RadioGroup%1").arg(factor));
    return group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly).at(static_cast<int>(role));
  }
  QRadioButton* Toggle(int index) {
    return Find<QGroupBox>(window.get(), QStringLiteral("ChangeRCPL"))
        ->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)
        .at(index);
  }
  QRadioButton* YesChange() { return Toggle(0); }
  QRadioButton* OkContinue() { return Toggle(1); }
  QTableView* Grid(const char* name) { return Find<QTableView>(window.get(), QString::fromLatin1(name)); }
  QString Cell(int r, int c) { return test::GridText(Grid("TableGrid"), r, c); }
  QString Label(const char* name) { return Find<QLabel>(window.get(), QString::fromLatin1(name))->text(); }
  QComboBox* Combo(int k) { return Find<QComboBox>(window.get(), QStringLiteral("ComboBox%1").arg(k)); }
  void Click(const char* name) { Find<QAbstractButton>(window.get(), QString::fromLatin1(name))->click(); }
  void Trigger(const char* action) { window->findChild<QAction*>(QString::fromLatin1(action))->trigger(); }
  // The user comes back to the window from another one.
  void Activate() {
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(window.get(), &deactivate);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window.get(), &activate);
  }
  void PressCell(int r, int c, Qt::MouseButton button = Qt::LeftButton) {
    QTableView* grid = Grid("TableGrid");
    QTest::mousePress(grid->viewport(), button, {}, test::CellRect(grid, r, c).center());
    QTest::mouseRelease(grid->viewport(), button, {}, test::CellRect(grid, r, c).center());
  }
  std::vector<QString> Row(int r) {
    std::vector<QString> row;
    for (int c = 1; c < test::Cols(Grid("TableGrid")); ++c) row.push_back(Cell(r, c));
    return row;
  }

  test::FakeHost host;
  std::unique_ptr<TExamineTwoWay> window;
};

TEST_F(ExamineTwoWayTest, OpensWithDefaultRolesOnTheFirstListedLevel) {
  host.fileName = QStringLiteral("data/counting.qdf");
  Open(CountingTable());
  EXPECT_FALSE(host.table.TwoWayDataChanged);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Stats for pooled 2-way tables - counting.qdf"));
  // At (60, 130) it would run off this 800-pixel-wide screen: moved left just enough.
  const QRect screen = window->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(window->frameGeometry())) << window->frameGeometry().x() << "," << window->frameGeometry().y();
  EXPECT_EQ(window->pos().y(), 130);
  EXPECT_EQ(window->frameGeometry().right(), screen.right());
  EXPECT_TRUE(RoleButton(1, FactorRole::List)->isChecked());
  EXPECT_TRUE(RoleButton(2, FactorRole::Row)->isChecked());
  EXPECT_TRUE(RoleButton(3, FactorRole::Col)->isChecked());
  EXPECT_EQ(Find<QGroupBox>(window.get(), QStringLiteral("RadioGroup1"))->title(), QStringLiteral("A"));
  EXPECT_TRUE(Find<QGroupBox>(window.get(), QStringLiteral("RadioGroup4"))->isHidden());
  EXPECT_TRUE(Combo(4)->isHidden());
  EXPECT_TRUE(OkContinue()->isChecked());
  EXPECT_FALSE(Find<QGroupBox>(window.get(), QStringLiteral("RadioGroup1"))->isEnabled());
  EXPECT_TRUE(Combo(1)->isEnabled());
  EXPECT_FALSE(Combo(2)->isEnabled());
  EXPECT_EQ(Combo(1)->currentText(), QStringLiteral("a1"));
  EXPECT_TRUE(Find<QPushButton>(window.get(), QStringLiteral("JumpNext"))->isEnabled());
  EXPECT_FALSE(Find<QPushButton>(window.get(), QStringLiteral("ButtonOK"))->isEnabled());

  // B x C with A at a1: cells 1, 3, 5, ... .
  EXPECT_EQ(Cell(0, 1), QStringLiteral("c1"));
  EXPECT_EQ(Cell(2, 0), QStringLiteral("b2"));
  EXPECT_EQ(Row(1), (std::vector<QString>{QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("9")}));
  EXPECT_EQ(Row(2), (std::vector<QString>{QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("11")}));
  EXPECT_EQ(test::GridText(Grid("RowTotalsGrid"), 0, 0), QStringLiteral("Totals"));
  EXPECT_EQ(test::GridText(Grid("RowTotalsGrid"), 2, 0), QStringLiteral("21"));
  EXPECT_EQ(test::GridText(Grid("ColTotalsGrid"), 0, 3), QStringLiteral("20"));
  EXPECT_EQ(Label("TableTotalPanel"), QStringLiteral("36"));
  EXPECT_EQ(Label("LabelFactor1"), QStringLiteral("| C"));
  EXPECT_EQ(Label("LabelFactor2"), QStringLiteral("B"));
  EXPECT_TRUE(Label("LabelXSquare").startsWith(QStringLiteral("X\u00B2(2, N = 36) = ")));
  EXPECT_TRUE(Label("LabelGsquare").startsWith(QStringLiteral("G\u00B2(2, N = 36) = ")));
  EXPECT_TRUE(Find<QCheckBox>(window.get(), QStringLiteral("CBOddsRatio"))->isHidden());
  EXPECT_TRUE(Find<QLabel>(window.get(), QStringLiteral("LabelYulesQ"))->isHidden());
  EXPECT_EQ(window->width(), 81 * 3 + 528);

  // The display choice: expected counts with DigitsRaw decimals.
  host.config.DigitsRaw = 2;
  Find<QGroupBox>(window.get(), QStringLiteral("DisplaySelectedBox"))
      ->findChildren<QRadioButton*>()
      .at(1)
      ->click();
  EXPECT_EQ(Cell(1, 1), QString::fromStdString(FixedText(15.0 * 4 / 36, 2)));
  EXPECT_TRUE(host.results.isEmpty());
}

TEST_F(ExamineTwoWayTest, RolesWithoutOneRowAndOneColAreRefused) {
  Open(CountingTable());
  test::ScriptedDialogs dialogs;
  YesChange()->click();
  EXPECT_TRUE(Find<QGroupBox>(window.get(), QStringLiteral("RadioGroup1"))->isEnabled());
  EXPECT_FALSE(Combo(1)->isEnabled());
  EXPECT_FALSE(Find<QPushButton>(window.get(), QStringLiteral("JumpNext"))->isEnabled());

  RoleButton(3, FactorRole::Row)->click();
  dialogs.expectMessage();
  OkContinue()->click();
  EXPECT_EQ(dialogs.lastText(), RoleError);
  EXPECT_TRUE(YesChange()->isChecked());
  EXPECT_EQ(Row(1), (std::vector<QString>{QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("9")}))
      << "the previous table stays";

  // A pooled, C back to col: B x C summed over A, nothing to step through.
  RoleButton(3, FactorRole::Col)->click();
  RoleButton(1, FactorRole::Pool)->click();
  OkContinue()->click();
  EXPECT_TRUE(OkContinue()->isChecked());
  EXPECT_EQ(Row(1), (std::vector<QString>{QStringLiteral("3"), QStringLiteral("11"), QStringLiteral("19")}));
  EXPECT_FALSE(Find<QPushButton>(window.get(), QStringLiteral("JumpFirst"))->isEnabled());
  EXPECT_FALSE(Combo(1)->isEnabled());

  Click("CBjntf");
  Click("ButtonOK");
  ASSERT_GE(host.results.size(), 4);
  EXPECT_EQ(host.results.at(3), QStringLiteral("A=pooled"));
}

TEST_F(ExamineTwoWayTest, StepsThroughTwoListedFactorsWithoutWrapping) {
  std::vector<int32_t> counts;
  for (int32_t k = 1; k <= 24; ++k) counts.push_back(k);
  Open(MakeTable({{"A", {"a1", "a2"}}, {"B", {"b1", "b2", "b3"}}, {"C", {"c1", "c2"}}, {"D", {"d1", "d2"}}}, counts));
  Click("CBjntf");
  Click("ButtonOK");
  const qsizetype firstBlock = host.results.size();
  auto levels = [this] { return std::pair{Combo(1)->currentIndex() + 1, Combo(2)->currentIndex() + 1}; };

  Click("JumpNext");
  Click("JumpNext");
  EXPECT_EQ(levels(), (std::pair{1, 3}));
  Click("JumpNext");
  EXPECT_EQ(levels(), (std::pair{2, 1}));
  EXPECT_EQ(Cell(1, 1), QStringLiteral("2")) << "A at a2, B at b1, C and D at their first levels";
  EXPECT_EQ(host.results.size(), 4 * (firstBlock - 2) + 2) << "every step writes one more block";
  EXPECT_EQ(host.results.at(firstBlock + 1), QStringLiteral("A=a1 B=b2"));

  Click("JumpLast");
  EXPECT_EQ(levels(), (std::pair{2, 3}));
  const qsizetype written = host.results.size();
  Click("JumpNext");
  EXPECT_EQ(levels(), (std::pair{2, 3}));
  EXPECT_EQ(host.results.size(), written) << "next at the last combination writes nothing";

  Click("JumpFirst");
  EXPECT_EQ(levels(), (std::pair{1, 1}));
  Click("JumpPrior");
  EXPECT_EQ(levels(), (std::pair{1, 1}));
  EXPECT_EQ(Cell(1, 1), QStringLiteral("1"));

  // Choosing a level directly builds the table again.
  Combo(2)->setCurrentIndex(2);
  emit Combo(2)->activated(2);
  EXPECT_EQ(Cell(1, 1), QStringLiteral("5"));
}

TEST_F(ExamineTwoWayTest, WritesTheCheckedStatisticsBlockExactly) {
  host.fileName = QStringLiteral("surveys/survey.qdf");
  host.config.DigitsG2 = 2;
  host.config.DigitsAdj = 3;
  Open(Survey());
  Click("CBjntf");
  Click("CBXsquare");
  EXPECT_TRUE(Find<QPushButton>(window.get(), QStringLiteral("ButtonOK"))->isEnabled());
  Click("ButtonOK");
  const QStringList expected{QString(),
                             QStringLiteral("File:\tsurvey.qdf"),
                             QString(),
                             QStringLiteral("Region=North"),
                             QString(),
                             QStringLiteral("JNTF\tSmoker:"),
                             QStringLiteral("Sex:\tyes\tno\tTotals"),
                             QStringLiteral("male\t10\t5\t15"),
                             QStringLiteral("female\t4\t20\t24"),
                             QStringLiteral("Totals\t14\t25\t39"),
                             QString(),
                             QStringLiteral("X\u00B2(1, N = 39) = 10.03, p=.002")};
  EXPECT_EQ(host.results, expected);
  EXPECT_FALSE(Find<QPushButton>(window.get(), QStringLiteral("ButtonOK"))->isEnabled());
  EXPECT_TRUE(Find<QCheckBox>(window.get(), QStringLiteral("CBOddsRatio"))->isVisible());
  EXPECT_EQ(Label("LabelOddsRatio"), QStringLiteral("odds ratio = 10.00 [2.19, 45.64]"));

  host.results.clear();
  Click("JumpNext");
  ASSERT_GE(host.results.size(), 2);
  EXPECT_EQ(host.results.at(0), QString());
  EXPECT_EQ(host.results.at(1), QStringLiteral("Region=South")) << "the File: line comes once";

  // Unchecking everything and OK writes nothing.
  host.results.clear();
  Click("CBjntf");
  Click("CBXsquare");
  Click("ButtonOK");
  EXPECT_TRUE(host.results.isEmpty());
  EXPECT_FALSE(Find<QPushButton>(window.get(), QStringLiteral("ButtonOK"))->isEnabled());
}

TEST_F(ExamineTwoWayTest, NewDataIsTakenOnlyWhenTheUserSaysYes) {
  Open(Survey());
  test::ScriptedDialogs dialogs;
  Activate();  // nothing changed: no question
  EXPECT_TRUE(dialogs.shown().empty());

  Click("CBjntf");
  Click("ButtonOK");
  host.table.ConTable.OBS[1] = 99;
  host.table.TwoWayDataChanged = true;
  dialogs.expectConfirm(ui::Answer::No);
  Activate();
  EXPECT_EQ(dialogs.lastText(), QStringLiteral("Data modified. Use new (no keeps old)?"));
  EXPECT_EQ(Cell(1, 1), QStringLiteral("10"));
  Click("JumpNext");
  Click("JumpPrior");
  EXPECT_EQ(Cell(1, 1), QStringLiteral("10")) << "the old copy, also after stepping";
  EXPECT_TRUE(host.table.TwoWayDataChanged);

  Trigger("ActAllowCellClick");
  host.results.clear();
  dialogs.expectConfirm(ui::Answer::Yes);
  Activate();
  EXPECT_EQ(dialogs.shown().size(), 2U);
  EXPECT_FALSE(host.table.TwoWayDataChanged);
  EXPECT_FALSE(window->allowGridClick());
  EXPECT_TRUE(Find<QGroupBox>(window.get(), QStringLiteral("ChangeRCPL"))->isEnabled());
  EXPECT_EQ(Cell(1, 1), QStringLiteral("99"));
  ASSERT_GE(host.results.size(), 2);
  EXPECT_TRUE(host.results.at(1).startsWith(QStringLiteral("File:\t"))) << "a new copy writes its File: line again";

  Activate();  // the flag is clear now
  EXPECT_EQ(dialogs.shown().size(), 2U);
}

TEST_F(ExamineTwoWayTest, ClicksMakeStructuralZerosUntilRestore) {
  TConTableRec table = MakeTwoWay({{5, 12, 7}, {9, 30, 14}, {6, 11, 25}});
  table.OBS[9] = StructuralZero;  // (3, 3) is a structural zero of the table itself
  Open(table);
  Click("CBXsquare");
  Click("ButtonOK");
  host.results.clear();

  Trigger("ActAllowCellClick");
  EXPECT_TRUE(window->allowGridClick());
  EXPECT_FALSE(Find<QGroupBox>(window.get(), QStringLiteral("ChangeRCPL"))->isEnabled());
  EXPECT_TRUE(host.results.isEmpty()) << "nothing changes until the first click";
  EXPECT_TRUE(Label("LabelXSquare").startsWith(QStringLiteral("X\u00B2(3, N = 94) = ")));

  PressCell(1, 1);
  EXPECT_EQ(Cell(1, 1), QStringLiteral("*"));
  EXPECT_EQ(test::GridText(Grid("RowTotalsGrid"), 1, 0), QStringLiteral("19"));
  EXPECT_EQ(Label("TableTotalPanel"), QStringLiteral("89"));
  EXPECT_TRUE(Label("LabelXSquare").startsWith(QStringLiteral("X\u00B2(2, N = 89) = ")));
  EXPECT_EQ(window->pooledTable().Expected[1][1], 0.0);
  EXPECT_EQ(host.results.size(), 2) << "each click writes the checked statistics";

  // A right-button press marks the cell it selects as well.
  PressCell(2, 2, Qt::RightButton);
  EXPECT_EQ(Cell(2, 2), QStringLiteral("*"));
  EXPECT_TRUE(Label("LabelXSquare").startsWith(QStringLiteral("X\u00B2(1, N = 59) = ")));

  // A press on a fixed cell leaves the current cell where it was and marks that one again.
  const qsizetype written = host.results.size();
  PressCell(0, 1);
  EXPECT_EQ(Grid("TableGrid")->currentIndex().row(), 2);
  EXPECT_EQ(Grid("TableGrid")->currentIndex().column(), 2);
  EXPECT_EQ(Cell(0, 1), QStringLiteral("c1"));
  EXPECT_EQ(host.results.size(), written + 2);

  Trigger("ActResotreData");
  EXPECT_FALSE(window->allowGridClick());
  EXPECT_TRUE(Find<QGroupBox>(window.get(), QStringLiteral("ChangeRCPL"))->isEnabled());
  EXPECT_EQ(Cell(1, 1), QStringLiteral("5"));
  EXPECT_EQ(Cell(2, 2), QStringLiteral("30"));
  EXPECT_EQ(Cell(3, 3), QStringLiteral("*"));
  EXPECT_EQ(Label("TableTotalPanel"), QStringLiteral("94"));
}

TEST_F(ExamineTwoWayTest, MarkingACellOfATwoByTwoTableLeavesNoDegreeOfFreedom) {
  Open(MakeTwoWay({{10, 5}, {4, 20}}));
  Trigger("ActAllowCellClick");
  PressCell(2, 1);
  EXPECT_EQ(Label("LabelXSquare"), QStringLiteral("Can't compute X\u00B2, df = 0"));
  EXPECT_EQ(Label("LabelGsquare"), QStringLiteral("Can't compute G\u00B2, df = 0"));
  EXPECT_EQ(Label("LabelOddsRatio"), QStringLiteral("odds ratio = undefined (structural zero)"));
  EXPECT_EQ(Label("LabelYulesQ"), QStringLiteral("Yule's Q = undefined (structural zero)"));
}

TEST_F(ExamineTwoWayTest, FisherAndExactDfShownAndWrittenOnlyWithTheOptions) {
  const TConTableRec table = MakeTwoWay({{3, 1}, {1, 3}, {0, 0}});
  Open(table);
  EXPECT_TRUE(Find<QLabel>(window.get(), QStringLiteral("LabelFisher"))->isHidden());
  EXPECT_TRUE(Label("LabelXSquare").startsWith(QStringLiteral("X\u00B2(2, N = 8)"))) << "counted: (3 - 1)(2 - 1)";

  host.config.FisherExact = true;
  host.config.ExactDf = true;
  Open(table);
  EXPECT_FALSE(Find<QLabel>(window.get(), QStringLiteral("LabelFisher"))->isHidden());
  EXPECT_EQ(Label("LabelFisher"), QStringLiteral("Fisher's exact test: p=.49 (exact)"));
  EXPECT_TRUE(Label("LabelXSquare").startsWith(QStringLiteral("X\u00B2(1, N = 8)"))) << "the empty row costs no df";
  Click("CBGsquare");
  Click("ButtonOK");
  ASSERT_GE(host.results.size(), 2);
  EXPECT_EQ(host.results.at(host.results.size() - 2), Label("LabelGsquare"));
  EXPECT_EQ(host.results.last(), QStringLiteral("Fisher's exact test: p=.49 (exact)"));
}

TEST_F(ExamineTwoWayTest, TwoWayStatisticsOptionsShowMarkAndWrite) {
  Open(Survey());
  EXPECT_TRUE(Find<QPlainTextEdit>(window.get(), QStringLiteral("MoreStatsText"))->isHidden());
  EXPECT_TRUE(Find<QCheckBox>(window.get(), QStringLiteral("CBQuasiSymmetry"))->isHidden());

  host.config.AssociationMeasures = true;
  host.config.ResidualPValues = true;
  host.config.StratifiedTests = true;
  host.config.SquareTableTests = true;
  host.config.ExactPValues = true;
  host.config.DigitsAdj = 3;
  Open(Survey());
  auto* more = Find<QPlainTextEdit>(window.get(), QStringLiteral("MoreStatsText"));
  EXPECT_FALSE(more->isHidden());
  const TMoreTwoWayStats expected = ComputeMoreTwoWayStats(window->twoWayTable(), window->pooledTable(), host.config);
  QStringList lines;
  for (const std::string& line : expected.Lines) lines << QString::fromStdString(line);
  EXPECT_EQ(more->toPlainText(), lines.join(QLatin1Char('\n')));
  EXPECT_TRUE(lines.contains(QStringLiteral("Association measures (ASE) [95% interval]:")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Stratified by Region: 2 strata, 2 used, 0 with an empty row or column left out")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Square-table tests:")));

  // Quasi-symmetry of a 2 x 2 table is saturated: its expected counts are the counts.
  const auto display = Find<QGroupBox>(window.get(), QStringLiteral("DisplaySelectedBox"))
                           ->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
  display.at(1)->click();
  EXPECT_EQ(Cell(1, 1), QStringLiteral("5")) << "independence: 15 x 14 / 39";
  auto* quasiSymmetry = Find<QCheckBox>(window.get(), QStringLiteral("CBQuasiSymmetry"));
  EXPECT_FALSE(quasiSymmetry->isHidden());
  quasiSymmetry->click();
  EXPECT_EQ(Cell(1, 1), QStringLiteral("10"));
  quasiSymmetry->click();

  // |z| = 3.17 in every cell of the North table: p = .0015, Holm's 4 x p = .006, all marked.
  display.at(3)->click();
  EXPECT_TRUE(Cell(1, 1).endsWith(QStringLiteral("\u2020")));
  const QTableView* grid = Grid("TableGrid");
  EXPECT_EQ(grid->model()->data(grid->model()->index(1, 1), Qt::ToolTipRole).toString(),
            QStringLiteral("p=.002, Holm p=.006"));

  host.results.clear();
  Click("CBadjr");
  Click("CBXsquare");
  Click("ButtonOK");
  EXPECT_TRUE(host.results.contains(QStringLiteral("ADJP\tSmoker:")));
  EXPECT_TRUE(host.results.contains(QStringLiteral("HOLM\tSmoker:")));
  const auto xSquare = host.results.indexOf(Label("LabelXSquare"));
  ASSERT_GE(xSquare, 0);
  EXPECT_EQ(host.results.mid(xSquare + 1), lines) << "the options' lines follow the X\u00B2 line";
}

TEST_F(ExamineTwoWayTest, LeavingZeroModeWhileChangingRolesChecksThemFirst) {
  Open(CountingTable());
  test::ScriptedDialogs dialogs;
  YesChange()->click();
  RoleButton(1, FactorRole::Col)->click();  // two col factors
  Trigger("ActAllowCellClick");
  PressCell(1, 1);
  EXPECT_EQ(Cell(1, 1), QStringLiteral("*"));

  dialogs.expectMessage();
  Trigger("ActResotreData");
  EXPECT_EQ(dialogs.lastText(), RoleError);
  EXPECT_TRUE(YesChange()->isChecked());
  EXPECT_TRUE(Find<QGroupBox>(window.get(), QStringLiteral("RadioGroup1"))->isEnabled());
  EXPECT_EQ(Cell(1, 1), QStringLiteral("1")) << "rebuilt with the roles of the table on show";

  RoleButton(3, FactorRole::Pool)->click();  // A col, B row, C pooled
  Trigger("ActAllowCellClick");
  Trigger("ActResotreData");
  EXPECT_TRUE(OkContinue()->isChecked());
  EXPECT_FALSE(Find<QGroupBox>(window.get(), QStringLiteral("RadioGroup1"))->isEnabled());
  EXPECT_EQ(Label("LabelFactor1"), QStringLiteral("| A"));
  EXPECT_EQ(Row(1), (std::vector<QString>{QStringLiteral("15"), QStringLiteral("18")}));
}

}  // namespace
}  // namespace qora
