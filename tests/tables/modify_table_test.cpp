/*
 * Drives the modify dialog through its widgets, as a user would, against a fake host that records
 * what reaches it. A test loads a table with open(), then types, drags over level columns and
 * chooses popup items. Operations change the dialog's workTable() and write their results lines to
 * the host at once, while the host's own table changes on OK. Answers to message boxes and pick
 * lists are set up before the action that brings them up.
 */
#include "tables/modify_table.h"

#include <gtest/gtest.h>

#include "tests/tables/test_tables.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "tables/pick_item.h"
#include "tests/support/fake_host.h"
#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"

namespace qora {
namespace {

using test::Find;

// Widgets of the numbered rows are found by object name: stem FactorName and 4 give FactorName4.
// Numbers start at 1, like the factor indexes of the work table.
QString Numbered(const char* stem, int i) { return QString::fromLatin1(stem) + QString::number(i); }
QString Q(const char* text) { return QString::fromUtf8(text); }

// The counts run 1, 2, 3 and so on, with the first factor changing fastest, and levels are named
// after their factor (B1, B2). The expected sums below rest on this.
TConTableRec Table(const std::vector<std::pair<std::string, int>>& factors) { return test::CountingTable(factors); }

QStringList GridTexts(QTableWidget* grid) {
  QStringList texts;
  // A cell without an item becomes an empty text, so the list has one entry per column and a
  // missing item shows as a mismatch, not a null dereference.
  for (int c = 0; c < grid->columnCount(); ++c) texts << (grid->item(0, c) ? grid->item(0, c)->text() : QString());
  return texts;
}

void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// Forty pixels is about half of the 81 per column that the width check below uses. The y of 10 has
// to fall inside row 0.
QPoint CellCentre(QTableWidget* grid, int col) { return {grid->columnViewportPosition(col) + 40, 10}; }

// A left-button drag from one level column to another.
void Drag(QTableWidget* grid, int fromCol, int toCol) {
  SendMouse(grid->viewport(), QEvent::MouseButtonPress, CellCentre(grid, fromCol), Qt::LeftButton, Qt::LeftButton);
  // Qt reports a move with no causing button and the held one in buttons; a release names its
  // button but no longer lists it as held. With fromCol equal to toCol the whole sequence is a
  // plain click.
  SendMouse(grid->viewport(), QEvent::MouseMove, CellCentre(grid, toCol), Qt::NoButton, Qt::LeftButton);
  SendMouse(grid->viewport(), QEvent::MouseButtonRelease, CellCentre(grid, toCol), Qt::LeftButton, Qt::NoButton);
}

QList<int> SelectedColumns(QTableWidget* grid) {
  QList<int> cols;
  for (int c = 0; c < grid->columnCount(); ++c) {
    // Columns count from 0, so column 1 is level 2.
    if (grid->item(0, c) != nullptr && grid->item(0, c)->isSelected()) cols << c;
  }
  return cols;
}

void RightClick(QWidget* target) {
  // No right-button press goes before the context-menu event, so a selection made by Drag is still
  // there when the menu opens.
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3), target->mapToGlobal(QPoint(3, 3)));
  QApplication::sendEvent(target, &event);
}

// Answers the next pick list: checks it, selects `entries` and presses OK (or Cancel when empty).
struct PickAnswer {
  QString caption;
  QString heading;
  QStringList entries;
  // Zero-based rows of the list. Empty means Cancel, so OK with nothing selected can't be scripted
  // this way.
  QList<int> choose;
};

void AnswerPick(const PickAnswer& answer) {
  // Captured by value because callers pass a temporary that is gone when the list appears. Call
  // this before the action that opens the list.
  test::WhenModal([answer](QWidget* modal) {
    auto* pick = qobject_cast<TPickItem*>(modal);
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->windowTitle(), answer.caption);
    EXPECT_EQ(Find<QLabel>(pick, Q("PanelTop"))->text(), answer.heading);
    QStringList shown;
    for (int i = 0; i < pick->listBox()->count(); ++i) shown << pick->listBox()->item(i)->text();
    EXPECT_EQ(shown, answer.entries);
    for (const int i : answer.choose) pick->listBox()->item(i)->setSelected(true);
    Find<QPushButton>(pick, answer.choose.isEmpty() ? Q("ButtonCancel") : Q("ButtonOK"))->click();
  });
}

