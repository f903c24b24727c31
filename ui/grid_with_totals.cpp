#include "ui/grid_with_totals.h"

#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace qora::ui {

namespace {

// However small the room, the table shows its titles and a cell each way.
constexpr int FewCells = 1;

int Frame(const QTableView* grid) { return 2 * grid->frameWidth(); }

int Widest(const QWidget* grid, const QStringList& texts) {
  int widest = 0;
  for (const QString& text : texts) widest = std::max(widest, CellWidthFor(grid, text));
  return widest;
}

void SetSections(QTableView* grid, int width, int height) {
  grid->horizontalHeader()->setDefaultSectionSize(width);
  grid->verticalHeader()->setDefaultSectionSize(height);
}

}  // namespace

int CellTextMargin(const QWidget* grid) {
  // The focus frame's margin and a pixel more.
  return grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
}

int CellWidthFor(const QWidget* grid, const QString& text) {
  // The grid line takes one pixel more, and two spare pixels keep a digit from touching it.
  return grid->fontMetrics().horizontalAdvance(text) + 2 * CellTextMargin(grid) + 3;
}

GridCells MeasureGridCells(const GridWithTotals& grids, QSize designCell, const GridTexts& texts) {
  const QTableView* grid = grids.table;
  const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, grid) + 1;
  GridCells cells;
  cells.titleWidth = std::max(designCell.width(), Widest(grid, texts.titleColumn));
  cells.cellWidth = std::max(designCell.width(), Widest(grid, texts.cellColumns));
  cells.totalsWidth = std::max(designCell.width(), Widest(grid, texts.totalsColumn));
  cells.rowHeight = std::max(designCell.height(), grid->fontMetrics().height() + 2 * margin + 1);
  // The panel draws its own frame and indent around the text.
  QLabel probe;
  probe.setFont(grids.grandTotal->font());
  probe.setFrameStyle(grids.grandTotal->frameStyle());
  for (const QString& text : texts.totalsColumn) {
    probe.setText(text);
    cells.totalsWidth = std::max(cells.totalsWidth, probe.sizeHint().width() - Frame(grids.rowTotals));
    cells.rowHeight = std::max(cells.rowHeight, probe.sizeHint().height() - Frame(grids.colTotals));
  }
  return cells;
}

namespace {

struct Extents {
  QSize table;  // every cell of the table
  int totalsWidth;
  int totalsHeight;
};

Extents FullExtents(const GridWithTotals& grids, const GridCells& cells) {
  const int rows = grids.table->model()->rowCount();
  const int cols = grids.table->model()->columnCount();
  const int frame = Frame(grids.table);
  const QSize table(cols > 0 ? cells.titleWidth + (cols - 1) * cells.cellWidth + frame : frame,
                    rows * cells.rowHeight + frame);
  return {table, cells.totalsWidth + Frame(grids.rowTotals), cells.rowHeight + Frame(grids.colTotals)};
}

}  // namespace

QSize GridWithTotalsSize(const GridWithTotals& grids, const GridCells& cells) {
  const Extents full = FullExtents(grids, cells);
  return {full.table.width() + grids.spacing + full.totalsWidth, full.table.height() + grids.spacing + full.totalsHeight};
}

QSize FitGridWithTotals(const GridWithTotals& grids, const GridCells& cells, QSize room) {
  SetSections(grids.table, cells.cellWidth, cells.rowHeight);
  SetSections(grids.colTotals, cells.cellWidth, cells.rowHeight);
  SetSections(grids.rowTotals, cells.totalsWidth, cells.rowHeight);
  grids.table->horizontalHeader()->resizeSection(0, cells.titleWidth);
  grids.colTotals->horizontalHeader()->resizeSection(0, cells.titleWidth);

  const Extents full = FullExtents(grids, cells);
  const int extent = grids.table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grids.table);
  const int roomWide = room.width() - grids.spacing - full.totalsWidth;
  const int roomHigh = room.height() - grids.spacing - full.totalsHeight;
  // A scroll bar one way takes room the other way needs.
  bool across = full.table.width() > roomWide;
  const bool down = full.table.height() + (across ? extent : 0) > roomHigh;
  across = across || full.table.width() + (down ? extent : 0) > roomWide;

  const int frame = Frame(grids.table);
  const int wide = full.table.width() + (down ? extent : 0);
  const int high = full.table.height() + (across ? extent : 0);
  const int fewWide = cells.titleWidth + FewCells * cells.cellWidth + frame + (down ? extent : 0);
  const int fewHigh = (1 + FewCells) * cells.rowHeight + frame + (across ? extent : 0);
  QSize shown(std::max(std::min(wide, roomWide), std::min(wide, fewWide)),
              std::max(std::min(high, roomHigh), std::min(high, fewHigh)));
  // A scrolled table shows whole rows and columns, and its totals no half ones beside it.
  const int cellsWide = shown.width() - frame - (down ? extent : 0) - cells.titleWidth;
  const int rowsHigh = shown.height() - frame - (across ? extent : 0);
  if (across && cellsWide > 0) shown.rwidth() -= cellsWide % cells.cellWidth;
  if (down && rowsHigh > 0) shown.rheight() -= rowsHigh % cells.rowHeight;

  grids.table->setFixedSize(shown);
  grids.rowTotals->setFixedSize(full.totalsWidth, std::min(full.table.height(), shown.height() - (across ? extent : 0)));
  grids.colTotals->setFixedSize(std::min(full.table.width(), shown.width() - (down ? extent : 0)), full.totalsHeight);
  grids.grandTotal->setFixedSize(full.totalsWidth, full.totalsHeight);
  // The window measures itself right after this.
  RemeasureUpToWindow(grids.table);
  return {shown.width() + grids.spacing + full.totalsWidth, shown.height() + grids.spacing + full.totalsHeight};
}

void RemeasureUpToWindow(QWidget* widget) {
  for (QWidget* w = widget->parentWidget(); w != nullptr && !w->isWindow(); w = w->parentWidget()) w->updateGeometry();
}

}  // namespace qora::ui
