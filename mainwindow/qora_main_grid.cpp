// The table view of the main window: one two-way slice of the current table, its totals,
// the slice lists and buttons, count entry, drag selection and the Edit commands.

#include "mainwindow/qora_main.h"

#include "ui/dialogs.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace qora {

// The count cells' editor: reports every change of its text as it is typed, and lets the
// main window filter the keys typed into it.
class CountCellDelegate : public QStyledItemDelegate {
 public:
  using TextEdited = std::function<void(const QModelIndex&, const QString&, QLineEdit*)>;
  using KeyFilter = std::function<bool(QKeyEvent*, QLineEdit*)>;

  CountCellDelegate(TextEdited onTextEdited, KeyFilter keyFilter, QObject* parent)
      : QStyledItemDelegate(parent), onTextEdited_(std::move(onTextEdited)), keyFilter_(std::move(keyFilter)) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("TableGridEditor"));
    editor->setFrame(false);
    const QPersistentModelIndex cell(index);
    connect(editor, &QLineEdit::textEdited, editor,
            [this, cell, editor](const QString& text) { onTextEdited_(cell, text, editor); });
    return editor;
  }

  // Ends editing, keeping the editor's text in the cell.
  void finishEditing(QLineEdit* editor) {
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      if (keyFilter_(static_cast<QKeyEvent*>(event), qobject_cast<QLineEdit*>(object))) return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  TextEdited onTextEdited_;
  KeyFilter keyFilter_;
};

namespace {

constexpr int ColumnWidth = 80;
constexpr int RowHeight = 21;
constexpr int TotalsWidth = 84;

QTableWidget* MakeTotalsGrid(const char* name, QWidget* parent) {
  auto* grid = new QTableWidget(parent);
  grid->setObjectName(QString::fromLatin1(name));
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setFocusPolicy(Qt::NoFocus);
  grid->setSelectionMode(QAbstractItemView::NoSelection);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setMinimumSize(20, 20);
  QPalette light = grid->palette();
  light.setColor(QPalette::Base, light.color(QPalette::Midlight));
  grid->setPalette(light);
  grid->horizontalHeader()->setDefaultSectionSize(ColumnWidth);
  grid->verticalHeader()->setDefaultSectionSize(RowHeight);
  grid->horizontalHeader()->setFixedHeight(RowHeight);
  grid->verticalHeader()->setFixedWidth(ColumnWidth);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  return grid;
}

void SetCell(QTableWidget* grid, int row, int col, const QString& text) {
  QTableWidgetItem* item = grid->item(row, col);
  if (item == nullptr) {
    grid->setItem(row, col, new QTableWidgetItem(text));
  } else {
    item->setText(text);
  }
}

// The level names of one factor as the grid's row or column headers. Each header item gets
// its text before it joins the grid: Qt's own setHeaderLabels sets the text afterwards, and
// every such change searches all headers, which takes hours for a factor of a million levels.
void SetHeaderLabels(QTableWidget* grid, Qt::Orientation orientation, const QStringList& names) {
  for (int i = 0; i < names.size(); ++i) {
    auto* item = new QTableWidgetItem(names[i]);
    if (orientation == Qt::Horizontal) {
      grid->setHorizontalHeaderItem(i, item);
    } else {
      grid->setVerticalHeaderItem(i, item);
    }
  }
}

QStringList LevelNamesOf(const TConTableRec& table, int factor) {
  QStringList names;
  const auto& levels = table.LevelNames[static_cast<std::size_t>(factor)];
  for (int level = 1; level <= table.NLevels[static_cast<std::size_t>(factor)]; ++level) {
    names << ui::qs(levels[static_cast<std::size_t>(level)]);
  }
  return names;
}

}  // namespace

