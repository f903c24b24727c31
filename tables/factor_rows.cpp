#include "tables/factor_rows.h"

#include "ui/dialogs.h"
#include "ui/up_down_size.h"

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

constexpr int ColumnWidth = 80;
constexpr int Margin = 8;
// Room for the text's side bearings and the cell's margins.
constexpr int TextPadding = 8;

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

QTableWidget* LevelNameGrid(QWidget* parent, int i) {
  auto* grid = new QTableWidget(1, 2, parent);
  grid->setObjectName(Numbered("LevelNameGrid", i));
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setDefaultSectionSize(ColumnWidth);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  grid->setTabKeyNavigation(true);
  return grid;
}


int TextWidth(const QWidget* widget, const QString& text) {
  return widget->fontMetrics().horizontalAdvance(text) + TextPadding;
}

}  // namespace

FactorRowsPanel::FactorRowsPanel(QWidget* parent) : QWidget(parent), textMetrics_(fontMetrics()) {
  factorCountCaption_ = new QLabel(QStringLiteral("# of factors"), this);
  factorCount_ = UpDown(this, QStringLiteral("NFactors1"), QStringLiteral("EditNFactors"), MinFactors, MaxFactors, 3);
  headings_ = {new QLabel(QStringLiteral("Factor name"), this), new QLabel(QStringLiteral("# of levels"), this),
               new QLabel(QStringLiteral("Level names..."), this)};
  headings_[1]->setObjectName(QStringLiteral("LevelsHeading"));

  for (int i = 1; i <= MaxFactors; ++i) {
    FactorRowWidgets& row = rows_[static_cast<size_t>(i)];
    row.label = new QLabel(Numbered("Factor ", i), this);
    row.label->setObjectName(Numbered("Label", i));
    row.factorName = new QLineEdit(this);
    row.factorName->setObjectName(Numbered("FactorName", i));
    row.nLevels = UpDown(this, Numbered("NLevels", i), Numbered("EditNLevels", i), 2, 100, 2);
    row.levelNames = LevelNameGrid(this, i);
    // A typed name wider than its column widens the column.
    connect(row.levelNames, &QTableWidget::itemChanged, this, [this, i](QTableWidgetItem* item) {
      if (fillingCells_) return;
      fitColumn(i, item->column());
      fitWidth(shownRows_);
    });
  }
  placeControls();
  for (int i = 1; i <= MaxFactors; ++i) setLevelColumns(i, 2);
  fitWidth(2);
}

void FactorRowsPanel::placeControls() {
  const FactorRowWidgets& first = rows_[1];
  textMetrics_ = rows_[1].levelNames->fontMetrics();
  letterAdvance_.fill(0);
  Metrics m;
  m.captionHeight = std::max(m.captionHeight, first.label->sizeHint().height());
  const QSize upDown = ui::UpDownSize(first.nLevels, first.nLevels->sizeHint());
  m.boxHeight = std::max({m.boxHeight, first.factorName->sizeHint().height(), upDown.height()});
  m.gridRowHeight = std::max(m.gridRowHeight, fontMetrics().height() + 6);
  const int gridHeight = m.gridRowHeight + 2 * first.levelNames->frameWidth();
  m.rowStep = std::max(m.rowStep, std::max(m.boxHeight, gridHeight) + 3);

  const int countCaptionWidth = std::max(80, TextWidth(this, factorCountCaption_->text()));
  factorCountCaption_->setGeometry(Margin, Margin, countCaptionWidth, std::max(m.captionHeight, m.boxHeight));
  factorCountCaption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  const QSize countSize = ui::UpDownSize(factorCount_, QSize(std::max(50, factorCount_->sizeHint().width()), m.boxHeight));
  factorCount_->setGeometry(QRect(QPoint(std::max(90, Margin + countCaptionWidth + 2), Margin), countSize));
  const int headingsTop = std::max(36, Margin + m.boxHeight + 6);
  m.rowsTop = std::max(m.rowsTop, headingsTop + m.captionHeight + 3);

  int labelWidth = 60;
  int levelsWidth = 55;
  for (int i = 1; i <= MaxFactors; ++i) {
    labelWidth = std::max(labelWidth, TextWidth(this, rows_[static_cast<size_t>(i)].label->text()));
    const QSpinBox* spin = rows_[static_cast<size_t>(i)].nLevels;
    levelsWidth = std::max(levelsWidth, ui::UpDownSize(spin, QSize(spin->sizeHint().width(), m.boxHeight)).width());
  }
  m.nameLeft = std::max(m.nameLeft, Margin + labelWidth + 2);
  m.nameWidth = std::max({m.nameWidth, TextWidth(this, headings_[0]->text()), first.factorName->minimumSizeHint().width()});
  // The boxes show the longest name in full, as far as a name of 24 average letters.
  const int frameAndMargins = first.factorName->sizeHint().width() - fontMetrics().horizontalAdvance(QLatin1Char('x')) * 17;
  for (int i = 1; i <= shownRows_; ++i) {
    const int nameWidth = TextWidth(this, rows_[static_cast<size_t>(i)].factorName->text()) + frameAndMargins;
    m.nameWidth = std::max(m.nameWidth, std::min(nameWidth, fontMetrics().averageCharWidth() * 24));
  }
  m.levelsLeft = std::max(m.levelsLeft, m.nameLeft + m.nameWidth + 5);
  m.levelsWidth = levelsWidth;
  const int levelsHeadingLeft = m.levelsLeft - 3;
  const int levelsHeadingWidth = std::max(68, TextWidth(this, headings_[1]->text()));
  m.gridLeft = std::max({m.gridLeft, m.levelsLeft + m.levelsWidth + 10, levelsHeadingLeft + levelsHeadingWidth + 4});

  headings_[0]->setGeometry(m.nameLeft, headingsTop, m.nameWidth, m.captionHeight);
  headings_[1]->setGeometry(levelsHeadingLeft, headingsTop, levelsHeadingWidth, m.captionHeight);
  headings_[2]->setGeometry(m.gridLeft, headingsTop, std::max(120, TextWidth(this, headings_[2]->text())),
                            m.captionHeight);
  for (int i = 1; i <= MaxFactors; ++i) {
    const FactorRowWidgets& row = rows_[static_cast<size_t>(i)];
    const int y = m.rowsTop + (i - 1) * m.rowStep;
    row.label->setGeometry(Margin, y, labelWidth, std::max(m.captionHeight, m.boxHeight));
    row.label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row.factorName->setGeometry(m.nameLeft, y, m.nameWidth, m.boxHeight);
    row.nLevels->setGeometry(m.levelsLeft, y, m.levelsWidth, m.boxHeight);
    row.levelNames->verticalHeader()->setDefaultSectionSize(m.gridRowHeight);
    row.levelNames->move(m.gridLeft, y + std::max(0, m.boxHeight - gridHeight) / 2);
    row.levelNames->resize(row.levelNames->width(), gridHeight);
  }
  metrics_ = m;
}

