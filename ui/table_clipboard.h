#pragma once
// Tables on the clipboard as plain tab-separated text and as HTML together, so that a
// spreadsheet pastes cells and a word processor pastes a real table.

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "ui/grid_with_totals.h"

class QTableView;

namespace qora::ui {

// Replaces the clipboard's contents by `plain` with `html` beside it.
void SetClipboardTable(const QString& plain, const QString& html);

// The rows of cell texts as the count grid copies them (tabs, every row ended by CR LF), with
// the same cells as an HTML table beside them, its first row the heading when `heading`.
// Returns the plain text.
QString CopyCellRows(const std::vector<std::vector<std::string>>& rows, bool heading = false);

// The table a grid with totals shows, as rows of texts: the title row (with `corner` above the
// row titles), a row per level with its title, and the totals where any is shown.
std::vector<std::vector<std::string>> GridWithTotalsTexts(const GridWithTotals& grids, const QString& corner);

// Gives the grids' table a Copy on Ctrl+C: the whole table as shown, in both forms. `grids`
// and `corner` are asked at each copy, as the window's table changes.
void AddTableCopy(QTableView* table, std::function<GridWithTotals()> grids, std::function<QString()> corner);

}  // namespace qora::ui
