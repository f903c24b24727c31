#include "tables/factor_rows.h"

#include "ui/dialogs.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>

namespace qora {

namespace {

constexpr int RowsTop = 60;
constexpr int RowHeight = 25;
constexpr int GridLeft = 240;
constexpr int ColumnWidth = 80;

QString Numbered(const char* stem, int i) { return QString::fromLatin1(stem) + QString::number(i); }

QSpinBox* UpDown(QWidget* parent, const QString& name, const QString& boxName, int low, int high, int value) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(low, high);
  spin->setValue(value);
  // The number is shown, never typed: only the arrows change it.
  if (auto* box = spin->findChild<QLineEdit*>()) {
    box->setObjectName(boxName);
    box->setReadOnly(true);
  }
  return spin;
}

QLabel* Caption(QWidget* parent, const QString& text, int x, int y, int width) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, width, 21);
  return label;
}

QTableWidget* LevelNameGrid(QWidget* parent, int i) {
  auto* grid = new QTableWidget(1, 2, parent);
  grid->setObjectName(Numbered("LevelNameGrid", i));
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setDefaultSectionSize(ColumnWidth);
  grid->verticalHeader()->setDefaultSectionSize(21);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  grid->setTabKeyNavigation(true);
  return grid;
}

}  // namespace

FactorRowsPanel::FactorRowsPanel(QWidget* parent) : QWidget(parent) {
  Caption(this, QStringLiteral("# of factors"), 8, 8, 80);
  factorCount_ = UpDown(this, QStringLiteral("NFactors1"), QStringLiteral("EditNFactors"), MinFactors, MaxFactors, 3);
  factorCount_->setGeometry(90, 8, 50, 22);
  Caption(this, QStringLiteral("Factor name"), 70, 36, 100);
  Caption(this, QStringLiteral("# of levels"), 172, 36, 68)->setObjectName(QStringLiteral("LevelsHeading"));
  Caption(this, QStringLiteral("Level names..."), GridLeft, 36, 120);

  for (int i = 1; i <= MaxFactors; ++i) {
    FactorRowWidgets& row = rows_[static_cast<size_t>(i)];
    const int y = RowsTop + (i - 1) * RowHeight;
    row.label = Caption(this, Numbered("Factor ", i), 8, y, 60);
    row.label->setObjectName(Numbered("Label", i));
    row.factorName = new QLineEdit(this);
    row.factorName->setObjectName(Numbered("FactorName", i));
    row.factorName->setGeometry(70, y, 100, 22);
    row.nLevels = UpDown(this, Numbered("NLevels", i), Numbered("EditNLevels", i), 2, 100, 2);
    row.nLevels->setGeometry(175, y, 55, 22);
    row.levelNames = LevelNameGrid(this, i);
    row.levelNames->move(GridLeft, y);
    setLevelColumns(i, 2);
  }
  fitWidth(2);
}

void FactorRowsPanel::showFactorRows(int n) {
  for (int i = 1; i <= MaxFactors; ++i) {
    const FactorRowWidgets& row = rows_[static_cast<size_t>(i)];
    const bool visible = i <= 2 || i <= n;
    for (QWidget* w : {static_cast<QWidget*>(row.label), static_cast<QWidget*>(row.factorName),
                       static_cast<QWidget*>(row.nLevels), static_cast<QWidget*>(row.levelNames)}) {
      w->setVisible(visible);
    }
  }
  setFixedHeight(RowsTop + std::max(n, 2) * RowHeight + 4);
  // The rows shown always fit; only the level names scroll sideways.
  for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
      scroll->setMinimumHeight(height() + scroll->horizontalScrollBar()->sizeHint().height() + 2);
      break;
    }
  }
}

void FactorRowsPanel::setLevelColumns(int i, int levels) {
  QTableWidget* grid = rows_[static_cast<size_t>(i)].levelNames;
  grid->setColumnCount(levels);
  grid->resize(levels * 81 + 3, 23);
}

void FactorRowsPanel::fitWidth(int maxLevels) { setFixedWidth(std::max(maxLevels, 2) * 81 + 273); }

QString FactorRowsPanel::cellText(int i, int col) const {
  const QTableWidgetItem* item = rows_[static_cast<size_t>(i)].levelNames->item(0, col);
  return item == nullptr ? QString() : item->text();
}

void FactorRowsPanel::setCellText(int i, int col, const QString& text) {
  QTableWidget* grid = rows_[static_cast<size_t>(i)].levelNames;
  if (QTableWidgetItem* item = grid->item(0, col)) {
    item->setText(text);
  } else {
    grid->setItem(0, col, new QTableWidgetItem(text));
  }
}

TypedFactorRows FactorRowsPanel::typedRows() const {
  TypedFactorRows typed;
  for (int i = 1; i <= MaxFactors; ++i) {
    const FactorRowWidgets& row = rows_[static_cast<size_t>(i)];
    TypedFactorRow& out = typed[static_cast<size_t>(i)];
    out.factorName = ui::ss(row.factorName->text());
    for (int c = 0; c < row.levelNames->columnCount(); ++c) out.levelNames.push_back(ui::ss(cellText(i, c)));
  }
  return typed;
}

}  // namespace qora
