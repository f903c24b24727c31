#include "ui/table_clipboard.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QTableView>

#include <algorithm>

#include "core/count_clipboard.h"
#include "core/results_tables.h"
#include "ui/dialogs.h"

namespace qora::ui {

void SetClipboardTable(const QString& plain, const QString& html) {
  auto* data = new QMimeData;
  data->setText(plain);
  data->setHtml(html);
  QGuiApplication::clipboard()->setMimeData(data);
}

QString CopyCellRows(const std::vector<std::vector<std::string>>& rows, bool heading) {
  const QString plain = qs(BlockClipboardText(rows));
  SetClipboardTable(plain, qs(HtmlDocument("QORA", HtmlTable(TableOfCells(rows, heading)))));
  return plain;
}

namespace {

QString CellText(const QTableView* grid, int row, int col) { return grid->model()->index(row, col).data().toString(); }

}  // namespace

std::vector<std::vector<std::string>> GridWithTotalsTexts(const GridWithTotals& grids, const QString& corner) {
  const QAbstractItemModel* cells = grids.table->model();
  const int rows = cells->rowCount();
  const int cols = cells->columnCount();
  bool rowTotals = false;
  for (int r = 1; r < grids.rowTotals->model()->rowCount() && !rowTotals; ++r) {
    rowTotals = !CellText(grids.rowTotals, r, 0).isEmpty();
  }
  bool colTotals = false;
  for (int c = 1; c < grids.colTotals->model()->columnCount() && !colTotals; ++c) {
    colTotals = !CellText(grids.colTotals, 0, c).isEmpty();
  }
  std::vector<std::vector<std::string>> texts;
  for (int r = 0; r < rows; ++r) {
    std::vector<std::string>& row = texts.emplace_back();
    row.push_back(ss(r == 0 ? corner : CellText(grids.table, r, 0)));
    for (int c = 1; c < cols; ++c) row.push_back(ss(CellText(grids.table, r, c)));
    if (rowTotals) row.push_back(ss(r < grids.rowTotals->model()->rowCount() ? CellText(grids.rowTotals, r, 0) : QString()));
  }
  if (colTotals) {
    std::vector<std::string>& row = texts.emplace_back();
    row.push_back(ss(CellText(grids.colTotals, 0, 0)));
    for (int c = 1; c < cols; ++c) {
      row.push_back(ss(c < grids.colTotals->model()->columnCount() ? CellText(grids.colTotals, 0, c) : QString()));
    }
    if (rowTotals) row.push_back(ss(grids.grandTotal->text()));
  }
  return texts;
}

void AddTableCopy(QTableView* table, std::function<GridWithTotals()> grids, std::function<QString()> corner) {
  auto* copy = new QAction(QStringLiteral("Copy"), table);
  copy->setObjectName(QStringLiteral("CopyTable"));
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(copy, &QAction::triggered, table, [grids = std::move(grids), corner = std::move(corner)] {
    const auto rows = GridWithTotalsTexts(grids(), corner());
    if (rows.size() > 1) CopyCellRows(rows, true);
  });
  table->addAction(copy);
}

}  // namespace qora::ui
