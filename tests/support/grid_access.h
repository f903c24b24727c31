#pragma once
// Reading and steering a grid view in tests the way its user sees it: the texts its model
// shows, its header texts, its current cell and its selection.

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QString>
#include <QTableView>

namespace qora::test {

inline int Rows(const QTableView* grid) { return grid->model()->rowCount(); }
inline int Cols(const QTableView* grid) { return grid->model()->columnCount(); }

inline QString GridText(const QTableView* grid, int row, int col) {
  return grid->model()->index(row, col).data().toString();
}

inline QString Header(const QTableView* grid, Qt::Orientation orientation, int section) {
  return grid->model()->headerData(section, orientation, Qt::DisplayRole).toString();
}

inline void SetCurrentCell(QTableView* grid, int row, int col) {
  grid->setCurrentIndex(grid->model()->index(row, col));
}

// The bounding block of the selection; all -1 when it is not one rectangle.
struct Block {
  int top, left, bottom, right;
  bool operator==(const Block&) const = default;
};

inline Block SelectedBlock(const QTableView* grid) {
  const QItemSelection ranges = grid->selectionModel()->selection();
  if (ranges.size() != 1) return {-1, -1, -1, -1};
  const QItemSelectionRange& r = ranges.constFirst();
  return {r.top(), r.left(), r.bottom(), r.right()};
}

// The cell's place in the viewport.
inline QRect CellRect(const QTableView* grid, int row, int col) { return grid->visualRect(grid->model()->index(row, col)); }

}  // namespace qora::test
