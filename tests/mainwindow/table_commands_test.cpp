// The main window's Run commands that define or modify the table, and its Edit commands on
// the count grid (menu, pop-up menu, keys, drag selection), driven through the real window.

#include "tests/mainwindow/main_window_fixture.h"

#include "core/table_files.h"
#include "tests/support/grid_access.h"
#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <functional>

namespace qora::test {
namespace {

QString Q(const char* text) { return QString::fromUtf8(text); }

// Delivers the event synchronously, so its effects can be checked as soon as this returns. The
// position is in the target's own coordinates. The button is the one whose change causes the
// event, while buttons are those held down once it has happened.
void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// The base class supplies the window and its grid. Commands reach them by three routes: menu
// actions, the pop-up menu and key events sent to the grid. Results are read back both from the
// table record and from the text on screen, so a change that reaches only one of them is noticed.
class TableCommandsTest : public ShownMainWindowTest {
 protected:
  // Factors A, B, C with 2, 3, 3 levels and counts 1..18 in cell order; slice A2 shown, so
  // grid row r, column c holds cell 2 + 2r + 6c (rows B, columns C, from 0).
  void ShowCountingTableAtSliceA2() {
    TConTableRec table = MakeTable({2, 3, 3});
    // OBS is used from index 1, so the loop runs up to and including NCells and leaves element 0
    // alone. Since every count equals its own cell index, a wrong cell shows up as a wrong number.
    for (int32_t k = 1; k <= table.NCells; ++k) table.OBS[static_cast<std::size_t>(k)] = k;
    window->current().ConTable = table;
    window->ShowConTable();
    // The table comes up at slice A1, so one click on JumpNext leads to A2. A slice other than the
    // first lets the tests tell a command that uses the slice shown from one that uses cell 1
    // onwards.
    QTest::mouseClick(Find<QPushButton>(window.get(), QStringLiteral("JumpNext")), Qt::LeftButton);
    ASSERT_EQ(Find<QComboBox>(window.get(), QStringLiteral("ComboBox3"))->currentText(), Q("A2"));
    // Cleared last, so that flags found set later come from the command under test and not from
    // this preparation.
    window->current().DataModified = false;
    window->current().TwoWayDataChanged = false;
    window->current().ModelsDataChanged = false;
  }
  // Factor A steps fastest, then B, then C, which gives strides 1, 2 and 6. Row 1, column 2 is
  // cell 2 + 2 + 12 = 16, and the counting table holds 16 there.
  static std::size_t CellA2(int row, int col) { return static_cast<std::size_t>(2 + 2 * row + 6 * col); }

  // The positions are relative to the viewport and follow scrolling, so the point must be sent to
  // grid->viewport() and not to the grid itself. The small offsets move it off the cell's border.
  QPoint At(int row, int col) const {
    return {grid->columnViewportPosition(col) + 10, grid->rowViewportPosition(row) + 5};
  }
  // A left-button drag over the count grid, as the user makes it.
  void Drag(int fromRow, int fromCol, int toRow, int toCol) {
    QWidget* viewport = grid->viewport();
    SendMouse(viewport, QEvent::MouseButtonPress, At(fromRow, fromCol), Qt::LeftButton, Qt::LeftButton);
    // No button changes state during a move, hence NoButton, but the left one must be reported as
    // held or the move would not count as a drag.
    SendMouse(viewport, QEvent::MouseMove, At(toRow, toCol), Qt::NoButton, Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseButtonRelease, At(toRow, toCol), Qt::LeftButton, Qt::NoButton);
  }
  Block Selected() const { return SelectedBlock(grid); }
  // Control is the default modifier, so Key(Qt::Key_Delete) sends Ctrl+Del. A plain key needs
  // Qt::NoModifier spelled out.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QTest::keyClick(grid, key, modifiers);
  }
  // The command as the grid's pop-up menu offers it.
  QAction* PopupCommand(const char* caption) {
    for (QAction* action : Find<QMenu>(window.get(), QStringLiteral("PopupMenu1"))->actions()) {
      if (action->text() == Q(caption)) return action;
    }
    ADD_FAILURE() << "no pop-up command " << caption;
    return nullptr;
  }