void TQORAMain::CreateTableView() {
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("MainPanel"));
  setCentralWidget(central);

  // The slice factors: one label and one list per position 3..7.
  auto* slicePanel = new QWidget(central);
  slicePanel->setObjectName(QStringLiteral("SlicePanel"));
  slicePanel->setFixedWidth(220);
  for (int i = 3; i <= MaxFactors; ++i) {
    const int y = 12 + (i - 3) * 26;
    auto* label = new QLabel(slicePanel);
    label->setObjectName(QStringLiteral("Label%1").arg(i));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(10, y, 80, 21);
    auto* box = new QComboBox(slicePanel);
    box->setObjectName(QStringLiteral("ComboBox%1").arg(i));
    box->setGeometry(100, y, 100, 21);
    connect(box, &QComboBox::activated, this, &TQORAMain::ComboBoxSelect);
    FactorLabels[static_cast<std::size_t>(i)] = label;
    LevelNameBoxes[static_cast<std::size_t>(i)] = box;
  }

  auto* label1 = new QLabel(central);
  label1->setObjectName(QStringLiteral("Label1"));
  auto* label2 = new QLabel(central);
  label2->setObjectName(QStringLiteral("Label2"));
  label2->setFixedWidth(79);
  label2->setAlignment(Qt::AlignRight | Qt::AlignBottom);
  label1->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  FactorLabels[1] = label1;
  FactorLabels[2] = label2;

  TableGrid = new QTableWidget(central);
  TableGrid->setObjectName(QStringLiteral("TableGrid"));
  TableGrid->setProperty("tag", 8);
  TableGrid->horizontalHeader()->setDefaultSectionSize(ColumnWidth);
  TableGrid->verticalHeader()->setDefaultSectionSize(RowHeight);
  TableGrid->horizontalHeader()->setFixedHeight(RowHeight);
  TableGrid->verticalHeader()->setFixedWidth(ColumnWidth);
  TableGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  TableGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  TableGrid->setTabKeyNavigation(true);
  // The window's size follows the slice; the grid must not hold it up.
  TableGrid->setMinimumSize(40, 40);
  TableGrid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                             QAbstractItemView::EditKeyPressed);
  countDelegate_ = new CountCellDelegate(
      [this](const QModelIndex& cell, const QString& text, QLineEdit* editor) {
        TableGridSetEditText(cell.row() + 1, cell.column() + 1, text, editor);
      },
      [this](QKeyEvent* key, QLineEdit* editor) { return TableGridKeyPress(key, editor); }, TableGrid);
  TableGrid->setItemDelegate(countDelegate_);
  TableGrid->installEventFilter(this);
  TableGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(TableGrid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(TableGrid->viewport()->mapToGlobal(at)); });
  // The level names sit in the header views, so every cell of the grid is a count cell.
  new ui::GridDragFilter(ui::DragGrid{TableGrid, 8, 0, 0}, drag_, this);
  // The drag filter turns the view's own scrolling off, which would also leave a cell reached
  // by the keyboard out of sight; the drag's own moves of the current cell are not signalled.
  connect(TableGrid, &QTableWidget::currentCellChanged, this, [this](int row, int col) {
    if (row >= 0 && col >= 0) TableGrid->scrollTo(TableGrid->model()->index(row, col));
  });

  RowTotalsGrid = MakeTotalsGrid("RowTotalsGrid", central);
  RowTotalsGrid->setColumnCount(1);
  RowTotalsGrid->setHorizontalHeaderLabels({QStringLiteral("Totals")});
  RowTotalsGrid->verticalHeader()->hide();
  RowTotalsGrid->setFixedWidth(TotalsWidth);
  ColTotalsGrid = MakeTotalsGrid("ColTotalsGrid", central);
  ColTotalsGrid->setProperty("tag", 1);
  ColTotalsGrid->setRowCount(1);
  ColTotalsGrid->setVerticalHeaderLabels({QStringLiteral("Totals")});
  ColTotalsGrid->horizontalHeader()->hide();
  ColTotalsGrid->setFixedHeight(25);
  // The totals stay beside the rows and under the columns they add up.
  connect(TableGrid->verticalScrollBar(), &QScrollBar::valueChanged, RowTotalsGrid->verticalScrollBar(),
          &QScrollBar::setValue);
  connect(TableGrid->horizontalScrollBar(), &QScrollBar::valueChanged, ColTotalsGrid->horizontalScrollBar(),
          &QScrollBar::setValue);

  TableTotalPanel = new QLabel(central);
  TableTotalPanel->setObjectName(QStringLiteral("TableTotalPanel"));
  TableTotalPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  TableTotalPanel->setAlignment(Qt::AlignCenter);
  TableTotalPanel->setAutoFillBackground(true);
  TableTotalPanel->setBackgroundRole(QPalette::Base);
  TableTotalPanel->setFixedSize(TotalsWidth, 25);

  auto* buttonStrip = new QWidget(central);
  buttonStrip->setObjectName(QStringLiteral("JumpPanel"));
  buttonStrip->setFixedHeight(70);
  buttonStrip->setMinimumWidth(345);
  const auto makeButton = [&](const char* name, const char* caption, int x, QStyle::StandardPixmap icon, bool iconRight) {
    auto* button = new QPushButton(QString::fromLatin1(caption), buttonStrip);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(x, 20, 80, 30);
    button->setIcon(style()->standardIcon(icon));
    if (iconRight) button->setLayoutDirection(Qt::RightToLeft);
    return button;
  };
  JumpFirst = makeButton("JumpFirst", "first", 5, QStyle::SP_MediaSkipBackward, false);
  JumpPrior = makeButton("JumpPrior", "prior", 90, QStyle::SP_MediaSeekBackward, false);
  JumpNext = makeButton("JumpNext", "next", 175, QStyle::SP_MediaSeekForward, true);
  JumpLast = makeButton("JumpLast", "last  ", 260, QStyle::SP_MediaSkipForward, true);
  connect(JumpFirst, &QPushButton::clicked, this, &TQORAMain::JumpFirstClick);
  connect(JumpPrior, &QPushButton::clicked, this, &TQORAMain::JumpPriorClick);
  connect(JumpNext, &QPushButton::clicked, this, &TQORAMain::JumpNextClick);
  connect(JumpLast, &QPushButton::clicked, this, &TQORAMain::JumpLastClick);

  auto* names = new QHBoxLayout;
  names->setSpacing(2);
  names->addWidget(label2);
  names->addWidget(label1, 1);
  auto* gridRow = new QHBoxLayout;
  gridRow->setSpacing(0);
  gridRow->addWidget(TableGrid, 1);
  gridRow->addWidget(RowTotalsGrid);
  gridRow->addSpacing(20);
  auto* totalsRow = new QHBoxLayout;
  totalsRow->setSpacing(0);
  totalsRow->addWidget(ColTotalsGrid, 1);
  totalsRow->addWidget(TableTotalPanel);
  totalsRow->addSpacing(20);
  auto* right = new QVBoxLayout;
  right->setSpacing(0);
  auto* namesStrip = new QWidget(central);
  namesStrip->setFixedHeight(30);
  namesStrip->setLayout(names);
  names->setContentsMargins(0, 0, 0, 2);
  right->addWidget(namesStrip);
  right->addLayout(gridRow, 1);
  right->addLayout(totalsRow);
  right->addWidget(buttonStrip);
  auto* whole = new QHBoxLayout(central);
  whole->setContentsMargins(0, 0, 0, 0);
  whole->setSpacing(0);
  whole->addWidget(slicePanel);
  whole->addLayout(right, 1);
}

