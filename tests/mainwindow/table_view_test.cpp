// The count grid: slices, navigation, typing and totals, driven by real key and mouse events.

#include "tests/mainwindow/main_window_fixture.h"

#include "tests/support/grid_access.h"
#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

namespace qora::test {
namespace {

class TableViewTest : public ShownMainWindowTest {
 protected:
  void Show(const TConTableRec& table) {
    window->current().ConTable = table;
    window->ShowConTable();
  }

  QString Text(const char* name) { return Find<QLabel>(window.get(), QString::fromLatin1(name))->text(); }
  QComboBox* List(int i) { return Find<QComboBox>(window.get(), QStringLiteral("ComboBox%1").arg(i)); }
  void Click(const char* button) {
    QTest::mouseClick(Find<QPushButton>(window.get(), QString::fromLatin1(button)), Qt::LeftButton);
  }
  QString Cell(int row, int col) { return GridText(grid, row, col); }
  QString RowTotal(int row) {
    return GridText(Find<QTableView>(window.get(), QStringLiteral("RowTotalsGrid")), row, 0);
  }
  QString ColTotal(int col) {
    return GridText(Find<QTableView>(window.get(), QStringLiteral("ColTotalsGrid")), 0, col);
  }
  std::pair<QString, QString> Slice() { return {List(3)->currentText(), List(4)->currentText()}; }
  const dynInteger& Counts() { return window->current().ConTable.OBS; }