  QString Cell(int row, int col) const { return GridText(grid, row, col); }
  QString RowTotal(int row) { return GridText(Find<QTableView>(window.get(), Q("RowTotalsGrid")), row, 0); }
  QString ColTotal(int col) { return GridText(Find<QTableView>(window.get(), Q("ColTotalsGrid")), 0, col); }
  QString Label(const char* name) { return Find<QLabel>(window.get(), Q(name))->text(); }
  // A reference to the live counts, which changes along with the table. Take a copy to compare
  // before and after.
  const dynInteger& Counts() { return window->current().ConTable.OBS; }
  bool AllFlags() {
    const TCurrentTable& c = window->current();
    return c.DataModified && c.TwoWayDataChanged && c.ModelsDataChanged;
  }
  // Not the opposite of AllFlags: with one or two flags set, AllFlags is false and AnyFlag is
  // true. A test that nothing was touched therefore needs AnyFlag to be false.
  bool AnyFlag() {
    const TCurrentTable& c = window->current();
    return c.DataModified || c.TwoWayDataChanged || c.ModelsDataChanged;
  }
};

// ---- Run > Define a new table, Run > Modify this table ----

TEST_F(TableCommandsTest, DefiningANewTableReplacesTheTableAndForgetsTheFileName) {
  ShowCountingTableAtSliceA2();
  window->setTableFileName(TempPath(Q("old.qdf")));
  // The title is brought up to date by showing the table, so the new file name appears only after
  // this call.
  window->ShowConTable();
  ASSERT_EQ(window->windowTitle(), Q("QORA4 - old.qdf"));
  // Without a modified table there would be no offer to save, and the answer scripted below would
  // go unused.
  window->current().DataModified = true;

  ScriptedDialogs boxes;
  boxes.expectConfirm(ui::Answer::No);  // the offer to save the table being replaced
  // The script for the dialog has to be in place before the command is triggered, because the
  // dialog is already dealt with when trigger() returns and the checks follow at once.
  WhenModal([](QWidget* modal) {
    ASSERT_EQ(modal->objectName(), Q("DefineTable"));
    Find<QSpinBox>(modal, Q("NFactors1"))->setValue(2);
    Find<QLineEdit>(modal, Q("FactorName1"))->setText(Q("Sex"));
    // Factor 1 keeps the two levels the dialog proposes, so the table has 2 x 3 = 6 cells.
    Find<QSpinBox>(modal, Q("NLevels2"))->setValue(3);
    Find<QPushButton>(modal, Q("OKButton"))->click();
  });
  Action(*window, "RunNewTable")->trigger();

  EXPECT_EQ(boxes.texts(), QStringList{Q("old.qdf has been modified. Do you want to save it (yes lets you rename)?")});
  const TConTableRec& table = window->current().ConTable;
  EXPECT_EQ(table.NFactors, 2);
  EXPECT_EQ(table.FactorNames[1], "Sex");
  EXPECT_EQ(table.NCells, 6);
  // Seven zeros for six cells, because element 0 exists but is not a cell.
  EXPECT_EQ(table.OBS, dynInteger(7, 0));
  EXPECT_TRUE(AllFlags());
  EXPECT_EQ(window->tableFileName(), QString());
  EXPECT_EQ(window->windowTitle(), Q("QORA4 - "));
  // The grid shows the new table: rows "Sex", columns B with its three levels.
  EXPECT_EQ(Rows(grid), 2);
  EXPECT_EQ(Cols(grid), 3);
  EXPECT_EQ(Header(grid, Qt::Vertical, 1), Q("A2"));
  EXPECT_EQ(Header(grid, Qt::Horizontal, 2), Q("B3"));
  EXPECT_EQ(Cell(1, 2), Q("0"));
  EXPECT_EQ(Label("Label2"), Q("Sex"));
  EXPECT_EQ(Label("Label1"), Q("| B   Grand total = 0"));
  // Two factors fill the rows and columns and leave none to slice by, so the slice selector is
  // hidden and there is no next slice to jump to.
  EXPECT_TRUE(Find<QComboBox>(window.get(), Q("ComboBox3"))->isHidden());
  EXPECT_FALSE(Find<QPushButton>(window.get(), Q("JumpNext"))->isEnabled());
  EXPECT_EQ(window->width(), 3 * 81 + 408);
  // findChildren also looks through nested children and finds hidden widgets, so a dialog that was
  // merely closed would still be counted.
  EXPECT_EQ(window->findChildren<QDialog*>(Q("DefineTable")).size(), 0) << "the dialog is gone after use";
}

TEST_F(TableCommandsTest, CancellingTheSaveOfferOrAbortingLeavesTheTable) {
  ShowCountingTableAtSliceA2();
  window->current().DataModified = true;
  // Copied by value, since the record in the window could be changed by the command.
  const TConTableRec before = window->current().ConTable;

  ScriptedDialogs boxes;
  boxes.expectConfirm(ui::Answer::Cancel);
  WhenModal([](QWidget* modal) {
    // OK brings up the save offer, which is answered with Cancel. Control then returns here with
    // the dialog still open, and Abort has to close it or the command would never finish.
    Find<QPushButton>(modal, Q("OKButton"))->click();
    EXPECT_TRUE(modal->isVisible()) << "the dialog stays after a cancelled save offer";
    Find<QPushButton>(modal, Q("AbortButton"))->click();
  });
  Action(*window, "RunNewTable")->trigger();
  EXPECT_EQ(window->current().ConTable.OBS, before.OBS);
  EXPECT_EQ(window->current().ConTable.NFactors, 3);
  // This flag was set above and must survive, while TwoWayDataChanged was clear and must stay so:
  // a cancelled definition neither adds nor removes a change.
  EXPECT_TRUE(window->current().DataModified);
  EXPECT_FALSE(window->current().TwoWayDataChanged);
  // Cell 2 is the top left count of slice A2. A jump back to A1 would show 1 here.
  EXPECT_EQ(Cell(0, 0), Q("2")) << "the slice shown stays";
}

TEST_F(TableCommandsTest, YesToTheSaveOfferSavesTheOldTableBeforeTheNewOneComes) {
  ShowCountingTableAtSliceA2();
  window->current().DataModified = true;
  const QString saved = TempPath(Q("before.qdf"));
  ScriptedDialogs boxes;
  // Two boxes follow each other: Yes to the offer leads on to the file dialog, which returns the
  // path to save under.
  boxes.expectConfirm(ui::Answer::Yes);
  boxes.expectSaveFile(saved);
  // Nothing is filled in, so OK defines the table the dialog proposes, which has 8 cells. That
  // differs from the 18 of the old table, so the two cannot be confused below.
  WhenModal([](QWidget* modal) { Find<QPushButton>(modal, Q("OKButton"))->click(); });
  Action(*window, "RunNewTable")->trigger();

  TConTableRec reread;
  // Reading the file back shows which table was written: 18 cells ending in count 18 means the
  // save took place before the replacement.
  ASSERT_TRUE(OpenTableFile(reread, saved.toStdString(), [](const std::string&) { return false; }).ok);
  EXPECT_EQ(reread.NCells, 18);
  EXPECT_EQ(reread.OBS[18], 18);
  // The new table is not that file's table: it has no name and is unsaved.
  EXPECT_EQ(window->current().ConTable.NCells, 8);
  EXPECT_EQ(window->tableFileName(), QString());
  EXPECT_EQ(window->windowTitle(), Q("QORA4 - "));
  EXPECT_TRUE(window->current().DataModified);
}

TEST_F(TableCommandsTest, ModifyOKRenamesAndKeepsCountsAndFileName) {
  ShowCountingTableAtSliceA2();
  window->setTableFileName(TempPath(Q("kept.qdf")));
  window->ShowConTable();
  WhenModal([](QWidget* modal) {
    EXPECT_EQ(modal->windowTitle(), Q("QORA4: Modify kept.qdf"));
    Find<QLineEdit>(modal, Q("FactorName1"))->setText(Q("Age group"));
    Find<QPushButton>(modal, Q("OKButton"))->click();
  });
  Action(*window, "RunModifyTable")->trigger();
  const TConTableRec& table = window->current().ConTable;
  // The blank typed in the dialog is stored as an underscore, and the label below shows the stored
  // name rather than the typed one.
  EXPECT_EQ(table.FactorNames[1], "Age_group");
  EXPECT_EQ(table.OBS[18], 18);
  EXPECT_TRUE(AllFlags());
  EXPECT_EQ(window->tableFileName(), TempPath(Q("kept.qdf")));
  EXPECT_EQ(window->windowTitle(), Q("QORA4 - kept.qdf"));
  EXPECT_EQ(Label("Label3"), Q("Age_group"));
  EXPECT_EQ(Find<QComboBox>(window.get(), Q("ComboBox3"))->currentText(), Q("A1")) << "back at the first slice";
  // Renaming leaves the total at 1 + 2 + ... + 18 = 171.
  EXPECT_EQ(Label("Label1"), Q("| C   Grand total = 171"));
}

TEST_F(TableCommandsTest, ModifyAbortLeavesTheTable) {
  ShowCountingTableAtSliceA2();
  ScriptedDialogs boxes;  // Abort closes without a question
  WhenModal([](QWidget* modal) {
    Find<QLineEdit>(modal, Q("FactorName2"))->setText(Q("Changed"));
    Find<QPushButton>(modal, Q("AbortButton"))->click();
  });
  Action(*window, "RunModifyTable")->trigger();
  EXPECT_EQ(window->current().ConTable.FactorNames[2], "B");
  EXPECT_EQ(Label("Label2"), Q("B"));
  EXPECT_FALSE(AnyFlag());
  // An accepted change returns the view to A1, so finding A2 still selected shows that Abort did
  // not redisplay the table.
  EXPECT_EQ(Find<QComboBox>(window.get(), Q("ComboBox3"))->currentText(), Q("A2")) << "nothing was redrawn";
}

// ---- Edit commands on the count grid ----

TEST_F(TableCommandsTest, DraggedBlockIsCopiedFromTheSliceShownAndKeptByARightClick) {
  ShowCountingTableAtSliceA2();
  // The count is written straight into the record, behind the grid's back, so FillSlice is needed
  // to show it. It refills the grid while slice A2 stays the one shown.
  window->current().ConTable.OBS[CellA2(2, 2)] = StructuralZero;
  window->FillSlice();
  ScriptedDialogs boxes;
  // The drag runs up and to the left, yet the block is reported with its smaller row and column
  // first.
  Drag(2, 2, 1, 1);
  EXPECT_EQ(Selected(), (Block{1, 1, 2, 2}));
  // A right click opens the pop-up menu on the block, not on a new single cell.
  SendMouse(grid->viewport(), QEvent::MouseButtonPress, At(0, 0), Qt::RightButton, Qt::RightButton);
  SendMouse(grid->viewport(), QEvent::MouseButtonRelease, At(0, 0), Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(Selected(), (Block{1, 1, 2, 2}));

  // Emptied before each copy, so that text left by an earlier copy cannot make the next check
  // pass.
  QApplication::clipboard()->clear();
  PopupCommand("Copy")->trigger();
  // Rows are separated by CR LF, which also ends the last row, and columns by tabs. A structural
  // zero is copied as an asterisk. The cells are 10 and 16, then 12 and the former 18.
  EXPECT_EQ(QApplication::clipboard()->text(), Q("10\t16\r\n12\t*\r\n"));
  QApplication::clipboard()->clear();
  Key(Qt::Key_C);
  EXPECT_EQ(QApplication::clipboard()->text(), Q("10\t16\r\n12\t*\r\n"));
  EXPECT_FALSE(AnyFlag());
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(boxes.beeps(), 0);
}

TEST_F(TableCommandsTest, PasteIntoASelectionStoresCountsAndTotalsFollow) {
  ShowCountingTableAtSliceA2();
  ScriptedDialogs boxes;
  Drag(0, 1, 1, 2);
  // Bare line feeds and a missing final line end are accepted here, although Copy itself writes CR
  // LF after every row.
  QApplication::clipboard()->setText(Q("100\t*\n300\t400"));
  Key(Qt::Key_V);
  EXPECT_EQ(Cell(0, 1), Q("100"));
  EXPECT_EQ(Cell(0, 2), Q("*"));
  EXPECT_EQ(Cell(1, 2), Q("400"));
  EXPECT_EQ(Counts()[CellA2(0, 1)], 100);
  EXPECT_EQ(Counts()[CellA2(0, 2)], StructuralZero);
  EXPECT_EQ(Counts()[CellA2(1, 1)], 300);
  EXPECT_EQ(Counts()[CellA2(1, 2)], 400);
  // One index below a cell of slice A2 lies the cell with the same B and C in slice A1. For row 0,
  // column 1 these are cells 8 and 7.
  EXPECT_EQ(Counts()[CellA2(0, 1) - 1], 7) << "the other slice keeps its counts";
  // A structural zero adds nothing to a total, whatever number stands for it in OBS.
  EXPECT_EQ(RowTotal(0), Q("102"));  // 2 + 100 + *
  EXPECT_EQ(ColTotal(2), Q("418"));  // * + 400 + 18
  // Slice A2 held 2 + 4 + ... + 18 = 90. Taking away the replaced 48 and adding 800 gives 842.
  EXPECT_EQ(Find<QLabel>(window.get(), Q("TableTotalPanel"))->text(), Q("842"));
  // 171 in all, less 8, 14, 10, 16 replaced, plus 100, 300, 400.
  EXPECT_EQ(Label("Label1"), Q("| C   Grand total = 923"));
  EXPECT_TRUE(AllFlags());
  EXPECT_TRUE(boxes.shown().empty());

  // A refused paste shows its box and changes nothing.
  window->current().DataModified = false;
  // A copy is needed here, as Counts() would otherwise be compared with itself.
  const dynInteger counts = Counts();
  boxes.expectMessage();
  // One row of three values does not fit the two by two block that is still selected from the
  // drag.
  QApplication::clipboard()->setText(Q("1\t2\t3\r\n"));
  PopupCommand("Paste")->trigger();
  EXPECT_EQ(boxes.lastText(), Q("Area seleted for paste must match items copied."));
  EXPECT_EQ(Counts(), counts);
  EXPECT_EQ(Cell(0, 1), Q("100"));
  EXPECT_FALSE(window->current().DataModified);
}

TEST_F(TableCommandsTest, CutAndDeleteClearTheSelection) {
  ShowCountingTableAtSliceA2();
  ScriptedDialogs boxes;
  Drag(0, 0, 0, 1);
  // Cells 2 and 8 go to the clipboard and become 0. Row 0 keeps only its 14, and the grand total
  // falls from 171 to 161.
  Key(Qt::Key_X);
  EXPECT_EQ(QApplication::clipboard()->text(), Q("2\t8\r\n"));
  EXPECT_EQ(Cell(0, 0), Q("0"));
  EXPECT_EQ(Counts()[CellA2(0, 0)], 0);
  EXPECT_EQ(Counts()[CellA2(0, 1)], 0);
  EXPECT_EQ(RowTotal(0), Q("14"));
  EXPECT_EQ(Label("Label1"), Q("| C   Grand total = 161"));
  EXPECT_TRUE(AllFlags());

  // Pressing and releasing in the same cell selects just that cell.
  Drag(2, 2, 2, 2);
  Key(Qt::Key_Delete);  // Ctrl+Del
  EXPECT_EQ(QApplication::clipboard()->text(), Q("2\t8\r\n")) << "Delete leaves the clipboard alone";
  EXPECT_EQ(Counts()[CellA2(2, 2)], 0);
  EXPECT_EQ(ColTotal(2), Q("30"));  // 14 + 16 + 0
  // The cell was already cleared, so Cut copies a 0: an empty count is written as a digit, not as
  // blank text.
  Action(*window, "EditCut")->trigger();  // the menu's Cut on the same cell
  EXPECT_EQ(QApplication::clipboard()->text(), Q("0\r\n"));
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(TableCommandsTest, CtrlASelectsEveryCountAndCtrlShiftSSavesAs) {
  ShowCountingTableAtSliceA2();
  ScriptedDialogs boxes;  // Ctrl+A must not reach Save As
  Key(Qt::Key_A);
  EXPECT_EQ(Selected(), (Block{0, 0, 2, 2}));
  Action(*window, "EditCopy")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), Q("2\t8\t14\r\n4\t10\t16\r\n6\t12\t18\r\n"));
  EXPECT_TRUE(boxes.shown().empty());

  // An empty path stands for a cancelled file dialog.
  boxes.expectSaveFile(QString());  // the user cancels
  Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  // Asserted rather than expected, because front() on the next line needs an element.
  ASSERT_EQ(boxes.shown().size(), 1U);
  EXPECT_EQ(boxes.shown().front().kind, ScriptedDialogs::Kind::SaveFile);
}

TEST_F(TableCommandsTest, CommandsFinishAnOpenCellEditFirst) {
  ShowCountingTableAtSliceA2();
  ScriptedDialogs boxes;
  SetCurrentCell(grid, 0, 0);
  QTest::keyClicks(grid, Q("7"));  // opens the cell editor
  ASSERT_NE(Editor(), nullptr);
  // The count reaches the table with each keystroke, while the editor is still open.
  EXPECT_EQ(Counts()[CellA2(0, 0)], 7);
  Action(*window, "EditCopy")->trigger();  // from the menu, the editor still open
  EXPECT_EQ(QApplication::clipboard()->text(), Q("7\r\n")) << "the count being typed, not the one before";
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_EQ(Cell(0, 0), Q("7"));

  // Within the editor the clipboard keys edit the text being typed.
  SetCurrentCell(grid, 1, 1);
  QTest::keyClicks(grid, Q("1"));
  ASSERT_NE(Editor(), nullptr);
  QApplication::clipboard()->setText(Q("23"));
  // The key goes to the editor and not to the grid, so the clipboard text is inserted after the
  // typed 1, giving 123. Handled as a grid command, it would have replaced the cell with 23.
  QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Editor()->text(), Q("123"));
  EXPECT_EQ(Counts()[CellA2(1, 1)], 123);
  EXPECT_EQ(boxes.beeps(), 0);
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(TableCommandsTest, ShiftClickAndShiftArrowExtendTheSelectionFromTheCurrentCell) {
  ShowCountingTableAtSliceA2();
  QWidget* viewport = grid->viewport();
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, At(1, 1));
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, At(2, 2));
  EXPECT_EQ(Selected(), (Block{1, 1, 2, 2}));
  // The block now spans the anchor (1,1) and the new corner (0,0). Had the earlier block been
  // extended instead, it would reach down to (2,2).
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, At(0, 0));
  EXPECT_EQ(Selected(), (Block{0, 0, 1, 1})) << "the first cell stays the anchor";
  Action(*window, "EditCopy")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), Q("2\t8\r\n4\t10\r\n"));

  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, At(0, 0));
  // Each arrow moves the far corner by one cell while (0,0) remains the anchor, so Right and then
  // Down give a two by two block.
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Selected(), (Block{0, 0, 1, 1}));
}