void TQORAMain::ShowConTable() {
  const TConTableRec& table = current_.ConTable;
  const int n = table.NFactors;
  const auto levelsOf = [&](int factor) { return table.NLevels[static_cast<std::size_t>(factor)]; };
  SetCaption();

  // The client area follows the slice's size, within the screen.
  QSize wanted(levelsOf(n) * 81 + 408, levelsOf(n - 1) * 22 + 192 + menuBar()->sizeHint().height());
  if (const QScreen* shown = screen()) wanted = wanted.boundedTo(shown->availableGeometry().size());
  resize(wanted);

  TableGrid->clear();
  TableGrid->setColumnCount(levelsOf(n));
  SetHeaderLabels(TableGrid, Qt::Horizontal, LevelNamesOf(table, n));
  ColTotalsGrid->setColumnCount(levelsOf(n));
  FactorLabels[2]->setText(ui::qs(table.FactorNames[static_cast<std::size_t>(n - 1)]));
  TableGrid->setRowCount(levelsOf(n - 1));
  SetHeaderLabels(TableGrid, Qt::Vertical, LevelNamesOf(table, n - 1));
  RowTotalsGrid->setRowCount(levelsOf(n - 1));

  for (int i = 3; i <= MaxFactors; ++i) {
    const auto position = static_cast<std::size_t>(i);
    const bool shown = i <= n;
    FactorLabels[position]->setVisible(shown);
    LevelNameBoxes[position]->setVisible(shown);
    QComboBox* box = LevelNameBoxes[position];
    box->clear();
    if (!shown) continue;
    const int factor = i - 2;
    FactorLabels[position]->setText(ui::qs(table.FactorNames[static_cast<std::size_t>(factor)]));
    box->addItems(LevelNamesOf(table, factor));
    box->setCurrentIndex(0);
  }
  for (QPushButton* button : {JumpFirst, JumpPrior, JumpNext, JumpLast}) button->setEnabled(n > 2);
  FillSlice();
}

