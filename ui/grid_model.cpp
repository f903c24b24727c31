#include "ui/grid_model.h"

namespace qora::ui {

void GridModel::reset(int rows, int cols) {
  beginResetModel();
  rows_ = rows;
  cols_ = cols;
  endResetModel();
}

void GridModel::resize(int rows, int cols) {
  if (rows < rows_) {
    beginRemoveRows({}, rows, rows_ - 1);
    rows_ = rows;
    endRemoveRows();
  } else if (rows > rows_) {
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  }
  if (cols < cols_) {
    beginRemoveColumns({}, cols, cols_ - 1);
    cols_ = cols;
    endRemoveColumns();
  } else if (cols > cols_) {
    beginInsertColumns({}, cols_, cols - 1);
    cols_ = cols;
    endInsertColumns();
  }
}

void GridModel::detach() {
  reset(0, 0);
  source_ = {};
  toolTip_ = {};
}

void GridModel::refresh(int top, int left, int bottom, int right) {
  if (rows_ == 0 || cols_ == 0 || top > bottom || left > right) return;
  emit dataChanged(index(top, left), index(bottom, right), {Qt::DisplayRole});
}

void GridModel::refreshAll() { refresh(0, 0, rows_ - 1, cols_ - 1); }

void GridModel::refreshHeaders() {
  if (cols_ > 0) emit headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
  if (rows_ > 0) emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row();
  const int col = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return source_.text ? source_.text(row, col) : QString();
    case Qt::TextAlignmentRole: {
      if (source_.alignment) return QVariant::fromValue(source_.alignment(row, col));
      const Qt::Alignment side = isFixed(row, col) ? Qt::AlignLeft : Qt::AlignRight;
      return QVariant::fromValue(side | Qt::AlignVCenter);
    }
    case Qt::ToolTipRole:
      return toolTip_ ? QVariant(toolTip_(row, col)) : QVariant();
    case Qt::BackgroundRole:
      return isFixed(row, col) && fixedBackground_.style() != Qt::NoBrush ? QVariant(fixedBackground_) : QVariant();
    case Qt::ForegroundRole:
      return isFixed(row, col) && fixedText_.style() != Qt::NoBrush ? QVariant(fixedText_) : QVariant();
    default:
      return {};
  }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || !source_.header) return {};
  return source_.header(orientation, section);
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || isFixed(index.row(), index.column())) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (editable_) flags |= Qt::ItemIsEditable;
  return flags;
}

}  // namespace qora::ui
