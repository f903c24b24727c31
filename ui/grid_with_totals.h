#pragma once
// A count grid with its row totals on the right, its column totals below and the grand total
// in the corner, as the two-way and examine-model windows show it. The cells keep the design
// size (80 x 21) wherever the font allows and grow only where a text or a line would be cut;
// a table larger than the room given scrolls, and the totals scroll with it.

#include <QSize>
#include <QStringList>

class QLabel;
class QTableView;
class QWidget;

namespace qora::ui {

struct GridWithTotals {
  QTableView* table = nullptr;      // title row 0 and title column 0, then the cells
  QTableView* rowTotals = nullptr;  // one column: "Totals", then a total per row
  QTableView* colTotals = nullptr;  // one row: "Totals", then a total per column
  QLabel* grandTotal = nullptr;
  int spacing = 0;  // between the table and its totals
};

// The texts the grids may show, each list no longer than it takes to find the widest: the
// texts of title column 0, of the other columns (titles, cells and column totals), and of the
// row totals' column (row totals, the grand total, "Totals").
struct GridTexts {
  QStringList titleColumn;
  QStringList cellColumns;
  QStringList totalsColumn;
};

// Pixel sizes of the grids' sections.
struct GridCells {
  int titleWidth = 0;
  int cellWidth = 0;
  int totalsWidth = 0;
  int rowHeight = 0;
};

// The room the item delegate keeps on either side of a cell's text in `grid`.
int CellTextMargin(const QWidget* grid);

// The width that shows `text` whole in a cell of `grid`, with the margins the cells draw.
int CellWidthFor(const QWidget* grid, const QString& text);

// Each section at its design size, or wider or taller where the texts or a line of the grids'
// font need it; the totals' column also holds the grand total's panel with any of its texts.
GridCells MeasureGridCells(const GridWithTotals& grids, QSize designCell, const GridTexts& texts);

// The size the table, its totals and the grand total take together when every cell shows.
QSize GridWithTotalsSize(const GridWithTotals& grids, const GridCells& cells);

// Gives the grids their sections and fixed sizes: every cell when it fits in `room`, else as
// much of the table as fits beside and above its totals, with scroll bars (never less than a
// few cells). Returns the size the grids take.
QSize FitGridWithTotals(const GridWithTotals& grids, const GridCells& cells, QSize room);

// Makes the layouts from `widget`'s parent up to its window measure again at once, rather than
// when the event loop gets round to it, so that the window can be sized right after a change.
void RemeasureUpToWindow(QWidget* widget);

}  // namespace qora::ui