integer7 TQORAMain::SliceLevels() const {
  integer7 levels{};
  for (int k = 1; k <= current_.ConTable.NFactors - 2; ++k) {
    levels[static_cast<std::size_t>(k)] = LevelNameBoxes[static_cast<std::size_t>(k + 2)]->currentIndex() + 1;
  }
  return levels;
}

void TQORAMain::SelectSlice(const integer7& levels) {
  for (int k = 1; k <= current_.ConTable.NFactors - 2; ++k) {
    LevelNameBoxes[static_cast<std::size_t>(k + 2)]->setCurrentIndex(levels[static_cast<std::size_t>(k)] - 1);
  }
  FillSlice();
}

int32_t TQORAMain::GridCellIndex(int row, int col) const {
  const TConTableRec& table = current_.ConTable;
  const int n = table.NFactors;
  integer7 levels = SliceLevels();
  levels[static_cast<std::size_t>(n)] = col;
  levels[static_cast<std::size_t>(n - 1)] = row;
  return CellIndex(levels, table.NLevels, n);
}

QString TQORAMain::CellText(int row, int col) const {
  const int32_t count = current_.ConTable.OBS[static_cast<std::size_t>(GridCellIndex(row, col))];
  return count == StructuralZero ? QStringLiteral("*") : QString::number(count);
}

void TQORAMain::FillSlice() {
  for (int r = 1; r <= TableGrid->rowCount(); ++r) {
    for (int c = 1; c <= TableGrid->columnCount(); ++c) SetCell(TableGrid, r - 1, c - 1, CellText(r, c));
  }
  ShowTotals();
}

void TQORAMain::ShowTotals() {
  const TConTableRec& table = current_.ConTable;
  const int rows = TableGrid->rowCount();
  const int cols = TableGrid->columnCount();
  std::vector<int64_t> rowTotals(static_cast<std::size_t>(rows) + 1, 0);
  std::vector<int64_t> colTotals(static_cast<std::size_t>(cols) + 1, 0);
  int64_t sliceTotal = 0;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      // A structural zero adds nothing; what a cell shows always equals its stored count.
      const int32_t count = table.OBS[static_cast<std::size_t>(GridCellIndex(r, c))];
      if (count <= 0) continue;
      rowTotals[static_cast<std::size_t>(r)] += count;
      colTotals[static_cast<std::size_t>(c)] += count;
      sliceTotal += count;
    }
  }
  for (int r = 1; r <= rows; ++r) SetCell(RowTotalsGrid, r - 1, 0, QString::number(rowTotals[static_cast<std::size_t>(r)]));
  for (int c = 1; c <= cols; ++c) SetCell(ColTotalsGrid, 0, c - 1, QString::number(colTotals[static_cast<std::size_t>(c)]));
  TableTotalPanel->setText(QString::number(sliceTotal));
  FactorLabels[1]->setText(QStringLiteral("| ") + ui::qs(table.FactorNames[static_cast<std::size_t>(table.NFactors)]) +
                           QStringLiteral("   Grand total = ") + QString::number(GrandTotal(table)));
}

// ---- slice navigation ----

void TQORAMain::ComboBoxSelect() { FillSlice(); }

void TQORAMain::JumpFirstClick() {
  const TConTableRec& table = current_.ConTable;
  if (table.NFactors <= 2) return;
  integer7 levels{};
  for (int k = 1; k <= table.NFactors - 2; ++k) levels[static_cast<std::size_t>(k)] = 1;
  SelectSlice(levels);
}

void TQORAMain::JumpLastClick() {
  const TConTableRec& table = current_.ConTable;
  if (table.NFactors <= 2) return;
  SelectSlice(table.NLevels);
}