// Members are destroyed in reverse order, so the dialog goes before the host it was built with.
// The dialog is a pointer so that open() can fill the host's table before constructing it; a test
// calls open() before any other helper.
class ModifyTableTest : public testing::Test {
 protected:
  void open(const TConTableRec& table) {
    host.table.ConTable = table;
    host.fileName = Q("data/survey.qdf");
    dialog = std::make_unique<TModifyTable>(host);
    dialog->show();
  }

  QLineEdit* name(int i) { return Find<QLineEdit>(dialog.get(), Numbered("FactorName", i)); }
  QTableWidget* grid(int i) { return Find<QTableWidget>(dialog.get(), Numbered("LevelNameGrid", i)); }

  // Opens the menu by a right-click and chooses one of its items.
  void Choose(QWidget* clicked, const char* menuName, const char* item) {
    RightClick(clicked);
    auto* menu = Find<QMenu>(dialog.get(), Q(menuName));
    ASSERT_TRUE(menu->isVisible());
    // The popup is closed before the trigger, as in a real choice, because the item's handler may
    // open a modal list of its own and return only once that is answered.
    menu->hide();
    Find<QAction>(menu, Q(item))->trigger();
  }
  void ChooseFactorItem(int i, const char* item) { Choose(name(i), "PopupMenuFactor", item); }
  void ChooseLevelItem(int i, const char* item) { Choose(grid(i)->viewport(), "PopupMenuLevel", item); }

  test::FakeHost host;
  test::ScriptedDialogs boxes;
  std::unique_ptr<TModifyTable> dialog;
};

TEST_F(ModifyTableTest, ShowsTheCurrentTable) {
  open(Table({{"A", 2}, {"B", 3}, {"C", 2}, {"D", 150}}));
  EXPECT_EQ(dialog->windowTitle(), Q("QORA4: Modify survey.qdf"));
  EXPECT_EQ(name(4)->text(), Q("D"));
  EXPECT_TRUE(name(4)->isVisible());
  // Row 5 exists without a factor: it can be looked up but is hidden.
  EXPECT_FALSE(name(5)->isVisible());
  EXPECT_EQ(GridTexts(grid(2)), (QStringList{Q("B1"), Q("B2"), Q("B3")}));
  EXPECT_EQ(Find<QSpinBox>(dialog.get(), Q("NLevels4"))->value(), 150);
  EXPECT_EQ(grid(4)->columnCount(), 150);
  EXPECT_EQ(Find<QSpinBox>(dialog.get(), Q("NFactors1"))->value(), 4);
  EXPECT_GE(dialog->height(), 4 * 25 + 155) << "the help lines may need more";
}

TEST_F(ModifyTableTest, DeleteFactorWorksOnTheCopyUntilOK) {
  open(Table({{"A", 2}, {"B", 2}, {"C", 2}}));
  auto* menu = Find<QMenu>(dialog.get(), Q("PopupMenuFactor"));
  QStringList captions;
  for (QAction* action : menu->actions()) captions << action->text();
  EXPECT_EQ(captions, (QStringList{Q("Delete Factor"), Q("Move Factor...")}));

  ChooseFactorItem(3, "DeleteFactor1");
  EXPECT_EQ(host.results, QStringList{Q("Delete factor C")});
  EXPECT_FALSE(name(3)->isVisible());
  // Index 0 of OBS holds no cell. Deleting C adds up its two levels: 1 + 5 = 6, 2 + 6 = 8, 3 + 7 =
  // 10 and 4 + 8 = 12.
  EXPECT_EQ(dialog->workTable().OBS, (dynInteger{0, 6, 8, 10, 12}));
  EXPECT_EQ(host.table.ConTable.NCells, 8) << "nothing reaches the table before OK";
  EXPECT_FALSE(host.table.DataModified);

  Find<QPushButton>(dialog.get(), Q("OKButton"))->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(host.table.ConTable.NFactors, 2);
  EXPECT_EQ(host.table.ConTable.OBS, (dynInteger{0, 6, 8, 10, 12}));
  EXPECT_TRUE(host.table.DataModified && host.table.TwoWayDataChanged && host.table.ModelsDataChanged);
  EXPECT_EQ(host.redraws, 1);
  EXPECT_EQ(host.fileName, Q("data/survey.qdf"));
}