  // Types into a count cell as a user would: the first key opens the cell editor, the
  // others go to it.
  void TypeInto(int row, int col, const QString& keys) {
    grid->setFocus();
    SetCurrentCell(grid, row, col);
    for (const QChar key : keys) {
      QWidget* target = Editor() != nullptr ? static_cast<QWidget*>(Editor()) : grid;
      QTest::keyClicks(target, QString(key));
    }
  }
  void PressKey(Qt::Key key) {
    QWidget* target = Editor() != nullptr ? static_cast<QWidget*>(Editor()) : grid;
    QTest::keyClick(target, key);
  }
};

TEST_F(TableViewTest, FourFactorSlicesStepLikeAnOdometer) {
  Show(MakeTable({2, 3, 2, 2}));
  EXPECT_EQ(Text("Label3"), QStringLiteral("A"));
  EXPECT_EQ(Text("Label4"), QStringLiteral("B"));
  EXPECT_FALSE(List(4)->isHidden());
  EXPECT_TRUE(List(5)->isHidden());
  using S = std::pair<QString, QString>;
  const auto s = [](const char* a, const char* b) { return S{QString::fromLatin1(a), QString::fromLatin1(b)}; };
  EXPECT_EQ(Slice(), s("A1", "B1"));
  Click("JumpPrior");
  EXPECT_EQ(Slice(), s("A1", "B1")) << "nothing before the first slice";
  const std::vector<S> walk{s("A1", "B2"), s("A1", "B3"), s("A2", "B1"), s("A2", "B2"), s("A2", "B3")};
  for (const S& expected : walk) {
    Click("JumpNext");
    EXPECT_EQ(Slice(), expected);
  }
  Click("JumpNext");
  EXPECT_EQ(Slice(), s("A2", "B3")) << "nothing after the last slice";
  Click("JumpPrior");
  EXPECT_EQ(Slice(), s("A2", "B2"));
  Click("JumpFirst");
  EXPECT_EQ(Slice(), s("A1", "B1"));
  Click("JumpLast");
  EXPECT_EQ(Slice(), s("A2", "B3"));
}

TEST_F(TableViewTest, TheGridShowsTheSelectedSliceAndPickingALevelRedraws) {
  TConTableRec table = MakeTable({2, 3, 2});
  for (int32_t k = 1; k <= table.NCells; ++k) table.OBS[static_cast<std::size_t>(k)] = k;
  table.OBS[12] = StructuralZero;
  Show(table);
  // Rows are factor B, columns factor C; the slice holds A at level 1.
  EXPECT_EQ(Cell(0, 0), QStringLiteral("1"));
  EXPECT_EQ(Cell(2, 1), QStringLiteral("11"));
  QTest::keyClick(List(3), Qt::Key_Down);  // the user picks A2
  EXPECT_EQ(List(3)->currentText(), QStringLiteral("A2"));
  EXPECT_EQ(Cell(1, 0), QStringLiteral("4"));
  EXPECT_EQ(Cell(2, 1), QStringLiteral("*"));
  EXPECT_EQ(RowTotal(2), QStringLiteral("6")) << "a structural zero adds nothing";
  EXPECT_EQ(ColTotal(1), QStringLiteral("18"));  // 8 + 10
  EXPECT_EQ(Find<QLabel>(window.get(), QStringLiteral("TableTotalPanel"))->text(), QStringLiteral("30"));
  EXPECT_EQ(Text("Label1"), QStringLiteral("| C   Grand total = 66"));  // 1 + ... + 11
}

TEST_F(TableViewTest, TwoFactorsShowNoListsAndNoJumps) {
  Show(MakeTable({3, 4}));
  EXPECT_EQ(Rows(grid), 3);
  EXPECT_EQ(Cols(grid), 4);
  for (int i = 3; i <= 7; ++i) EXPECT_TRUE(List(i)->isHidden()) << i;
  for (const char* name : {"JumpFirst", "JumpPrior", "JumpNext", "JumpLast"}) {
    EXPECT_FALSE(Find<QPushButton>(window.get(), QString::fromLatin1(name))->isEnabled()) << name;
  }
  EXPECT_EQ(window->width(), 4 * 81 + 408);
}

TEST_F(TableViewTest, TotalsAddBeyondThe32BitRange) {
  TConTableRec table = MakeTable({2, 2});
  table.OBS[1] = 2'000'000'000;
  table.OBS[3] = 2'000'000'000;
  Show(table);
  EXPECT_EQ(RowTotal(0), QStringLiteral("4000000000"));
  EXPECT_EQ(Text("Label1"), QStringLiteral("| B   Grand total = 4000000000"));
}

TEST_F(TableViewTest, TypedCountsAreStoredWithTotalsAndFlagsFollowing) {
  ScriptedDialogs dialogs;
  TypeInto(0, 1, QStringLiteral("42"));
  // Cell (B1, C2) of slice A1 is cell 5.
  EXPECT_EQ(Counts()[5], 42);
  EXPECT_EQ(RowTotal(0), QStringLiteral("42"));
  EXPECT_EQ(ColTotal(1), QStringLiteral("42"));
  EXPECT_EQ(Text("Label1"), QStringLiteral("| C   Grand total = 42"));
  const TCurrentTable& current = window->current();
  EXPECT_TRUE(current.DataModified && current.TwoWayDataChanged && current.ModelsDataChanged);

  PressKey(Qt::Key_Tab);  // commits and moves on
  TypeInto(1, 0, QStringLiteral("7"));
  PressKey(Qt::Key_Tab);
  EXPECT_EQ(Cell(0, 1), QStringLiteral("42"));
  EXPECT_EQ(Cell(1, 0), QStringLiteral("7"));
  EXPECT_EQ(Counts()[3], 7);
  EXPECT_EQ(Find<QLabel>(window.get(), QStringLiteral("TableTotalPanel"))->text(), QStringLiteral("49"));

  TypeInto(0, 1, QStringLiteral("5"));
  PressKey(Qt::Key_Backspace);
  EXPECT_EQ(Counts()[5], 0) << "a cleared cell holds 0";
  EXPECT_EQ(RowTotal(0), QStringLiteral("0"));
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(TableViewTest, AStarMakesAStructuralZeroThatNoTotalCounts) {
  ScriptedDialogs dialogs;
  TypeInto(0, 0, QStringLiteral("9"));
  PressKey(Qt::Key_Tab);
  dialogs.expectMessage();
  TypeInto(0, 0, QStringLiteral("5*"));
  EXPECT_EQ(dialogs.lastText(), QStringLiteral("5* set to *"));
  EXPECT_EQ(Editor()->text(), QStringLiteral("*"));
  EXPECT_EQ(Counts()[1], StructuralZero);
  EXPECT_EQ(RowTotal(0), QStringLiteral("0"));
  EXPECT_EQ(Text("Label1"), QStringLiteral("| C   Grand total = 0"));
  PressKey(Qt::Key_Tab);
  EXPECT_EQ(Cell(0, 0), QStringLiteral("*"));

  TypeInto(1, 1, QStringLiteral("*"));
  EXPECT_EQ(Counts()[7], StructuralZero);
  EXPECT_EQ(dialogs.shown().size(), 1U) << "a lone * needs no message";
}

TEST_F(TableViewTest, SevenDigitsAreCutToSix) {
  ScriptedDialogs dialogs;
  dialogs.expectMessage();
  TypeInto(1, 1, QStringLiteral("1234567"));
  EXPECT_EQ(dialogs.lastText(), QStringLiteral("1234567 truncated to 6 digits"));
  EXPECT_EQ(Editor()->text(), QStringLiteral("123456"));
  EXPECT_EQ(Counts()[7], 123456);
}

TEST_F(TableViewTest, PastedTextThatIsNoCountIsRefusedAndChangesNothing) {
  ScriptedDialogs dialogs;
  TypeInto(1, 1, QStringLiteral("8"));
  window->current().DataModified = false;
  dialogs.expectMessage();
  QApplication::clipboard()->setText(QStringLiteral("-3"));
  Editor()->paste();
  EXPECT_EQ(dialogs.shown().back().messageKind, ui::MsgKind::Error);
  EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("8-3")));
  EXPECT_EQ(Editor()->text(), QStringLiteral("8"));
  EXPECT_EQ(Counts()[7], 8);
  EXPECT_FALSE(window->current().DataModified);