// ---- Undo and Redo ----

struct TableState {
  int32_t nFactors;
  decltype(TConTableRec::FactorNames) factorNames;
  dynInteger counts;
  bool operator==(const TableState&) const = default;
};

TableState StateOf(const TConTableRec& table) { return {table.NFactors, table.FactorNames, table.OBS}; }

// Declared ahead because ChangeCase takes an UndoTest in its function type, while UndoTest needs
// the complete ChangeCase as its parameter.
class UndoTest;

struct ChangeCase {
  const char* name;
  std::function<void(UndoTest&)> change;
};

// Drag and Key are protected in the base and made public here, because the lambdas that make the
// changes are not members of the fixture.
class UndoTest : public TableCommandsTest, public ::testing::WithParamInterface<ChangeCase> {
 public:
  using TableCommandsTest::Drag;
  using TableCommandsTest::Key;
  // The first character goes to the grid and opens the editor, and the rest must go to that
  // editor. For "55" each gets one 5; for a single character the second call types nothing. Return
  // ends the entry.
  void Type(int row, int col, const char* keys) {
    SetCurrentCell(grid, row, col);
    QTest::keyClicks(grid, Q(keys).left(1));
    QTest::keyClicks(Editor(), Q(keys).mid(1));
    QTest::keyClick(Editor(), Qt::Key_Return);
  }
  // Pastes into whatever is selected, so a block of the same shape as the text has to be selected
  // first.
  void Paste(const char* text) {
    QApplication::clipboard()->setText(Q(text));
    Key(Qt::Key_V);
  }
  void RunDialog(const char* command, std::function<void(QWidget*)> fill) {
    // The function is captured by value because it is called later, once the dialog is up. It
    // fills in the fields before OK is clicked.
    WhenModal([fill](QWidget* modal) {
      fill(modal);
      Find<QPushButton>(modal, Q("OKButton"))->click();
    });
    Action(*window, command)->trigger();
  }
};