TEST_F(ModifyTableTest, DeletingAFactorOfTwoIsRefused) {
  open(Table({{"A", 2}, {"B", 2}}));
  boxes.expectMessage();
  ChooseFactorItem(1, "DeleteFactor1");
  EXPECT_EQ(boxes.lastText(), Q("Leave at least two factors"));
  EXPECT_TRUE(host.results.isEmpty());
  EXPECT_EQ(dialog->workTable().NFactors, 2);
}

TEST_F(ModifyTableTest, MoveFactorTakesTypedNamesAndAsksThePickList) {
  open(Table({{"A", 2}, {"B", 3}, {"C", 4}}));
  name(1)->setText(Q("Sex"));
  // C is already last, so the list has no entry for the end. It reads "before Sex" although no
  // operation has run yet, because the typed name is in the work table before the list is built.
  AnswerPick({Q("Move Factor"), Q("Move C"), {Q("before Sex"), Q("before B")}, {}});
  ChooseFactorItem(3, "MoveFactor1");
  EXPECT_TRUE(host.results.isEmpty()) << "a cancelled list writes nothing";
  EXPECT_EQ(dialog->workTable().FactorNames[1], "Sex") << "the typed name is taken at the right-click";

  AnswerPick({Q("Move Factor"), Q("Move C"), {Q("before Sex"), Q("before B")}, {0}});
  ChooseFactorItem(3, "MoveFactor1");
  EXPECT_EQ(host.results, QStringList{Q("Move factor C before factor Sex")});
  EXPECT_EQ(name(1)->text(), Q("C"));
  EXPECT_EQ(name(2)->text(), Q("Sex"));
  EXPECT_EQ(GridTexts(grid(1)), (QStringList{Q("C1"), Q("C2"), Q("C3"), Q("C4")}));
}

TEST_F(ModifyTableTest, InsertLevelsAtTheClickedLevel) {
  open(Table({{"A", 2}, {"B", 2}, {"C", 2}}));
  Drag(grid(2), 1, 1);
  ASSERT_EQ(SelectedColumns(grid(2)), QList<int>{1});
  auto* menu = Find<QMenu>(dialog.get(), Q("PopupMenuLevel"));
  QStringList captions;
  for (QAction* action : menu->actions()) captions << action->text();
  EXPECT_EQ(captions, (QStringList{Q("Insert Level Before"), Q("Insert Level at End"), Q("Lump Levels"),
                                   Q("Delete Levels"), Q("Move Level..."), Q("Copy Level Names...")}));

  ChooseLevelItem(2, "InsertLevelBefore");
  // The new name is a tilde, the row's default letter and the new level's position. The old B2
  // keeps its name and moves to position 3.
  EXPECT_EQ(GridTexts(grid(2)), (QStringList{Q("B1"), Q("~B2"), Q("B2")}));
  EXPECT_EQ(Find<QSpinBox>(dialog.get(), Q("NLevels2"))->value(), 3);
  EXPECT_EQ(grid(2)->width(), 3 * 81 + 3);

  // Two selected columns add two levels, numbered 4 and 5 by position, with the same results
  // wording as for one. The cells become 2 x 5 x 2 = 20.
  Drag(grid(2), 0, 1);
  ChooseLevelItem(2, "InsertLevelAtEnd");
  EXPECT_EQ(GridTexts(grid(2)), (QStringList{Q("B1"), Q("~B2"), Q("B2"), Q("~B4"), Q("~B5")}));
  EXPECT_EQ(host.results, (QStringList{Q("Insert new level before B2 for factor B"),
                                       Q("Insert new level at end for factor B")}));
  EXPECT_EQ(dialog->workTable().NCells, 20);
}