  // Pasted digits beyond six are cut to six, so a typed count always fits 32 bits.
  dialogs.expectMessage();
  QApplication::clipboard()->setText(QStringLiteral("99999999999"));
  Editor()->paste();
  EXPECT_EQ(Counts()[7], 899999);
}

TEST_F(TableViewTest, OtherCharactersBeepAndNeverReachACell) {
  ScriptedDialogs dialogs;
  TypeInto(0, 0, QStringLiteral("3"));
  for (const char* key : {"a", "x", "-", " ", "."}) QTest::keyClicks(Editor(), QString::fromLatin1(key));
  EXPECT_EQ(dialogs.beeps(), 5);
  EXPECT_EQ(Editor()->text(), QStringLiteral("3"));
  EXPECT_EQ(Counts()[1], 3);
  PressKey(Qt::Key_Tab);
  SetCurrentCell(grid, 1, 1);
  QTest::keyClicks(grid, QStringLiteral("q"));
  EXPECT_EQ(dialogs.beeps(), 6);
  EXPECT_EQ(Cell(1, 1), QStringLiteral("0"));
}

TEST_F(TableViewTest, ReturnAndEnterFinishTheEntryAndMoveOnAsTabDoes) {
  ScriptedDialogs dialogs;
  TypeInto(0, 0, QStringLiteral("42"));
  PressKey(Qt::Key_Return);
  EXPECT_EQ(Counts()[1], 42);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 1));
  TypeInto(0, 1, QStringLiteral("5"));
  QTest::keyClick(Editor(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(Counts()[5], 5);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 0)) << "past the row's end, as Tab";
  // Without an open editor Return moves too; with Shift it moves back.
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 1));
  QTest::keyClick(grid, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 0));
  EXPECT_EQ(Cell(0, 0), QStringLiteral("42"));
  EXPECT_EQ(dialogs.beeps(), 0);
}

TEST_F(TableViewTest, EscapeRestoresTheCountAndTheFlagsTheEntryBeganWith) {
  TConTableRec table = MakeTable({2, 2, 2});
  table.OBS[1] = 9;
  Show(table);
  TCurrentTable& current = window->current();
  current.DataModified = current.TwoWayDataChanged = current.ModelsDataChanged = false;
  ScriptedDialogs dialogs;
  TypeInto(0, 0, QStringLiteral("35"));
  ASSERT_EQ(Counts()[1], 35);
  ASSERT_EQ(RowTotal(0), QStringLiteral("35"));
  PressKey(Qt::Key_Escape);
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_EQ(Counts()[1], 9);
  EXPECT_EQ(Cell(0, 0), QStringLiteral("9"));
  EXPECT_EQ(RowTotal(0), QStringLiteral("9"));
  EXPECT_EQ(Text("Label1"), QStringLiteral("| C   Grand total = 9"));
  EXPECT_FALSE(current.DataModified || current.TwoWayDataChanged || current.ModelsDataChanged);
  EXPECT_FALSE(Action(*window, "EditUndo")->isEnabled()) << "nothing changed, nothing to undo";
  EXPECT_EQ(dialogs.beeps(), 0);
}

TEST_F(TableViewTest, TheStatusBarNamesTheCurrentCellAndShowsHints) {
  TConTableRec table = MakeTable({2, 2, 3});
  table.OBS[static_cast<std::size_t>(CellIndex({0, 2, 1, 3}, table.NLevels, 3))] = 32;
  Show(table);
  Click("JumpNext");
  auto* status = Find<QLabel>(window.get(), QStringLiteral("CellStatus"));
  SetCurrentCell(grid, 0, 2);
  EXPECT_EQ(status->text(), QStringLiteral("A = A2, B = B1, C = C3: 32"));
  TypeInto(0, 2, QStringLiteral("7"));
  EXPECT_EQ(status->text(), QStringLiteral("A = A2, B = B1, C = C3: 7")) << "follows the count typed";
  PressKey(Qt::Key_Tab);

  QAction* open = Action(*window, "FileOpen1");
  open->showStatusText(window.get());
  EXPECT_EQ(window->statusBar()->currentMessage(), open->statusTip());
}

TEST_F(TableViewTest, NInTheBottomRightCellShowsTheNextSlice) {
  TConTableRec table = MakeTable({2, 2, 2});
  for (int32_t k = 1; k <= table.NCells; ++k) table.OBS[static_cast<std::size_t>(k)] = 10 * k;
  Show(table);
  ScriptedDialogs dialogs;
  grid->setFocus();
  SetCurrentCell(grid, 0, 1);
  QTest::keyClicks(grid, QStringLiteral("n"));
  EXPECT_EQ(List(3)->currentText(), QStringLiteral("A1")) << "elsewhere n does nothing";
  TypeInto(1, 1, QStringLiteral("7"));
  QTest::keyClicks(Editor(), QStringLiteral("n"));
  EXPECT_EQ(List(3)->currentText(), QStringLiteral("A2"));
  EXPECT_EQ(Counts()[7], 7) << "the count typed before n stays";
  EXPECT_EQ(Cell(1, 1), QStringLiteral("80")) << "the next slice shows its own counts";
  EXPECT_EQ(Counts()[8], 80);
  EXPECT_EQ(dialogs.beeps(), 0);
}

}  // namespace
}  // namespace qora::test