// Each kind of change is one step: undone, the table, its view and its flags are as before;
// redone, as after.
TEST_P(UndoTest, EachChangeIsOneStepBackAndForth) {
  ShowCountingTableAtSliceA2();
  ScriptedDialogs boxes;
  const TableState before = StateOf(window->current().ConTable);
  GetParam().change(*this);
  const TableState after = StateOf(window->current().ConTable);
  // If the change did nothing, undoing it would prove nothing, so the test stops here.
  ASSERT_NE(after, before);
  ASSERT_TRUE(AllFlags());

  Key(Qt::Key_Z);
  EXPECT_EQ(StateOf(window->current().ConTable), before);
  EXPECT_EQ(Rows(grid), 3);
  // Undoing may leave another slice on show, depending on the kind of change. The expected text is
  // therefore looked up through GridCellIndex, which counts rows and columns from 1, while Cell
  // counts from 0.
  EXPECT_EQ(Cell(0, 0), QString::number(window->current().ConTable.OBS[static_cast<std::size_t>(window->GridCellIndex(1, 1))]));
  EXPECT_EQ(Label("Label1"), Q("| C   Grand total = 171"));
  const TCurrentTable& current = window->current();
  EXPECT_FALSE(current.DataModified) << "back at the table as it was";
  EXPECT_TRUE(current.TwoWayDataChanged && current.ModelsDataChanged) << "the analysis windows are offered it";
  // Nothing is left to undo after one step, so the whole change, even a block of several cells,
  // was recorded as one.
  EXPECT_FALSE(Action(*window, "EditUndo")->isEnabled());

  Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(StateOf(window->current().ConTable), after);
  // The reference taken above still refers to the window's current table, so it shows the flag as
  // it is after Redo.
  EXPECT_TRUE(current.DataModified);
  EXPECT_FALSE(Action(*window, "EditRedo")->isEnabled());
  EXPECT_TRUE(boxes.shown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, UndoTest,
    ::testing::Values(ChangeCase{"typed", [](UndoTest& t) { t.Type(0, 0, "55"); }},
                      ChangeCase{"pasted",
                                 [](UndoTest& t) {
                                   t.Drag(0, 0, 1, 1);
                                   t.Paste("1\t2\n3\t*");
                                 }},
                      ChangeCase{"cut",
                                 [](UndoTest& t) {
                                   t.Drag(0, 0, 2, 0);
                                   t.Key(Qt::Key_X);
                                 }},
                      ChangeCase{"deleted",
                                 [](UndoTest& t) {
                                   t.Drag(0, 0, 0, 2);
                                   t.Key(Qt::Key_Delete);
                                 }},
                      ChangeCase{"defined",
                                 [](UndoTest& t) {
                                   // The table is unmodified at this point, so OK replaces it
                                   // without offering to save. That is why no answer is scripted
                                   // and no box may appear.
                                   t.RunDialog("RunNewTable", [](QWidget* modal) {
                                     Find<QSpinBox>(modal, Q("NFactors1"))->setValue(2);
                                   });
                                 }},
                      ChangeCase{"modified",
                                 [](UndoTest& t) {
                                   t.RunDialog("RunModifyTable", [](QWidget* modal) {
                                     Find<QLineEdit>(modal, Q("FactorName1"))->setText(Q("Age"));
                                   });
                                 }}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// Uses the parameterized fixture only for its helpers. A TEST_F has no parameter, so GetParam must
// not be called here.
TEST_F(UndoTest, TheSavedStateIsUnmodifiedAndOpeningAFileStartsAfresh) {
  if (!TableFilesAvailable()) GTEST_SKIP() << "needs the real table-file reader and writer";
  ShowCountingTableAtSliceA2();
  ScriptedDialogs boxes;
  Type(0, 0, "5");
  const QString saved = TempPath(Q("saved.qdf"));
  boxes.expectSaveFile(saved);
  Action(*window, "FileSaveAs1")->trigger();
  ASSERT_FALSE(window->current().DataModified);
  Type(0, 1, "6");
  // An entry still open is finished first and undone as one step.
  SetCurrentCell(grid, 1, 1);
  QTest::keyClicks(grid, Q("7"));
  // Only the open entry is undone: row 1, column 1 returns from 7 to 10, while the finished 6
  // beside it stays until the next Undo.
  QTest::keyClick(Editor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Counts()[CellA2(1, 1)], 10);
  EXPECT_EQ(Counts()[CellA2(0, 1)], 6);
  Key(Qt::Key_Z);
  EXPECT_EQ(Counts()[CellA2(0, 1)], 8);
  // Unmodified means equal to the last saved state, not to the first one. Undoing the 6 arrives at
  // the save, and undoing the 5 goes past it, so the flag comes on again.
  EXPECT_FALSE(window->current().DataModified) << "as saved";
  Key(Qt::Key_Z);
  EXPECT_EQ(Counts()[CellA2(0, 0)], 2);
  EXPECT_TRUE(window->current().DataModified) << "before the save";

  boxes.expectOpenFile(saved);
  boxes.expectConfirm(ui::Answer::No);  // the offer to save the modified table
  Action(*window, "FileOpen1")->trigger();
  // The file holds the 5 that was saved, not the 2 that Undo had restored. Opening it also empties
  // both the undo and the redo steps.
  EXPECT_EQ(Counts()[CellA2(0, 0)], 5);
  EXPECT_FALSE(Action(*window, "EditUndo")->isEnabled());
  EXPECT_FALSE(Action(*window, "EditRedo")->isEnabled());
}

TEST_F(TableCommandsTest, KeyboardMovesBringTheCurrentCellIntoView) {
  // Forty columns are wider than the viewport, so the last one can be seen only after scrolling.
  TConTableRec table = MakeTable({2, 40});
  window->current().ConTable = table;
  window->ShowConTable();
  SetCurrentCell(grid, 0, 0);
  Key(Qt::Key_End, Qt::NoModifier);
  ASSERT_EQ(grid->currentIndex().column(), 39);
  EXPECT_GT(grid->horizontalScrollBar()->value(), 0);
  // The right edge of the last column must lie inside the viewport, so a partly visible cell is
  // not enough.
  EXPECT_LE(grid->columnViewportPosition(39) + grid->columnWidth(39), grid->viewport()->width());
}

}  // namespace
}  // namespace qora::test
