#include "ui/count_grid_edit.h"

#include "core/count_clipboard.h"
#include "ui/dialogs.h"
#include "ui/grid_selection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTableWidget>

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
  const auto ranges = view.grid->selectedRanges();
  if (ranges.isEmpty()) return std::nullopt;
  Block block{ranges.constFirst().topRow(), ranges.constFirst().leftColumn(), ranges.constFirst().bottomRow(),
              ranges.constFirst().rightColumn()};
  for (const auto& range : ranges) {
    block.top = std::min(block.top, range.topRow());
    block.left = std::min(block.left, range.leftColumn());
    block.bottom = std::max(block.bottom, range.bottomRow());
    block.right = std::max(block.right, range.rightColumn());
  }
  block.top = std::max(block.top, view.fixedRows);
  block.left = std::max(block.left, view.fixedCols);
  if (block.top > block.bottom || block.left > block.right) return std::nullopt;
  return block;
}

QString CellTextOf(QTableWidget* grid, int row, int col) {
  const QTableWidgetItem* item = grid->item(row, col);
  return item == nullptr ? QString() : item->text();
}

void SetCellText(QTableWidget* grid, int row, int col, const QString& text) {
  if (QTableWidgetItem* item = grid->item(row, col)) {
    item->setText(text);
  } else {
    grid->setItem(row, col, new QTableWidgetItem(text));
  }
}

int32_t& CountOf(const CountGridView& view, TConTableRec& table, int row, int col) {
  return table.OBS[static_cast<size_t>(view.cellIndex(row, col))];
}

}  // namespace

QString CopyCells(const CountGridView& view, TConTableRec& table, bool clear, bool toClipboard) {
  const std::optional<Block> block = SelectedBlock(view);
  if (!block) return {};
  const QSignalBlocker quiet(view.grid);
  std::vector<std::vector<std::string>> rows;
  for (int r = block->top; r <= block->bottom; ++r) {
    std::vector<std::string>& texts = rows.emplace_back();
    for (int c = block->left; c <= block->right; ++c) {
      texts.push_back(ss(CellTextOf(view.grid, r, c)));
      if (clear) {
        SetCellText(view.grid, r, c, QStringLiteral("0"));
        CountOf(view, table, r, c) = 0;
      }
    }
  }
  const QString text = qs(BlockClipboardText(rows));
  if (toClipboard) QGuiApplication::clipboard()->setText(text);
  return text;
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
  if (view.grid->rowCount() <= view.fixedRows || view.grid->columnCount() <= view.fixedCols) return;
  SelectCellRange(view.grid, view.fixedRows, view.fixedCols, view.grid->rowCount() - 1, view.grid->columnCount() - 1);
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
  const QSignalBlocker quiet(view.grid);
  size_t next = 0;
  for (int r = block->top; r <= block->bottom; ++r) {
    for (int c = block->left; c <= block->right; ++c, ++next) {
      SetCellText(view.grid, r, c, qs(parse.items[next]));
      CountOf(view, current.ConTable, r, c) = parse.counts[next];
    }
  }
  current.MarkChanged();
  return true;
}

}  // namespace qora::ui
