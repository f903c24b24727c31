#pragma once
// Rectangle selection by dragging in a grid, shared by the main count grid and the level-name
// grids of the modify dialog. The grid itself selects single cells; these routines make the
// rectangle, keyed by a tag per grid so that a drag begun in one grid never selects in another.
//
// Use: keep one GridDragState per window and call the three routines from the grid viewport's
// mouse events (GridDragFilter does that for you). Fixed rows and columns are header cells
// held inside the grid (row 0 / column 0); a grid that shows its headers in QHeaderViews has
// none.

#include <QObject>
#include <QPoint>

class QTableView;

namespace qora::ui {

struct GridDragState {
  int MouseDownTag = 0;  // 0 when no drag is under way
  int MouseDownRow = -1;
  int MousedownCol = -1;
};

struct DragGrid {
  QTableView* grid = nullptr;
  int tag = 0;        // main count grid 8, level-name grids 1..7
  int fixedRows = 0;  // header rows at the top, inside the grid
  int fixedCols = 0;  // header columns at the left, inside the grid
};

// `pos` is in the grid's viewport coordinates. With `extend` (Shift held) a left press
// spans the rectangle from the grid's current cell, which stays the anchor of the drag.
void GridMouseDown(const DragGrid& grid, Qt::MouseButton button, QPoint pos, GridDragState& drag,
                   bool extend = false);
void GridMouseMove(const DragGrid& grid, QPoint pos, GridDragState& drag);
void GridMouseUp(const DragGrid& grid, Qt::MouseButton button, QPoint pos, GridDragState& drag);

// Selects the rectangle of columns left..right and rows top..bottom, current cell at its
// top left.
void SelectCellRange(QTableView* grid, int top, int left, int bottom, int right);

// Routes a grid viewport's mouse events through the drag routines. A right-button press is
// consumed so that opening a pop-up menu leaves the selection as it was; moves are consumed
// while a drag sharing this state is under way, releases while this grid's drag is.
class GridDragFilter : public QObject {
 public:
  GridDragFilter(const DragGrid& grid, GridDragState& drag, QObject* parent);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  DragGrid grid_;
  GridDragState& drag_;
  // Compared against without touching the grid, which may be half destroyed when the
  // viewport's last events arrive.
  QObject* viewport_ = nullptr;
};

}  // namespace qora::ui
