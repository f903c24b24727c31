#include "models/make_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "core/stat_text.h"
#include "models/examine_model.h"
#include "models/parallel_fits.h"
#include "tables/pick_item.h"
#include "tests/models/model_test_tables.h"
#include "tests/support/fake_host.h"
#include "tests/support/grid_access.h"
#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"
#include "ui/grid_selection.h"

namespace qora {
namespace {

using test::Find;
using test::WhenModal;

QStringList Texts(std::initializer_list<const char*> texts) {
  QStringList list;
  for (const char* text : texts) list << QString::fromUtf8(text);
  return list;
}

class MakeModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.table.ConTable = test::MakeTable({2, 2, 2}, {20, 5, 8, 30, 12, 25, 40, 10});
    host.table.ModelsDataChanged = true;
    host.fileName = QStringLiteral("data/votes.qdf");
    window = std::make_unique<TMakeModels>(host);
    grid = Find<QTableView>(window.get(), QStringLiteral("ModelGrid"));
  }

  void Trigger(const char* action) { Find<QAction>(window.get(), QString::fromLatin1(action))->trigger(); }
  QString Text(int r, int c) const { return test::GridText(grid, r, c); }
  QStringList RowTexts(int r) const {
    QStringList texts;
    for (int c = 0; c < test::Cols(grid); ++c) texts << Text(r, c);
    return texts;
  }
  // Answers the term list with the entries of these texts chosen.
  static void ChooseTerms(const QStringList& terms) {
    WhenModal([terms](QWidget* modal) {
      auto* pick = qobject_cast<TPickItem*>(modal);
      ASSERT_NE(pick, nullptr);
      for (const auto& term : terms) {
        const auto found = pick->listBox()->findItems(term, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << term.toStdString();
        found.constFirst()->setSelected(true);
      }
      Find<QPushButton>(pick, QStringLiteral("ButtonOK"))->click();
    });
  }

  test::ScriptedDialogs boxes;
  test::FakeHost host;
  std::unique_ptr<TMakeModels> window;
  QTableView* grid = nullptr;
};

TEST_F(MakeModelsTest, OpensOnACopyWithTheSaturatedModel) {
  EXPECT_FALSE(host.table.ModelsDataChanged);
  EXPECT_EQ(window->objectName(), QStringLiteral("MakeModels"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Specify models - votes.qdf"));
  EXPECT_EQ(test::Rows(grid), 9);
  EXPECT_EQ(test::Cols(grid), 9);
  EXPECT_EQ(RowTexts(0), (Texts({"#", "Model", "G\u00B2", "df", "~p", "Delete", "^G\u00B2", "^df", "~p"})));
  EXPECT_EQ(RowTexts(1), (Texts({"1.", "CBA", "", "", "", "--", "", "", ""})));
  EXPECT_EQ(Find<QPlainTextEdit>(window.get(), QStringLiteral("IDMemo"))->toPlainText(),
            QStringLiteral("C = C\nB = B\nA = A"));
  EXPECT_EQ(Find<QLineEdit>(window.get(), QStringLiteral("EditBaseModel"))->text(), QStringLiteral("0"));
  for (const char* name : {"TBMakeAll", "TBMakeNext", "TBComputeModel", "TBDisplayStats", "TBExamineModel"}) {
    EXPECT_NE(window->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  }
}

TEST_F(MakeModelsTest, AllLevelModelsComputedAndWritten) {
  Trigger("ActMakeAll");
  EXPECT_EQ(Text(5, 1), QStringLiteral("C B A "));
  EXPECT_EQ(Text(2, 2), QString()) << "generated rows wait for the computation";
  Trigger("ComputeModelStats");
  EXPECT_EQ(RowTexts(1), (Texts({"1.", "CBA", "0.0", "0", "1.00", "--", "", "", ""})));
  EXPECT_EQ(RowTexts(2), (Texts({"2.", "CB CA BA ", "42.9", "1", "<.01", "CBA ", "42.9", "1", "<.01"})));
  EXPECT_EQ(Text(5, 3), QStringLiteral("4"));

  Trigger("ActWriteModelStats");
  ASSERT_EQ(host.results.size(), 10);
  EXPECT_EQ(host.results[0], QString());
  EXPECT_EQ(host.results[1], QStringLiteral("#\tG\u00B2\tdf\t~p\tDelete\t^G\u00B2\t^df\t~p\tModel - votes.qdf"));
  EXPECT_EQ(host.results[2], QStringLiteral("1.\t0.0\t0\t1.00\t--\t\t\t\t[CBA]"));
  EXPECT_EQ(host.results[3], QStringLiteral("2.\t42.9\t1\t<.01\tCBA \t42.9\t1\t<.01\t[CB][CA][BA]"));
  EXPECT_TRUE(host.results[9].endsWith(QStringLiteral("\t[0]")));

  auto* qSquare = Find<QCheckBox>(window.get(), QStringLiteral("CBQsquare"));
  qSquare->click();
  EXPECT_EQ(test::Cols(grid), 11);
  EXPECT_EQ(Text(1, 9), QString()) << "shown at the next computation";
  Trigger("ComputeModelStats");
  EXPECT_EQ(Text(1, 9), QStringLiteral("1.0"));
  EXPECT_EQ(Text(8, 9), QStringLiteral(".0"));
}

TEST_F(MakeModelsTest, ClearingAndTheNonConvergenceMessage) {
  host.config.MaxIterations = 0;
  Trigger("ActMakeAll");
  for (int i = 0; i < 6; ++i) boxes.expectMessage();
  Trigger("ComputeModelStats");
  EXPECT_EQ(boxes.texts().size(), 6);
  EXPECT_TRUE(boxes.lastText().startsWith(QStringLiteral("Convergence criterion not met.")));

  ui::SelectCellRange(grid, 1, 0, 3, 2);
  Trigger("ActClearSelectedModels");
  EXPECT_EQ(Text(1, 1), QStringLiteral("CBA"));
  EXPECT_EQ(Text(2, 1), QString());
  EXPECT_EQ(Text(3, 0), QStringLiteral("3."));
  EXPECT_EQ(Text(4, 1), QStringLiteral("BA C "));
  Trigger("ActClearAllModels");
  EXPECT_EQ(Text(4, 1), QString());
  EXPECT_EQ(Text(1, 1), QStringLiteral("CBA"));
}

// The rows are fitted on two cores and shown as one fit after the other shows them. A Cancel
// lets the fits under way finish: the rows not fitted stay stale and say so, and the next
// computation fits them.
TEST_F(MakeModelsTest, CancelLeavesTheRowsNotFittedMarkedForTheNextComputation) {
  host.table.ConTable = test::MakeTable({2, 2, 2, 2}, {3, 8, 1, 9, 4, 7, 2, 6, 5, 3, 8, 2, 9, 1, 4, 6});
  TMakeModels models(host);
  models.setFitThreads(2);
  auto* modelGrid = Find<QTableView>(&models, QStringLiteral("ModelGrid"));
  Find<QAction>(&models, QStringLiteral("ActMakeAll"))->trigger();
  ModelWorkspace sequential = models.workspace();
  sequential.ComputeModelStats(host.settings(), false, {});
  auto rowTexts = [modelGrid](int r) {
    QStringList texts;
    for (int c = 0; c < 9; ++c) texts << test::GridText(modelGrid, r, c);
    return texts;
  };
  auto sequentialTexts = [&sequential](int r) {
    QStringList texts;
    for (int c = 0; c < 9; ++c) texts << QString::fromStdString(sequential.Cell(r, c));
    return texts;
  };

  // The first time the computation lets events through, its Cancel is pressed.
  QTimer::singleShot(0, &models, [&models] {
    models.findChild<QProgressDialog*>(QStringLiteral("ModelStatsProgress"))->cancel();
  });
  Find<QAction>(&models, QStringLiteral("ComputeModelStats"))->trigger();
  const int last = models.workspace().LastRow();
  ASSERT_EQ(last, 16);
  int fitted = 0;
  while (fitted < last && !models.workspace().ModelStale[static_cast<size_t>(fitted) + 1]) ++fitted;
  // At most one row was handed out when Cancel came, and the fits run at most LookAhead rows
  // ahead of it.
  EXPECT_LE(fitted, static_cast<int>(1 + ParallelRowFits::LookAhead(2)));
  for (int r = 1; r <= fitted; ++r) EXPECT_EQ(rowTexts(r), sequentialTexts(r)) << r;
  for (int r = fitted + 1; r <= last; ++r) {
    EXPECT_TRUE(models.workspace().ModelStale[static_cast<size_t>(r)]) << r;
    EXPECT_EQ(rowTexts(r).mid(0, 3), (QStringList{QStringLiteral("%1. not fitted").arg(r), test::GridText(modelGrid, r, 1), QString()})) << r;
  }

  Find<QAction>(&models, QStringLiteral("ComputeModelStats"))->trigger();
  for (int r = 1; r <= last; ++r) EXPECT_EQ(rowTexts(r), sequentialTexts(r)) << r;
}

TEST_F(MakeModelsTest, TermListBuildsANewModelAndADeletion) {
  test::SetCurrentCell(grid, 1, 1);
  window->ModelGridMouseDown(3, 1);  // not the first blank row: nothing
  ChooseTerms({QStringLiteral("CB"), QStringLiteral("A")});
  window->ModelGridMouseDown(2, 1);
  EXPECT_EQ(Text(2, 1), QStringLiteral("CB A "));
  EXPECT_EQ(Text(2, 5), QStringLiteral("CBA "));
  EXPECT_FALSE(Text(2, 2).isEmpty()) << "statistics follow every selection";

  ChooseTerms({QStringLiteral("CB")});
  window->ModelGridMouseDown(3, 5);
  EXPECT_EQ(Text(3, 1), QStringLiteral("C B A "));
  EXPECT_EQ(Text(3, 5), QStringLiteral("CB "));
  EXPECT_EQ(Text(3, 3), QStringLiteral("4"));
  EXPECT_EQ(Text(3, 7), QStringLiteral("1"));

  WhenModal([](QWidget* modal) {
    auto* pick = qobject_cast<TPickItem*>(modal);
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->windowTitle(), QStringLiteral("Select Term(s)..."));
    EXPECT_EQ(pick->listBox()->item(0)->text(), QStringLiteral("0"));
    pick->listBox()->item(1)->setSelected(true);  // A
    Find<QPushButton>(pick, QStringLiteral("ButtonCancel"))->click();
  });
  window->EditBaseModelClick();
  EXPECT_EQ(Find<QLineEdit>(window.get(), QStringLiteral("EditBaseModel"))->text(), QStringLiteral("0"));
}

// Answers every term list that comes up with `answer` and counts them; a list the answer left
// open is rejected, so that no test waits on one.
class TermListWatch {
 public:
  explicit TermListWatch(std::function<void(TPickItem*)> answer) : answer_(std::move(answer)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* pick = qobject_cast<TPickItem*>(QApplication::activeModalWidget());
      if (pick == nullptr || pick == last_) return;
      last_ = pick;
      ++shown_;
      answer_(pick);
      if (!last_.isNull() && pick->isVisible()) {
        ++leftOpen_;
        pick->reject();
      }
    });
    timer_.start();
  }
  int shown() const { return shown_; }
  int leftOpen() const { return leftOpen_; }

 private:
  std::function<void(TPickItem*)> answer_;
  QTimer timer_;
  QPointer<TPickItem> last_;
  int shown_ = 0;
  int leftOpen_ = 0;
};

// A press as the window system delivers it, so that a right press also brings the context menu.
void PressCell(TMakeModels& window, QTableView* grid, int row, int shownColumn, Qt::MouseButton button) {
  const QPoint at = grid->viewport()->mapTo(&window, test::CellRect(grid, row, shownColumn).center());
  QTest::mouseClick(window.windowHandle(), button, {}, at);
  QTest::qWait(30);  // the press's queued work
}

// A right press in the Model or Delete column shows the grid's menu and no term list; a left
// press shows the list once, and Cancel, Escape and the close box each close it at once.
TEST_F(MakeModelsTest, RightPressShowsTheMenuAndTheTermListClosesEveryWay) {
  Trigger("ActMakeNext");
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  auto* menu = Find<QMenu>(window.get(), QStringLiteral("PopupMenuModelGrid"));
  {
    TermListWatch watch([](TPickItem*) {});
    PressCell(*window, grid, 3, ColDelete, Qt::RightButton);
    EXPECT_TRUE(menu->isVisible());
    menu->close();
    PressCell(*window, grid, 6, ColModel, Qt::RightButton);  // the first blank row
    EXPECT_TRUE(menu->isVisible());
    menu->close();
    EXPECT_EQ(watch.shown(), 0);
  }

  const struct {
    const char* way;
    std::function<void(TPickItem*)> close;
  } ways[] = {
      {"Cancel", [](TPickItem* pick) { Find<QPushButton>(pick, QStringLiteral("ButtonCancel"))->click(); }},
      {"Escape", [](TPickItem* pick) { QTest::keyClick(pick->listBox(), Qt::Key_Escape); }},
      {"close box", [](TPickItem* pick) { pick->close(); }},
  };
  for (const auto& way : ways) {
    TermListWatch watch([&way](TPickItem* pick) {
      pick->listBox()->item(0)->setSelected(true);
      way.close(pick);
    });
    PressCell(*window, grid, 3, ColDelete, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(watch.shown(), 1) << way.way;
    EXPECT_EQ(watch.leftOpen(), 0) << way.way;
    EXPECT_EQ(Text(3, 1), QStringLiteral("CA BA ")) << way.way << ": nothing chosen";
  }
}

TEST_F(MakeModelsTest, MoreStatisticsColumnsLegendAndWrittenLines) {
  const QString legend = Find<QLabel>(window.get(), QStringLiteral("Label1"))->text();
  EXPECT_EQ(legend, QStringLiteral("#.n=% expected < 1 if >5%   #.S=df adjusted for structural zeros  #.M=df adjusted for "
                                   "zeros in marginal cells."));
  host.config.InfoCriteria = true;
  host.config.ExactDf = true;
  Trigger("ActMakeAll");  // the grid follows the options at its next refresh
  EXPECT_EQ(RowTexts(0), (Texts({"#", "Model", "G\u00B2", "df", "~p", "AIC", "BIC", "Delete", "^G\u00B2", "^df", "~p"})));
  EXPECT_EQ(Find<QLabel>(window.get(), QStringLiteral("Label1"))->text(),
            legend + QStringLiteral("  #.R=exact df differs from the counted df.  #.B=zero counts force fitted zeros "
                                    "(fit on the boundary).  BIC*=least BIC."));
  Trigger("ComputeModelStats");
  // N = 150: the saturated model has AIC and BIC 0; the model of row 2 (G² 42.85, 1 df) -2 and
  // -ln 150 from its G².
  EXPECT_EQ(RowTexts(1).mid(0, 8), (Texts({"1.", "CBA", "0.0", "0", "1.00", "0.0", "0.0*", "--"})));
  EXPECT_EQ(Text(2, 5), QStringLiteral("40.9"));
  EXPECT_EQ(Text(2, 6), QString::fromStdString(FixedText(window->workspace().ModelG2[2] - std::log(150.0), 1)));

  // A press in the Delete column, now the eighth shown, still chooses terms to delete.
  ChooseTerms({QStringLiteral("CA")});
  window->ModelGridMouseDown(3, 7);
  EXPECT_EQ(Text(3, 7), QStringLiteral("CA "));
  EXPECT_EQ(Text(3, 1), QStringLiteral("CB BA "));

  Trigger("ActWriteModelStats");
  EXPECT_EQ(host.results[1],
            QStringLiteral("#\tG\u00B2\tdf\t~p\tAIC\tBIC\tDelete\t^G\u00B2\t^df\t~p\tModel - votes.qdf"));
  EXPECT_EQ(host.results[2], QStringLiteral("1.\t0.0\t0\t1.00\t0.0\t0.0*\t--\t\t\t\t[CBA]"));

  host.config.InfoCriteria = false;
  Find<QCheckBox>(window.get(), QStringLiteral("CBQsquare"))->click();
  EXPECT_EQ(grid->model()->columnCount(), 11);
  EXPECT_EQ(Text(0, 5), QStringLiteral("Delete"));
  EXPECT_EQ(Text(0, 9), QStringLiteral("Q\u00B2"));
}

// The model-choice commands write their tables to the results and show them; backward
// elimination puts the model it reaches into the next blank row with its statistics. The table
// is held by [BA][C], which AIC reaches from the saturated model.
TEST_F(MakeModelsTest, ModelChoiceCommandsWriteTheirTablesAndAddTheFinalModel) {
  host.table.ConTable = test::MakeTable({2, 2, 2}, {20, 5, 5, 20, 60, 15, 15, 60});
  TMakeModels models(host);
  models.setFitThreads(2);
  auto* modelGrid = Find<QTableView>(&models, QStringLiteral("ModelGrid"));
  Find<QAction>(&models, QStringLiteral("ActKWayTests"))->trigger();
  EXPECT_TRUE(host.results.contains(QStringLiteral("K-way and higher-order effects are zero - votes.qdf")));
  auto* shown = Find<QPlainTextEdit>(&models, QStringLiteral("ModelChoiceText"));
  EXPECT_TRUE(shown->isVisible());
  EXPECT_TRUE(shown->toPlainText().startsWith(QStringLiteral("K-way and higher-order effects are zero - votes.qdf\n")));

  Find<QAction>(&models, QStringLiteral("ActPartialAssociations"))->trigger();
  EXPECT_TRUE(host.results.contains(QStringLiteral("Partial associations - votes.qdf")));
  EXPECT_TRUE(shown->toPlainText().startsWith(QStringLiteral("Partial associations")));

  WhenModal([](QWidget* modal) {
    EXPECT_EQ(modal->objectName(), QStringLiteral("BackwardElimination"));
    EXPECT_EQ(Find<QComboBox>(modal, QStringLiteral("StartModel"))->count(), 1) << "row 1 is the saturated model";
    Find<QRadioButton>(modal, QStringLiteral("CriterionAIC"))->click();
    Find<QPushButton>(modal, QStringLiteral("ButtonOK"))->click();
  });
  Find<QAction>(&models, QStringLiteral("ActBackwardElimination"))->trigger();
  EXPECT_EQ(host.results.constLast(), QStringLiteral("Final model:\t[BA][C]"));
  EXPECT_EQ(test::GridText(modelGrid, 2, 1), QStringLiteral("BA C "));
  EXPECT_EQ(test::GridText(modelGrid, 2, 5), QStringLiteral("CBA "));
  EXPECT_FALSE(test::GridText(modelGrid, 2, 2).isEmpty()) << "its statistics are computed";

  // Cancel in the dialog runs nothing.
  const auto written = host.results.size();
  WhenModal([](QWidget* modal) { Find<QPushButton>(modal, QStringLiteral("ButtonCancel"))->click(); });
  Find<QAction>(&models, QStringLiteral("ActBackwardElimination"))->trigger();
  EXPECT_EQ(host.results.size(), written);
}

TEST_F(MakeModelsTest, DataModifiedQuestion) {
  Trigger("ActMakeAll");
  host.table.ConTable = test::MakeTable({2, 2}, {1, 2, 3, 4});
  host.table.ModelsDataChanged = true;
  boxes.expectConfirm(ui::Answer::No);
  window->FormActivate();
  EXPECT_EQ(boxes.lastText(), QStringLiteral("Data modified. Use new (no keeps old)?"));
  EXPECT_EQ(Text(2, 1), QStringLiteral("CB CA BA "));
  EXPECT_TRUE(host.table.ModelsDataChanged);

  boxes.expectConfirm(ui::Answer::Yes);
  window->FormActivate();
  EXPECT_FALSE(host.table.ModelsDataChanged);
  EXPECT_EQ(test::Rows(grid), 5);
  EXPECT_EQ(Text(1, 1), QStringLiteral("BA"));
  EXPECT_EQ(Text(2, 1), QString());

  window->FormActivate();  // nothing changed since: no question
  EXPECT_EQ(boxes.texts().size(), 2);
}

TEST_F(MakeModelsTest, ExamineWritesTheCheckedBlocks) {
  test::SetCurrentCell(grid, 3, 1);
  boxes.expectMessage();
  Trigger("ActExamineModel");
  EXPECT_EQ(boxes.lastText(), QStringLiteral("Select a model."));

  test::SetCurrentCell(grid, 1, 1);
  Trigger("ActMakeAll");
  test::SetCurrentCell(grid, 2, 1);
  QString caption, gridCell, totalLabel;
  WhenModal([&](QWidget* modal) {
    caption = modal->windowTitle();
    auto* table = Find<QTableView>(modal, QStringLiteral("TableGrid"));
    auto* next = Find<QPushButton>(modal, QStringLiteral("JumpNext"));
    EXPECT_TRUE(next->isEnabled());
    next->click();
    EXPECT_EQ(Find<QComboBox>(modal, QStringLiteral("ComboBox3"))->currentIndex(), 1);
    next->click();  // the last slice: nothing changes
    EXPECT_EQ(Find<QComboBox>(modal, QStringLiteral("ComboBox3"))->currentIndex(), 1);
    EXPECT_FALSE(Find<QComboBox>(modal, QStringLiteral("ComboBox4"))->isVisibleTo(modal));
    gridCell = test::GridText(table, 1, 1);
    totalLabel = Find<QLabel>(modal, QStringLiteral("Label1"))->text();
    Find<QCheckBox>(modal, QStringLiteral("CBjntf"))->click();
    Find<QPushButton>(modal, QStringLiteral("ButtonOK"))->click();
    Find<QCheckBox>(modal, QStringLiteral("CBexpf"))->click();
    Find<QPushButton>(modal, QStringLiteral("ButtonOK"))->click();
    EXPECT_FALSE(Find<QCheckBox>(modal, QStringLiteral("CBjntf"))->isEnabled());
  });
  Trigger("ActExamineModel");
  EXPECT_EQ(caption, QStringLiteral("Model - [CB][CA][BA]"));
  EXPECT_EQ(totalLabel, QStringLiteral("| C   Grand Total = 150"));
  EXPECT_FALSE(gridCell.isEmpty());
  ASSERT_GE(host.results.size(), 10);
  EXPECT_EQ(host.results.mid(0, 10),
            (Texts({"", "Model:\t[CB][CA][BA]", "File:\tvotes.qdf", "", "A:A1", "", "JNTF\tC:", "B:\tC1\tC2",
                         "B1\t20\t12", "B2\t8\t40"})));
  // The second OK writes the joint frequencies again, then the expected ones.
  EXPECT_TRUE(host.results.contains(QStringLiteral("EXRF\tC:")));
  EXPECT_EQ(host.results.count(QStringLiteral("JNTF\tC:")), 4);
}

}  // namespace
}  // namespace qora

