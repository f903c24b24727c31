#include "ui/count_grid_edit.h"

#include "core/count_clipboard.h"
#include "ui/dialogs.h"
#include "ui/grid_selection.h"
#include "ui/table_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>
#include <optional>
#include <vector>

namespace qora::ui {

namespace {

struct Block {
  int top;
  int left;
  int bottom;
  int right;
};

std::optional<Block> SelectedBlock(const CountGridView& view) {
  const QItemSelection ranges = view.grid->selectionModel()->selection();
  if (ranges.isEmpty()) return std::nullopt;
  Block block{ranges.constFirst().top(), ranges.constFirst().left(), ranges.constFirst().bottom(),
              ranges.constFirst().right()};
  for (const auto& range : ranges) {
    block.top = std::min(block.top, range.top());
    block.left = std::min(block.left, range.left());
    block.bottom = std::max(block.bottom, range.bottom());
    block.right = std::max(block.right, range.right());
  }
  block.top = std::max(block.top, view.fixedRows);
  block.left = std::max(block.left, view.fixedCols);
  if (block.top > block.bottom || block.left > block.right) return std::nullopt;
  return block;
}

QString CellTextOf(const QTableView* grid, int row, int col) {
  return grid->model()->index(row, col).data().toString();
}

// The grid shows the block's new counts: through its own callback, or cell by cell.
void ShowChangedBlock(const CountGridView& view, const Block& block, const std::function<QString(int, int)>& textOf) {
  if (view.cellsChanged) {
    view.cellsChanged(block.top, block.left, block.bottom, block.right);
    return;
  }
  QAbstractItemModel* model = view.grid->model();
  const QSignalBlocker quiet(model);
  for (int r = block.top; r <= block.bottom; ++r) {
    for (int c = block.left; c <= block.right; ++c) model->setData(model->index(r, c), textOf(r, c));
  }
  view.grid->viewport()->update();
}

int32_t& CountOf(const CountGridView& view, TConTableRec& table, int row, int col) {
  return table.OBS[static_cast<size_t>(view.cellIndex(row, col))];
}

}  // namespace

QString CopyCells(const CountGridView& view, TConTableRec& table, bool clear, bool toClipboard) {
  const std::optional<Block> block = SelectedBlock(view);
  if (!block) return {};
  std::vector<std::vector<std::string>> rows;
  for (int r = block->top; r <= block->bottom; ++r) {
    std::vector<std::string>& texts = rows.emplace_back();
    for (int c = block->left; c <= block->right; ++c) {
      texts.push_back(ss(CellTextOf(view.grid, r, c)));
      if (clear) CountOf(view, table, r, c) = 0;
    }
  }
  if (clear) ShowChangedBlock(view, *block, [](int, int) { return QStringLiteral("0"); });
  if (toClipboard) return CopyCellRows(rows);
  return qs(BlockClipboardText(rows));
}

std::vector<int32_t> SelectedCellNumbers(const CountGridView& view) {
  std::vector<int32_t> cells;
  const std::optional<Block> block = SelectedBlock(view);
  if (!block) return cells;
  for (int r = block->top; r <= block->bottom; ++r) {
    for (int c = block->left; c <= block->right; ++c) cells.push_back(view.cellIndex(r, c));
  }
  return cells;
}

void EditCopy(const CountGridView& view, TCurrentTable& current) { CopyCells(view, current.ConTable, false, true); }

bool EditCut(const CountGridView& view, TCurrentTable& current) {
  if (!SelectedBlock(view)) return false;
  CopyCells(view, current.ConTable, true, true);
  current.MarkChanged();
  return true;
}

bool EditDelete(const CountGridView& view, TCurrentTable& current) {
  if (!SelectedBlock(view)) return false;
  CopyCells(view, current.ConTable, true, false);
  current.MarkChanged();
  return true;
}

void SelectAllCells(const CountGridView& view) {
  const int rows = view.grid->model()->rowCount();
  const int cols = view.grid->model()->columnCount();
  if (rows <= view.fixedRows || cols <= view.fixedCols) return;
  SelectCellRange(view.grid, view.fixedRows, view.fixedCols, rows - 1, cols - 1);
}

bool PasteCells(const CountGridView& view, TCurrentTable& current, QWidget* boxParent, bool allowStar) {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  const QString text = mime != nullptr && mime->hasText() ? mime->text() : QString();
  const std::optional<Block> block = SelectedBlock(view);
  const int rows = block ? block->bottom - block->top + 1 : 0;
  const int cols = block ? block->right - block->left + 1 : 0;
  const PasteParse parse = ParsePasteText(ss(text), rows, cols, allowStar);
  if (parse.problem != PasteProblem::None) {
    if (parse.information) {
      showInfo(boxParent, qs(parse.message));
    } else {
      showError(boxParent, qs(parse.message));
    }
    return false;
  }
  size_t next = 0;
  for (int r = block->top; r <= block->bottom; ++r) {
    for (int c = block->left; c <= block->right; ++c, ++next) CountOf(view, current.ConTable, r, c) = parse.counts[next];
  }
  const auto width = static_cast<size_t>(block->right - block->left + 1);
  ShowChangedBlock(view, *block, [&](int r, int c) {
    return qs(parse.items[static_cast<size_t>(r - block->top) * width + static_cast<size_t>(c - block->left)]);
  });
  current.MarkChanged();
  return true;
}

}  // namespace qora::ui
