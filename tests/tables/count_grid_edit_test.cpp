#include "ui/count_grid_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableWidget>

#include "ui/grid_selection.h"
#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"

namespace qora {
namespace {

QString Q(const char* text) { return QString::fromUtf8(text); }

// A two-factor table shown as the main window shows a slice: header row and column inside the
// grid, factor 1 down the rows, factor 2 across the columns; counts 1..6 in cell order.
class CountGridTest : public testing::Test {
 protected:
  CountGridTest() : grid(3, 4) {
    TConTableRec& table = current.ConTable;
    table.NFactors = 2;
    table.NLevels = {0, 2, 3};
    table.NCells = 6;
    table.OBS = {0, 1, 2, 3, 4, 5, 6};
    view.grid = &grid;
    view.fixedRows = 1;
    view.fixedCols = 1;
    view.cellIndex = [this](int row, int col) {
      return CellIndex(integer7{0, row, col}, current.ConTable.NLevels, current.ConTable.NFactors);
    };
    grid.horizontalHeader()->hide();
    grid.verticalHeader()->hide();
    fill();
  }

  void fill() {
    for (int r = 1; r <= 2; ++r) {
      for (int c = 1; c <= 3; ++c) {
        const int32_t count = current.ConTable.OBS[static_cast<size_t>(view.cellIndex(r, c))];
        grid.setItem(r, c, new QTableWidgetItem(count == -1 ? Q("*") : QString::number(count)));
      }
    }
  }
  QString text(int r, int c) { return grid.item(r, c)->text(); }
  int32_t count(int r, int c) { return current.ConTable.OBS[static_cast<size_t>(view.cellIndex(r, c))]; }
  void select(int top, int left, int bottom, int right) { ui::SelectCellRange(&grid, top, left, bottom, right); }
  static QClipboard* clipboard() { return QGuiApplication::clipboard(); }

  // A refused paste changes no cell, no count and no flag.
  void expectUnchanged(const dynInteger& counts) {
    EXPECT_EQ(current.ConTable.OBS, counts);
    EXPECT_FALSE(current.DataModified || current.TwoWayDataChanged || current.ModelsDataChanged);
    for (int r = 1; r <= 2; ++r)
      for (int c = 1; c <= 3; ++c) EXPECT_EQ(text(r, c), QString::number(count(r, c)));
  }

