#include "ui/grid_selection.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>

namespace qora::ui {

namespace {

struct Cell {
  int row = -1;
  int col = -1;
};

Cell CellAt(const DragGrid& g, QPoint pos) { return {g.grid->rowAt(pos.y()), g.grid->columnAt(pos.x())}; }

// A header cell, or no cell at all.
bool NotACountCell(const DragGrid& g, Cell cell) {
  return cell.row < g.fixedRows || cell.col < g.fixedCols;
}

void SelectSpanned(const DragGrid& g, const GridDragState& drag, Cell cell) {
  SelectCellRange(g.grid, std::min(drag.MouseDownRow, cell.row), std::min(drag.MousedownCol, cell.col),
                  std::max(drag.MouseDownRow, cell.row), std::max(drag.MousedownCol, cell.col));
}

// The next position of a scroll bar one item further on.
void ScrollOneOn(QTableView* grid, Qt::Orientation orientation, int fromItem) {
  QScrollBar* bar = orientation == Qt::Horizontal ? grid->horizontalScrollBar() : grid->verticalScrollBar();
  const bool perItem = (orientation == Qt::Horizontal ? grid->horizontalScrollMode() : grid->verticalScrollMode()) ==
                       QAbstractItemView::ScrollPerItem;
  const int step = perItem ? 1
                           : (orientation == Qt::Horizontal ? grid->columnWidth(fromItem) : grid->rowHeight(fromItem));
  bar->setValue(bar->value() + std::max(step, 1));
}

// Whether the cell reaches past the right (or bottom) edge of the viewport: only partly shown.
bool BeyondLastFullyVisibleColumn(QTableView* grid, int col) {
  return grid->columnViewportPosition(col) + grid->columnWidth(col) > grid->viewport()->width();
}
bool BeyondLastFullyVisibleRow(QTableView* grid, int row) {
  return grid->rowViewportPosition(row) + grid->rowHeight(row) > grid->viewport()->height();
}

}  // namespace

void SelectCellRange(QTableView* grid, int top, int left, int bottom, int right) {
  const QAbstractItemModel* model = grid->model();
  QItemSelectionModel* selection = grid->selectionModel();
  selection->setCurrentIndex(model->index(top, left), QItemSelectionModel::NoUpdate);
  selection->select(QItemSelection(model->index(top, left), model->index(bottom, right)),
                    QItemSelectionModel::ClearAndSelect);
}

void GridMouseDown(const DragGrid& g, Qt::MouseButton button, QPoint pos, GridDragState& drag, bool extend) {
  const Cell cell = CellAt(g, pos);
  const QModelIndex anchor = g.grid->currentIndex();
  const Cell from{anchor.row(), anchor.column()};
  if (extend && button == Qt::LeftButton && anchor.isValid() && !NotACountCell(g, from) && !NotACountCell(g, cell)) {
    drag.MouseDownRow = from.row;
    drag.MousedownCol = from.col;
    SelectSpanned(g, drag, cell);
    g.grid->selectionModel()->setCurrentIndex(anchor, QItemSelectionModel::NoUpdate);
    drag.MouseDownTag = g.tag;
    return;
  }
  drag.MouseDownRow = cell.row;
  drag.MousedownCol = cell.col;
  if (button != Qt::LeftButton || NotACountCell(g, cell)) return;
  SelectCellRange(g.grid, cell.row, cell.col, cell.row, cell.col);
  drag.MouseDownTag = g.tag;
}

void GridMouseMove(const DragGrid& g, QPoint pos, GridDragState& drag) {
  const Cell cell = CellAt(g, pos);
  if (drag.MouseDownTag == 0 || drag.MouseDownTag != g.tag || NotACountCell(g, cell)) return;
  // Scrolling follows the mouse to the right and down only.
  if (BeyondLastFullyVisibleColumn(g.grid, cell.col)) ScrollOneOn(g.grid, Qt::Horizontal, g.grid->columnAt(0));
  if (BeyondLastFullyVisibleRow(g.grid, cell.row)) ScrollOneOn(g.grid, Qt::Vertical, g.grid->rowAt(0));
  SelectSpanned(g, drag, cell);
}

void GridMouseUp(const DragGrid& g, Qt::MouseButton button, QPoint pos, GridDragState& drag) {
  const Cell cell = CellAt(g, pos);
  if (button == Qt::LeftButton && !NotACountCell(g, cell) && drag.MouseDownTag == g.tag && drag.MouseDownTag != 0) {
    SelectSpanned(g, drag, cell);
  }
  drag.MouseDownTag = 0;
}

GridDragFilter::GridDragFilter(const DragGrid& grid, GridDragState& drag, QObject* parent)
    : QObject(parent), grid_(grid), drag_(drag) {
  // The view's own auto-scroll would scroll back to the pressed cell in the middle of a drag;
  // scrolling follows the drag routines alone.
  grid_.grid->setAutoScroll(false);
  viewport_ = grid_.grid->viewport();
  viewport_->installEventFilter(this);
}

bool GridDragFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched != viewport_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const bool extend = mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ShiftModifier) != 0;
      GridMouseDown(grid_, mouse->button(), mouse->position().toPoint(), drag_, extend);
      // The view's own Shift+click would span from a cell of its choosing.
      if (extend) {
        grid_.grid->setFocus(Qt::MouseFocusReason);
        return true;
      }
      return mouse->button() == Qt::RightButton;
    }
    case QEvent::MouseMove: {
      // While any drag of this window is under way, the grid's own drag selection stays out.
      const bool dragging = drag_.MouseDownTag != 0;
      GridMouseMove(grid_, static_cast<QMouseEvent*>(event)->position().toPoint(), drag_);
      return dragging;
    }
    case QEvent::MouseButtonRelease: {
      const bool dragging = drag_.MouseDownTag == grid_.tag;
      auto* mouse = static_cast<QMouseEvent*>(event);
      GridMouseUp(grid_, mouse->button(), mouse->position().toPoint(), drag_);
      return dragging;
    }
    default:
      return false;
  }
}

}  // namespace qora::ui
