#pragma once
// A table model that holds no cells: every text is asked of the window's own data when the
// view paints it. A grid of ten million counts then costs what its visible cells cost; an
// item per cell took a kilobyte each and half a minute to build.
//
// The window gives the shape (reset) and the callbacks; after changing its data it tells
// the model which cells changed (refresh), so the views repaint them. Cells in the first
// `fixedRows` rows or `fixedCols` columns are title cells (level names, "Totals"): never
// selectable, drawn in the button colours.

#include <QAbstractTableModel>
#include <QBrush>
#include <QString>

#include <functional>

namespace qora::ui {

struct GridSource {
  // The text of cell (row, col), counting from 0 as the view does.
  std::function<QString(int row, int col)> text;
  // The header text of a section; unset, the headers show nothing.
  std::function<QString(Qt::Orientation orientation, int section)> header;
  // How a cell's text sits; unset, numbers and totals stand right, title cells left.
  std::function<Qt::Alignment(int row, int col)> alignment;
};

class GridModel : public QAbstractTableModel {
 public:
  explicit GridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void setSource(GridSource source) { source_ = std::move(source); }
  // A cell's tool tip; unset or empty, none.
  void setToolTip(std::function<QString(int row, int col)> toolTip) { toolTip_ = std::move(toolTip); }
  // Empties the grid and forgets the callbacks: a window calls it before its data goes, as its
  // views may still paint while the window is taken down.
  void detach();
  void setFixed(int rows, int cols) {
    fixedRows_ = rows;
    fixedCols_ = cols;
  }
  void setFixedColours(const QBrush& background, const QBrush& text) {
    fixedBackground_ = background;
    fixedText_ = text;
  }
  // Count cells open an editor; what it types is stored by the window as it is typed.
  void setEditable(bool editable) { editable_ = editable; }

  // A new shape: every view forgets its cells, selection and current cell.
  void reset(int rows, int cols);
  // Rows or columns added or taken away at the end; the rest keep their selection.
  void resize(int rows, int cols);
  // The data behind these cells (inclusive) changed.
  void refresh(int top, int left, int bottom, int right);
  void refreshAll();
  // The header texts changed.
  void refreshHeaders();

  bool isFixed(int row, int col) const { return row < fixedRows_ || col < fixedCols_; }

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : cols_; }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  GridSource source_;
  std::function<QString(int row, int col)> toolTip_;
  int rows_ = 0;
  int cols_ = 0;
  int fixedRows_ = 0;
  int fixedCols_ = 0;
  bool editable_ = false;
  QBrush fixedBackground_;
  QBrush fixedText_;
};

}  // namespace qora::ui