void TQORAMain::JumpNextClick() {
  const TConTableRec& table = current_.ConTable;
  if (table.NFactors <= 2) return;
  integer7 levels = SliceLevels();
  if (NextSlice(levels, table.NLevels, table.NFactors)) SelectSlice(levels);
}

void TQORAMain::JumpPriorClick() {
  const TConTableRec& table = current_.ConTable;
  if (table.NFactors <= 2) return;
  integer7 levels = SliceLevels();
  if (PriorSlice(levels, table.NLevels, table.NFactors)) SelectSlice(levels);
}

// ---- typing ----

bool TQORAMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TableGrid && event->type() == QEvent::KeyPress) {
    return TableGridKeyPress(static_cast<QKeyEvent*>(event), nullptr);
  }
  return QMainWindow::eventFilter(watched, event);
}

bool TQORAMain::TableGridKeyPress(QKeyEvent* event, QLineEdit* editor) {
  const int key = event->key();
  // Keys that type no character (arrows, Home, F2, Delete) keep their usual meaning.
  if (key == Qt::Key_Backspace || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Delete ||
      event->text().isEmpty()) {
    return false;
  }
  // The clipboard keys of an open cell editor work on the text being typed, which is then
  // checked like typing.
  if (editor != nullptr && (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Copy) ||
                            event->matches(QKeySequence::Cut) || event->matches(QKeySequence::SelectAll))) {
    return false;
  }
  const QString typed = event->text();
  if (typed.size() == 1) {
    const QChar c = typed.front();
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*')) return false;
    if (c == QLatin1Char('n')) {
      const bool bottomRight = TableGrid->currentRow() == TableGrid->rowCount() - 1 &&
                               TableGrid->currentColumn() == TableGrid->columnCount() - 1;
      if (bottomRight) {
        if (editor != nullptr) countDelegate_->finishEditing(editor);
        JumpNextClick();
      }
      return true;
    }
  }
  ui::dialogs().beep();
  return true;
}

void TQORAMain::TableGridSetEditText(int row, int col, const QString& text, QLineEdit* editor) {
  const TypedCount entry = InterpretTypedCount(ui::ss(text));
  QPointer<QLineEdit> guard(editor);
  // The editor is corrected before any message: a message box takes the focus, and the
  // editor then hands its text to the cell.
  if (!entry.accepted) {
    if (guard) guard->setText(CellText(row, col));
  } else if (entry.cellText && guard) {
    guard->setText(ui::qs(*entry.cellText));
  }
  if (entry.accepted) {
    current_.ConTable.OBS[static_cast<std::size_t>(GridCellIndex(row, col))] = entry.count;
    ShowTotals();
    current_.MarkChanged();
  }
  if (entry.message.empty()) return;
  if (entry.accepted) {
    ui::showInfo(this, ui::qs(entry.message));
  } else {
    ui::showError(this, ui::qs(entry.message));
  }
}

// ---- Edit commands ----

ui::CountGridView TQORAMain::CountView() {
  return {TableGrid, 0, 0, [this](int row, int col) { return GridCellIndex(row + 1, col + 1); }};
}

void TQORAMain::FinishCellEdit() {
  // The typed count is already stored; committing only brings the cell's text in line.
  if (auto* editor = qobject_cast<QLineEdit*>(TableGrid->indexWidget(TableGrid->currentIndex()))) {
    countDelegate_->finishEditing(editor);
  }
}

void TQORAMain::EditCutExecute() {
  FinishCellEdit();
  if (ui::EditCut(CountView(), current_)) ShowTotals();
}

void TQORAMain::EditCopyExecute() {
  FinishCellEdit();
  ui::EditCopy(CountView(), current_);
}

void TQORAMain::EditPasteExecute() {
  FinishCellEdit();
  if (ui::PasteCells(CountView(), current_, this)) ShowTotals();
}

void TQORAMain::EditDeleteExecute() {
  FinishCellEdit();
  if (ui::EditDelete(CountView(), current_)) ShowTotals();
}

void TQORAMain::EditSelectAllExecute() {
  FinishCellEdit();
  ui::SelectAllCells(CountView());
}

}  // namespace qora