  QTableWidget grid;
  TCurrentTable current;
  ui::CountGridView view;
  test::ScriptedDialogs boxes;
};

TEST_F(CountGridTest, CopyOfABlockEndsEveryRowWithCrLf) {
  current.ConTable.OBS[4] = -1;
  fill();
  select(1, 1, 2, 3);
  ui::EditCopy(view, current);
  EXPECT_EQ(clipboard()->text(), Q("1\t3\t5\r\n2\t*\t6\r\n"));
  // A word processor gets the same block as a table beside the text.
  ASSERT_TRUE(clipboard()->mimeData()->hasHtml());
  EXPECT_TRUE(clipboard()->mimeData()->html().contains(
      Q("<tr><td style=\"text-align:right\">2</td><td style=\"text-align:right\">*</td>"
        "<td style=\"text-align:right\">6</td></tr>")));
  EXPECT_FALSE(current.DataModified);

  ui::SelectAllCells(view);
  EXPECT_EQ(ui::CopyCells(view, current.ConTable, false, false), Q("1\t3\t5\r\n2\t*\t6\r\n"))
      << "select all leaves the level names out";
}

TEST_F(CountGridTest, PasteFillsAMatchingSelection) {
  // As copied here, and as a spreadsheet writes it: bare line feeds, no end after the last row.
  for (const auto& [pasted, first] : {std::pair{"7\t8\t9\r\n10\t11\t12\r\n", 7}, std::pair{"17\t18\t19\n20\t21\t22", 17}}) {
    clipboard()->setText(Q(pasted));
    select(1, 1, 2, 3);
    ASSERT_TRUE(ui::PasteCells(view, current, nullptr));
    EXPECT_EQ(text(1, 3), QString::number(first + 2));
    EXPECT_EQ(count(1, 1), first);
    EXPECT_EQ(count(2, 3), first + 5);
    EXPECT_TRUE(current.DataModified && current.TwoWayDataChanged && current.ModelsDataChanged);
  }
  // Only the totals are compared: 1 2 3 / 4 fits two rows of two.
  clipboard()->setText(Q("1\t2\t3\r\n4\r\n"));
  select(1, 1, 2, 2);
  ASSERT_TRUE(ui::PasteCells(view, current, nullptr));
  EXPECT_EQ((std::vector{count(1, 1), count(1, 2), count(2, 1), count(2, 2)}), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(CountGridTest, RefusedPastesChangeNothing) {
  struct Case {
    const char* text;
    int rows;  // selection from the top-left count cell
    int cols;
    const char* message;
  };
  const Case cases[] = {
      {"1\t2\t3\r\n4\t5\t6\r\n", 1, 1, "Area seleted for paste must match items copied."},
      {"1\t-2", 1, 2, "Scores to be pasted must be integers."},
      {"1\tx", 1, 2, "Scores to be pasted must be integers."},
      {"1\t\t2", 1, 3, "Scores to be pasted must be integers."},
      {"1,5", 1, 1, "Scores to be pasted must be integers."},
      {"", 1, 1, "There is no text on the Clipboard"},
  };
  const dynInteger counts = current.ConTable.OBS;
  for (const Case& c : cases) {
    clipboard()->setText(Q(c.text));
    select(1, 1, c.rows, c.cols);
    boxes.expectMessage();
    EXPECT_FALSE(ui::PasteCells(view, current, nullptr));
    EXPECT_EQ(boxes.lastText(), Q(c.message)) << c.text;
    expectUnchanged(counts);
  }
  clipboard()->setText(Q("1\t2147483648"));
  select(1, 1, 1, 2);
  boxes.expectMessage();
  EXPECT_FALSE(ui::PasteCells(view, current, nullptr));
  EXPECT_TRUE(boxes.lastText().contains(Q("2147483647")));
  expectUnchanged(counts);

  clipboard()->clear();
  boxes.expectMessage();
  EXPECT_FALSE(ui::PasteCells(view, current, nullptr));
  EXPECT_EQ(boxes.shown().back().messageKind, ui::MsgKind::Information);
  EXPECT_EQ(boxes.lastText(), Q("There is no text on the Clipboard"));
}

TEST_F(CountGridTest, PastedStarIsAStructuralZeroThatCutMakesZero) {
  clipboard()->setText(Q("*"));
  select(2, 2, 2, 2);
  ASSERT_TRUE(ui::PasteCells(view, current, nullptr));
  EXPECT_EQ(text(2, 2), Q("*"));
  EXPECT_EQ(count(2, 2), -1);

  current = TCurrentTable{current.ConTable};
  ASSERT_TRUE(ui::EditCut(view, current));
  EXPECT_EQ(clipboard()->text(), Q("*\r\n"));
  EXPECT_EQ(text(2, 2), Q("0"));
  EXPECT_EQ(count(2, 2), 0);
  EXPECT_TRUE(current.DataModified);
}

TEST_F(CountGridTest, DeleteClearsAndKeepsTheClipboard) {
  clipboard()->setText(Q("kept"));
  select(1, 2, 2, 3);
  ASSERT_TRUE(ui::EditDelete(view, current));
  EXPECT_EQ(clipboard()->text(), Q("kept"));
  EXPECT_EQ(current.ConTable.OBS, (dynInteger{0, 1, 2, 0, 0, 0, 0}));
  EXPECT_EQ(text(2, 3), Q("0"));
  EXPECT_TRUE(current.ModelsDataChanged);
}

// ---- Drag selection in the count grid (tag 8) ----

void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

TEST(GridDragTest, DragSelectsARectangleAndScrollsRightAndDownOnly) {
  QTableWidget grid(12, 12);
  grid.horizontalHeader()->hide();
  grid.verticalHeader()->hide();
  grid.horizontalHeader()->setDefaultSectionSize(80);
  grid.verticalHeader()->setDefaultSectionSize(21);
  grid.resize(300, 120);
  grid.show();
  ui::GridDragState drag;
  new ui::GridDragFilter(ui::DragGrid{&grid, 8, 1, 1}, drag, &grid);
  QWidget* viewport = grid.viewport();
  auto at = [&](int row, int col) {
    return QPoint(grid.columnViewportPosition(col) + 10, grid.rowViewportPosition(row) + 5);
  };
  auto selected = [&] {
    const auto ranges = grid.selectedRanges();
    return ranges.size() == 1 ? ranges.constFirst() : QTableWidgetSelectionRange();
  };

  // A drag from a header cell selects nothing.
  grid.clearSelection();
  SendMouse(viewport, QEvent::MouseButtonPress, at(0, 2), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(drag.MouseDownTag, 0);
  SendMouse(viewport, QEvent::MouseButtonRelease, at(2, 2), Qt::LeftButton, Qt::NoButton);

  SendMouse(viewport, QEvent::MouseButtonPress, at(2, 2), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(drag.MouseDownTag, 8);
  SendMouse(viewport, QEvent::MouseMove, at(1, 1), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(selected().topRow(), 1);
  EXPECT_EQ(selected().leftColumn(), 1);
  EXPECT_EQ(selected().bottomRow(), 2);
  EXPECT_EQ(selected().rightColumn(), 2);
  EXPECT_EQ(grid.horizontalScrollBar()->value(), 0);

  // Column 3 is only partly shown at the right edge: one column further per movement.
  const int partlyShown = grid.columnAt(grid.viewport()->width() - 1);
  ASSERT_GT(grid.columnViewportPosition(partlyShown) + 80, grid.viewport()->width());
  const int before = grid.horizontalScrollBar()->value();
  SendMouse(viewport, QEvent::MouseMove, at(2, partlyShown), Qt::NoButton, Qt::LeftButton);
  EXPECT_GT(grid.horizontalScrollBar()->value(), before);
  const int scrolled = grid.horizontalScrollBar()->value();
  EXPECT_EQ(selected().rightColumn(), partlyShown);

  // At the left edge nothing scrolls back.
  SendMouse(viewport, QEvent::MouseMove, QPoint(2, at(2, 2).y()), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(grid.horizontalScrollBar()->value(), scrolled);

  // Down to a partly shown row scrolls down.
  const int lowRow = grid.rowAt(grid.viewport()->height() - 1);
  SendMouse(viewport, QEvent::MouseMove, QPoint(at(2, 2).x(), grid.viewport()->height() - 1), Qt::NoButton,
            Qt::LeftButton);
  EXPECT_GT(grid.verticalScrollBar()->value(), 0);
  EXPECT_EQ(selected().bottomRow(), lowRow);

  SendMouse(viewport, QEvent::MouseButtonRelease, at(3, 3), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(drag.MouseDownTag, 0);
  EXPECT_EQ(selected().bottomRow(), 3);
  EXPECT_EQ(selected().rightColumn(), 3);
}

}  // namespace
}  // namespace qora