TEST_F(ModifyTableTest, DragSelectsARangeToLumpAndStaysInItsGrid) {
  open(Table({{"A", 2}, {"L", 4}}));
  // Column 0 of grid 1 is selected beforehand, so that a selection made by the drag from grid 2
  // would show as a change.
  grid(1)->setCurrentCell(0, 0);
  SendMouse(grid(2)->viewport(), QEvent::MouseButtonPress, CellCentre(grid(2), 1), Qt::LeftButton, Qt::LeftButton);
  SendMouse(grid(1)->viewport(), QEvent::MouseMove, CellCentre(grid(1), 1), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(SelectedColumns(grid(1)), QList<int>{0}) << "a drag begun in grid 2 does not select in grid 1";
  SendMouse(grid(2)->viewport(), QEvent::MouseMove, CellCentre(grid(2), 2), Qt::NoButton, Qt::LeftButton);
  SendMouse(grid(2)->viewport(), QEvent::MouseButtonRelease, CellCentre(grid(2), 2), Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(SelectedColumns(grid(2)), (QList<int>{1, 2}));

  grid(2)->item(0, 3)->setText(Q("old"));  // typed before the right-click: taken
  ChooseLevelItem(2, "LumpLevels");
  EXPECT_EQ(GridTexts(grid(2)), (QStringList{Q("L1"), Q("~lumped"), Q("old")}));
  EXPECT_EQ(host.results, QStringList{Q("Lump level L2 to L3 for factor L")});
  // Lumping adds within each level of A: L2 and L3 hold 3 and 5 for A1, and 4 and 6 for A2.
  EXPECT_EQ(dialog->workTable().OBS, (dynInteger{0, 1, 2, 3 + 5, 4 + 6, 7, 8}));

  boxes.expectMessage();
  Drag(grid(2), 1, 1);
  ChooseLevelItem(2, "LumpLevels");
  EXPECT_EQ(boxes.lastText(), Q("Select more than one level for lump"));
}

TEST_F(ModifyTableTest, DeleteLevelsAsksFirst) {
  open(Table({{"A", 2}, {"L", 3}}));
  boxes.expectMessage();
  // Deleting two of three levels would leave one, below the minimum of two, so the refusal comes
  // in place of the data-loss question.
  Drag(grid(2), 0, 1);
  ChooseLevelItem(2, "DeleteLevels");
  EXPECT_EQ(boxes.lastText(),
            Q("A factor needs to leave at least 2 levels. If you want to delete the factor, follow instructions below."));

  Drag(grid(2), 1, 1);
  boxes.expectConfirm(ui::Answer::Cancel);
  ChooseLevelItem(2, "DeleteLevels");
  EXPECT_EQ(boxes.lastText(), Q("Data will be lost. OK to proceed?"));
  EXPECT_TRUE(host.results.isEmpty());
  EXPECT_EQ(dialog->workTable().NLevels[2], 3);

  boxes.expectConfirm(ui::Answer::Ok);
  // The selection outlives the cancelled question, so no new drag is needed.
  ChooseLevelItem(2, "DeleteLevels");
  EXPECT_EQ(host.results, QStringList{Q("Delete level L2 to L2 for factor L")});
  EXPECT_EQ(GridTexts(grid(2)), (QStringList{Q("L1"), Q("L3")}));
  // Level 2 held 3 and 4. These counts are dropped, not added to a neighbour.
  EXPECT_EQ(dialog->workTable().OBS, (dynInteger{0, 1, 2, 5, 6}));
}

TEST_F(ModifyTableTest, MoveLevelsThroughThePickList) {
  open(Table({{"L", 3}, {"B", 2}}));
  Drag(grid(1), 0, 0);
  // L1 already stands before L2, so that entry is left out and row 1 of the list is the end.
  AnswerPick({Q("Move Level"), Q("Move L1"), {Q("before L3"), Q("to end")}, {1}});
  ChooseLevelItem(1, "MoveLevel");
  EXPECT_EQ(host.results, QStringList{Q("Move L1 to the end for factor L")});
  EXPECT_EQ(GridTexts(grid(1)), (QStringList{Q("L2"), Q("L3"), Q("L1")}));
  EXPECT_EQ(dialog->workTable().OBS, (dynInteger{0, 2, 3, 1, 5, 6, 4}));

  boxes.expectMessage();
  Drag(grid(1), 0, 2);
  ChooseLevelItem(1, "MoveLevel");
  EXPECT_EQ(boxes.lastText(), Q("Can't move all levels."));
}

TEST_F(ModifyTableTest, CopyLevelNamesToChosenFactors) {
  open(Table({{"A", 3}, {"B", 2}, {"C", 4}}));
  Drag(grid(1), 0, 2);
  grid(1)->item(0, 0)->setText(Q("low"));
  AnswerPick({Q("Copy Level Names"), Q("Copy low-A3 from A"), {Q("to factor B"), Q("to factor C")}, {}});
  ChooseLevelItem(1, "CopyLevelNames");
  EXPECT_TRUE(host.results.isEmpty()) << "Cancel copies nothing";
  EXPECT_EQ(GridTexts(grid(2)), (QStringList{Q("B1"), Q("B2")}));

  AnswerPick({Q("Copy Level Names"), Q("Copy low-A3 from A"), {Q("to factor B"), Q("to factor C")}, {0, 1}});
  ChooseLevelItem(1, "CopyLevelNames");
  // Names go to the same positions in each target: B has room for two, C takes three and keeps C4.
  // Each target in the line is followed by a comma and a blank, the last one too.
  EXPECT_EQ(host.results, QStringList{Q("Copy level names low-A3 from factor A to B, C, ")});
  EXPECT_EQ(GridTexts(grid(2)), (QStringList{Q("low"), Q("A2")}));
  EXPECT_EQ(GridTexts(grid(3)), (QStringList{Q("low"), Q("A2"), Q("A3"), Q("C4")}));
}

TEST_F(ModifyTableTest, AbortKeepsTheTableAndTheWrittenLines) {
  open(Table({{"A", 2}, {"B", 2}, {"C", 2}}));
  ChooseFactorItem(1, "DeleteFactor1");
  Find<QPushButton>(dialog.get(), Q("AbortButton"))->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(host.table.ConTable.NFactors, 3);
  // Abort drops the work table, but the line written when the factor was deleted stays in the
  // results.
  EXPECT_EQ(host.results, QStringList{Q("Delete factor A")});
  EXPECT_FALSE(host.table.DataModified);
}

TEST_F(ModifyTableTest, OKWithAMissingNameListsItAndStays) {
  open(Table({{"A", 2}, {"B", 2}}));
  // A lone blank is trimmed to nothing and counts as missing. The complaint goes to the results,
  // not to a box.
  name(2)->setText(Q(" "));
  Find<QPushButton>(dialog.get(), Q("OKButton"))->click();
  EXPECT_EQ(host.results, QStringList{Q("Provide factor name, factor #2")});
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(host.table.ConTable.FactorNames[2], "B");

  boxes.expectConfirm(ui::Answer::No);
  dialog->close();
  EXPECT_EQ(boxes.lastText(), Q("Close OK (ignore any changes?"));
  EXPECT_TRUE(dialog->isVisible());

  // The ends are trimmed first, then each inner blank becomes one underscore, so two blanks give
  // two.
  name(2)->setText(Q(" Social  class "));
  Find<QPushButton>(dialog.get(), Q("OKButton"))->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(host.table.ConTable.FactorNames[2], "Social__class");
  EXPECT_EQ(host.table.ConTable.FactorIDs[2], "S");
}

}  // namespace
}  // namespace qora