void FactorRowsPanel::showFactorRows(int n) {
  shownRows_ = std::max(n, 2);
  placeControls();
  for (int i = 1; i <= MaxFactors; ++i) {
    const FactorRowWidgets& row = rows_[static_cast<size_t>(i)];
    const bool visible = i <= shownRows_;
    for (QWidget* w : {static_cast<QWidget*>(row.label), static_cast<QWidget*>(row.factorName),
                       static_cast<QWidget*>(row.nLevels), static_cast<QWidget*>(row.levelNames)}) {
      w->setVisible(visible);
    }
  }
  setFixedHeight(metrics_.rowsTop + shownRows_ * metrics_.rowStep + 4);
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
  for (int col = 0; col < levels; ++col) fitColumn(i, col);
  fitGridWidth(i);
}

void FactorRowsPanel::fitColumn(int i, int col) {
  QTableWidget* grid = rows_[static_cast<size_t>(i)].levelNames;
  const QTableWidgetItem* item = grid->item(0, col);
  const QString text = item == nullptr ? QString() : item->text();
  const bool fits = quickWidth(text) + TextPadding <= ColumnWidth;
  const int wanted = fits ? ColumnWidth : std::max(ColumnWidth, textMetrics_.horizontalAdvance(text) + TextPadding);
  const int change = wanted - grid->columnWidth(col);
  if (change == 0) return;
  grid->setColumnWidth(col, wanted);
  // The grid follows its one changed column: refitting every column per name would take a
  // factor of thousands of levels quadratic time.
  grid->resize(grid->width() + change, grid->height());
}

int FactorRowsPanel::quickWidth(const QString& text) {
  int width = 0;
  for (const QChar letter : text) {
    const char16_t code = letter.unicode();
    if (code >= letterAdvance_.size()) return textMetrics_.horizontalAdvance(text) + 1;
    int& advance = letterAdvance_[code];
    // Kerning only narrows a pair; a letter is never drawn wider than its advance plus a pixel.
    if (advance == 0) advance = textMetrics_.horizontalAdvance(letter) + 1;
    width += advance;
  }
  return width;
}

// Each column with its grid line, and the frame: 81 pixels a level and 3 at the design's widths.
void FactorRowsPanel::fitGridWidth(int i) {
  QTableWidget* grid = rows_[static_cast<size_t>(i)].levelNames;
  int width = 3;
  for (int col = 0; col < grid->columnCount(); ++col) width += grid->columnWidth(col) + 1;
  grid->resize(width, metrics_.gridRowHeight + 2 * grid->frameWidth());
}

int FactorRowsPanel::gridWidth(int levels) const { return levels * (ColumnWidth + 1) + 3; }

void FactorRowsPanel::fitWidth(int n) {
  int widest = gridWidth(2);
  for (int i = 1; i <= std::max(n, 2); ++i) widest = std::max(widest, rows_[static_cast<size_t>(i)].levelNames->width());
  const int width = std::max(metrics_.gridLeft + widest + 30, headings_[2]->geometry().right() + Margin);
  if (width != this->width()) setFixedWidth(width);
}

int FactorRowsPanel::narrowestWidth() const {
  return std::max(metrics_.gridLeft + gridWidth(2) + 30, headings_[2]->geometry().right() + Margin);
}

QString FactorRowsPanel::cellText(int i, int col) const {
  const QTableWidgetItem* item = rows_[static_cast<size_t>(i)].levelNames->item(0, col);
  return item == nullptr ? QString() : item->text();
}

void FactorRowsPanel::setCellText(int i, int col, const QString& text) {
  QTableWidget* grid = rows_[static_cast<size_t>(i)].levelNames;
  fillingCells_ = true;
  if (QTableWidgetItem* item = grid->item(0, col)) {
    item->setText(text);
  } else {
    grid->setItem(0, col, new QTableWidgetItem(text));
  }
  fillingCells_ = false;
  fitColumn(i, col);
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
