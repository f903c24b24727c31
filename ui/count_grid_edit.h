#pragma once
// The Edit commands of the main window's count grid (Cut, Copy, Paste, Delete, Select all),
// independent of the main window: each works on a grid, the current table and the mapping
// from grid cells to cell numbers that the caller supplies.
//
// Contract:
// - The selection is the bounding rectangle of the grid's selected ranges, clipped to the
//   count cells (rows >= fixedRows, columns >= fixedCols). No selection: nothing happens
//   (Paste then reports that the area does not match).
// - The functions store the counts themselves, then tell the grid once which block changed
//   (cellsChanged); a grid without that callback gets each cell's new text through its
//   model, with the model's signals blocked so that no count-entry handler runs.
// - Cut, Delete and a successful Paste set all three change flags and return true; the caller
//   then recomputes its totals. Copy and Select all change no count.
// - Boxes are shown through ui/dialogs.h with `boxParent` as their parent.

#include "core/contable.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QTableView;
class QWidget;

namespace qora::ui {

struct CountGridView {
  QTableView* grid = nullptr;
  int fixedRows = 0;  // header rows inside the grid, above the counts
  int fixedCols = 0;  // header columns inside the grid, left of the counts
  // The cell number in ConTable of the count shown at grid row `row`, column `col`.
  std::function<int32_t(int row, int col)> cellIndex;
  // The counts of this block of grid cells (inclusive) changed; a grid whose model reads the
  // table repaints them.
  std::function<void(int top, int left, int bottom, int right)> cellsChanged;
};

// The texts of the selected cells as clipboard text; when `clear`, each cell becomes "0" and
// its count 0 (a structural zero too); when `toClipboard`, the text replaces the clipboard's,
// with the same cells as an HTML table beside it.
QString CopyCells(const CountGridView& view, TConTableRec& table, bool clear, bool toClipboard);

// The cell numbers of the selected count cells, row by row; empty without a selection.
std::vector<int32_t> SelectedCellNumbers(const CountGridView& view);

void EditCopy(const CountGridView& view, TCurrentTable& current);
bool EditCut(const CountGridView& view, TCurrentTable& current);
bool EditDelete(const CountGridView& view, TCurrentTable& current);
// Selects every count cell, leaving the header row and column out.
void SelectAllCells(const CountGridView& view);
// Pastes the clipboard's text into the selection after checking all of it; a refused paste
// shows one box and changes nothing. "*" makes a structural zero when `allowStar`.
bool PasteCells(const CountGridView& view, TCurrentTable& current, QWidget* boxParent, bool allowStar = true);

}  // namespace qora::ui