namespace qora {
namespace {

TEST(ExamineModelTest, TwoFactorTableShowsEverythingAtOnce) {
  test::ScriptedDialogs boxes;
  test::FakeHost host;
  host.table.ConTable = test::MakeTable({2, 2}, {10, 0, -1, 40});
  host.fileName = QStringLiteral("two.qdf");
  ModelWorkspace models;
  models.ResetModels(host.table.ConTable);
  models.FitModel(1, host.config);  // the saturated model
  TExamineModel examine(host, models);
  examine.setWindowTitle(QStringLiteral("Model - [BA]"));

  for (const char* name : {"JumpFirst", "JumpPrior", "JumpNext", "JumpLast"}) {
    EXPECT_FALSE(test::Find<QPushButton>(&examine, QString::fromLatin1(name))->isEnabled()) << name;
  }
  EXPECT_FALSE(test::Find<QComboBox>(&examine, QStringLiteral("ComboBox3"))->isVisibleTo(&examine));
  auto* table = test::Find<QTableView>(&examine, QStringLiteral("TableGrid"));
  // Rows: factor A (the second-to-last), columns: factor B.
  EXPECT_EQ(test::GridText(table, 0, 1), QStringLiteral("B1"));
  EXPECT_EQ(test::GridText(table, 1, 1), QStringLiteral("0.00"));
  EXPECT_EQ(test::GridText(table, 2, 1), QStringLiteral("undef")) << "count 0, expected 0";
  EXPECT_EQ(test::GridText(table, 1, 2), QStringLiteral("*"));
  EXPECT_EQ(test::Find<QLabel>(&examine, QStringLiteral("TableTotalPanel"))->text(), QString());

  test::Find<QRadioButton>(&examine, QStringLiteral("DisplaySelected0"))->click();
  EXPECT_EQ(test::Find<QLabel>(&examine, QStringLiteral("TableTotalPanel"))->text(), QStringLiteral("50"));
  EXPECT_EQ(test::GridText(test::Find<QTableView>(&examine, QStringLiteral("RowTotalsGrid")), 1, 0), QStringLiteral("10"));

  auto* ok = test::Find<QPushButton>(&examine, QStringLiteral("ButtonOK"));
  EXPECT_FALSE(ok->isEnabled());
  auto* joint = test::Find<QCheckBox>(&examine, QStringLiteral("CBjntf"));
  joint->click();
  joint->click();  // unchecked again
  boxes.expectMessage();
  ok->click();
  EXPECT_EQ(boxes.lastText(), QStringLiteral("No stats checked."));

  test::Find<QCheckBox>(&examine, QStringLiteral("CBadjr"))->click();
  ok->click();
  EXPECT_EQ(host.results, QStringList({QString(), QStringLiteral("Model:\t[BA]"), QStringLiteral("File:\ttwo.qdf"),
                                       QString(), QStringLiteral("STDR\tB:"), QStringLiteral("A:\tB1\tB2"),
                                       QStringLiteral("A1\t0.00\t*"), QStringLiteral("A2\tundef\t0.00")}));
}

}  // namespace
}  // namespace qora

namespace qora {
namespace {

TEST(MakeModelsActivationTest, ComingBackFromAnotherWindowAsksAgain) {
  test::ScriptedDialogs boxes;
  test::FakeHost host;
  TMakeModels window(host);
  QWidget other;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  host.table.ModelsDataChanged = true;

  boxes.expectConfirm(ui::Answer::No);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(boxes.texts().size(), 1);

  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  boxes.expectConfirm(ui::Answer::No);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(boxes.texts().size(), 2);
  EXPECT_TRUE(host.table.ModelsDataChanged);
}

}  // namespace
}  // namespace qora
