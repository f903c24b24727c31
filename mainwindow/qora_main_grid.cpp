// The table view of the main window: one two-way slice of the current table, its totals,
// the slice lists and buttons, count entry, drag selection and the Edit commands.

#include "mainwindow/qora_main.h"

#include "mainwindow/table_history.h"
#include "ui/dialogs.h"
#include "ui/grid_model.h"
#include "ui/screen_fit.h"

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
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace qora {

// The count cells' editor: says when an entry begins, reports every change of its text as it
// is typed, and lets the main window filter the keys typed into it.
class CountCellDelegate : public QStyledItemDelegate {
 public:
  using EditStarted = std::function<void(const QModelIndex&)>;
  using TextEdited = std::function<void(const QModelIndex&, const QString&, QLineEdit*)>;
  using KeyFilter = std::function<bool(QKeyEvent*, QLineEdit*)>;

  CountCellDelegate(EditStarted onEditStarted, TextEdited onTextEdited, KeyFilter keyFilter, QObject* parent)
      : QStyledItemDelegate(parent),
        onEditStarted_(std::move(onEditStarted)),
        onTextEdited_(std::move(onTextEdited)),
        keyFilter_(std::move(keyFilter)) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    onEditStarted_(index);
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("TableGridEditor"));
    editor->setFrame(false);
    editor->setAlignment(Qt::AlignRight);
    const QPersistentModelIndex cell(index);
    connect(editor, &QLineEdit::textEdited, editor,
            [this, cell, editor](const QString& text) { onTextEdited_(cell, text, editor); });
    return editor;
  }

  // The count is stored as it is typed; the cell then shows the stored count.
  void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

  // Ends editing, keeping what was typed; `then` may move on to the next or previous cell.
  void finishEditing(QLineEdit* editor, EndEditHint then = NoHint) {
    emit commitData(editor);
    emit closeEditor(editor, then);
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      if (keyFilter_(static_cast<QKeyEvent*>(event), qobject_cast<QLineEdit*>(object))) return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  EditStarted onEditStarted_;
  TextEdited onTextEdited_;
  KeyFilter keyFilter_;
};

namespace {

constexpr int ColumnWidth = 80;
constexpr int RowHeight = 21;
constexpr int TotalsWidth = 84;

QTableView* MakeTotalsGrid(const char* name, ui::GridModel* model, QWidget* parent) {
  auto* grid = new QTableView(parent);
  grid->setObjectName(QString::fromLatin1(name));
  grid->setModel(model);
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

  countModel_ = new ui::GridModel(this);
  countModel_->setEditable(true);
  // The table may be replaced a moment before the grid learns its new shape (ShowConTable), and
  // the grid may paint in that moment: it then shows nothing rather than reading past the table.
  countModel_->setSource({[this](int row, int col) { return ShowsCell(row + 1, col + 1) ? CellText(row + 1, col + 1) : QString(); },
                          [this](Qt::Orientation orientation, int section) { return LevelNameOnAxis(orientation, section); },
                          {}});
  TableGrid = new QTableView(central);
  TableGrid->setObjectName(QStringLiteral("TableGrid"));
  TableGrid->setProperty("tag", 8);
  TableGrid->setModel(countModel_);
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
      [this](const QModelIndex& cell) { BeginCountEntry(cell.row() + 1, cell.column() + 1); },
      [this](const QModelIndex& cell, const QString& text, QLineEdit* editor) {
        TableGridSetEditText(cell.row() + 1, cell.column() + 1, text, editor);
      },
      [this](QKeyEvent* key, QLineEdit* editor) { return TableGridKeyPress(key, editor); }, TableGrid);
  // Connected before the view's own handler, which may open the next cell's editor at once.
  connect(countDelegate_, &QAbstractItemDelegate::closeEditor, this, &TQORAMain::EndCountEntry);
  TableGrid->setItemDelegate(countDelegate_);
  TableGrid->installEventFilter(this);
  TableGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(TableGrid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(TableGrid->viewport()->mapToGlobal(at)); });
  // The level names sit in the header views, so every cell of the grid is a count cell.
  new ui::GridDragFilter(ui::DragGrid{TableGrid, 8, 0, 0}, drag_, this);
  // The drag filter turns the view's own scrolling off, which would also leave a cell reached
  // by the keyboard out of sight; the drag's and Select all's own moves of the current cell
  // leave the view where it is.
  connect(TableGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid() && drag_.MouseDownTag == 0 && !selectingAll_) TableGrid->scrollTo(current);
            ShowCellStatus();
          });

  rowTotalsModel_ = new ui::GridModel(this);
  rowTotalsModel_->setSource({[this](int row, int) { return QString::number(totals_.rows[static_cast<std::size_t>(row)]); },
                              [](Qt::Orientation, int) { return QStringLiteral("Totals"); },
                              {}});
  RowTotalsGrid = MakeTotalsGrid("RowTotalsGrid", rowTotalsModel_, central);
  RowTotalsGrid->verticalHeader()->hide();
  RowTotalsGrid->setFixedWidth(TotalsWidth);
  colTotalsModel_ = new ui::GridModel(this);
  colTotalsModel_->setSource({[this](int, int col) { return QString::number(totals_.cols[static_cast<std::size_t>(col)]); },
                              [](Qt::Orientation, int) { return QStringLiteral("Totals"); },
                              {}});
  ColTotalsGrid = MakeTotalsGrid("ColTotalsGrid", colTotalsModel_, central);
  ColTotalsGrid->setProperty("tag", 1);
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

  // Hints of the commands show at the left, the current cell at the right.
  statusBar()->setObjectName(QStringLiteral("StatusBar"));
  cellStatus_ = new QLabel(statusBar());
  cellStatus_->setObjectName(QStringLiteral("CellStatus"));
  statusBar()->addPermanentWidget(cellStatus_);
}

void TQORAMain::ShowConTable() {
  const TConTableRec& table = current_.ConTable;
  const int n = table.NFactors;
  const auto levelsOf = [&](int factor) { return table.NLevels[static_cast<std::size_t>(factor)]; };
  SetCaption();

  entry_.reset();  // the table the entry was typed into is gone
  // The client area follows the slice's size, within the screen.
  QSize wanted(levelsOf(n) * 81 + 408,
               levelsOf(n - 1) * 22 + 192 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
  if (const QScreen* shown = screen()) wanted = wanted.boundedTo(shown->availableGeometry().size());
  resize(wanted);
  // A window as wide as the screen but starting right of its edge would hide the totals.
  ui::FitOnScreen(this);

  // The new shape; cells and level names are read from the table as they are shown.
  totals_ = {};
  countModel_->reset(levelsOf(n - 1), levelsOf(n));
  rowTotalsModel_->reset(0, 0);
  colTotalsModel_->reset(0, 0);
  FactorLabels[2]->setText(ui::qs(table.FactorNames[static_cast<std::size_t>(n - 1)]));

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

QString TQORAMain::LevelNameOnAxis(Qt::Orientation orientation, int section) const {
  const TConTableRec& table = current_.ConTable;
  const auto factor = static_cast<std::size_t>(orientation == Qt::Horizontal ? table.NFactors : table.NFactors - 1);
  if (section < 0 || section >= table.NLevels[factor]) return {};
  return ui::qs(table.LevelNames[factor][static_cast<std::size_t>(section) + 1]);
}

bool TQORAMain::ShowsCell(int row, int col) const {
  const TConTableRec& table = current_.ConTable;
  const int n = table.NFactors;
  if (row < 1 || row > table.NLevels[static_cast<std::size_t>(n - 1)]) return false;
  if (col < 1 || col > table.NLevels[static_cast<std::size_t>(n)]) return false;
  const integer7 levels = SliceLevels();
  for (int k = 1; k <= n - 2; ++k) {
    const auto f = static_cast<std::size_t>(k);
    if (levels[f] < 1 || levels[f] > table.NLevels[f]) return false;
  }
  return true;
}

QString TQORAMain::CellText(int row, int col) const {
  const int32_t count = current_.ConTable.OBS[static_cast<std::size_t>(GridCellIndex(row, col))];
  return count == StructuralZero ? QStringLiteral("*") : QString::number(count);
}

void TQORAMain::FillSlice() {
  countModel_->refreshAll();
  ShowTotals();
}

void TQORAMain::ShowTotals() {
  const TConTableRec& table = current_.ConTable;
  // A structural zero adds nothing; what a cell shows always equals its stored count.
  const std::size_t rowsBefore = totals_.rows.size();
  const std::size_t colsBefore = totals_.cols.size();
  totals_ = SumSlice(table, LayoutOfSlice(table, SliceLevels()));
  const int rows = static_cast<int>(totals_.rows.size());
  const int cols = static_cast<int>(totals_.cols.size());
  if (totals_.rows.size() != rowsBefore) rowTotalsModel_->reset(rows, 1);
  if (totals_.cols.size() != colsBefore) colTotalsModel_->reset(1, cols);
  rowTotalsModel_->refreshAll();
  colTotalsModel_->refreshAll();
  TableTotalPanel->setText(QString::number(totals_.slice));
  FactorLabels[1]->setText(QStringLiteral("| ") + ui::qs(table.FactorNames[static_cast<std::size_t>(table.NFactors)]) +
                           QStringLiteral("   Grand total = ") + QString::number(GrandTotal(table)));
  ShowCellStatus();
}

void TQORAMain::ShowCellStatus() {
  const QModelIndex cell = TableGrid->currentIndex();
  const int row = cell.row() + 1;
  const int col = cell.column() + 1;
  if (!cell.isValid() || !ShowsCell(row, col)) {
    cellStatus_->clear();
    return;
  }
  const TConTableRec& table = current_.ConTable;
  const int n = table.NFactors;
  integer7 levels = SliceLevels();
  levels[static_cast<std::size_t>(n)] = col;
  levels[static_cast<std::size_t>(n - 1)] = row;
  QStringList parts;
  for (int f = 1; f <= n; ++f) {
    const auto factor = static_cast<std::size_t>(f);
    parts << ui::qs(table.FactorNames[factor]) + QStringLiteral(" = ") +
                 ui::qs(table.LevelNames[factor][static_cast<std::size_t>(levels[factor])]);
  }
  cellStatus_->setText(parts.join(QStringLiteral(", ")) + QStringLiteral(": ") + CellText(row, col));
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
  // Return and Enter finish the entry and move on as Tab does (with Shift, back).
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    const bool back = (event->modifiers() & Qt::ShiftModifier) != 0;
    if (editor != nullptr) {
      countDelegate_->finishEditing(editor, back ? QAbstractItemDelegate::EditPreviousItem
                                                 : QAbstractItemDelegate::EditNextItem);
    } else {
      QKeyEvent tab(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab, Qt::NoModifier);
      QCoreApplication::sendEvent(TableGrid, &tab);
    }
    return true;
  }
  // Escape closes the editor as usual, after the count it began with is back.
  if (key == Qt::Key_Escape) {
    if (editor != nullptr) CancelCountEntry();
    return false;
  }
  // The editor's own undo would change its text behind the count entry's back.
  if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
    if (editor != nullptr) countDelegate_->finishEditing(editor);
    if (event->matches(QKeySequence::Undo)) {
      EditUndoExecute();
    } else {
      EditRedoExecute();
    }
    return true;
  }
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
      const QModelIndex cell = TableGrid->currentIndex();
      const bool bottomRight =
          cell.row() == countModel_->rowCount() - 1 && cell.column() == countModel_->columnCount() - 1;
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

// ---- count entries and the history ----

void TQORAMain::BeginCountEntry(int row, int col) {
  EndCountEntry();
  if (!ShowsCell(row, col)) return;
  const int32_t cell = GridCellIndex(row, col);
  entry_ = CountEntry{cell, current_.ConTable.OBS[static_cast<std::size_t>(cell)], current_.DataModified,
                      current_.TwoWayDataChanged, current_.ModelsDataChanged};
}

void TQORAMain::EndCountEntry() {
  if (!entry_) return;
  const CountEntry entry = *entry_;
  entry_.reset();
  history_->recordCounts({{entry.cell, entry.before, current_.ConTable.OBS[static_cast<std::size_t>(entry.cell)]}});
}

void TQORAMain::CancelCountEntry() {
  if (!entry_) return;
  const CountEntry entry = *entry_;
  entry_.reset();
  current_.ConTable.OBS[static_cast<std::size_t>(entry.cell)] = entry.before;
  current_.DataModified = entry.dataModified;
  current_.TwoWayDataChanged = entry.twoWayDataChanged;
  current_.ModelsDataChanged = entry.modelsDataChanged;
  countModel_->refreshAll();
  ShowTotals();
}

void TQORAMain::ChangeSelectedCounts(bool (*command)(const ui::CountGridView&, TCurrentTable&)) {
  FinishCellEdit();
  const ui::CountGridView view = CountView();
  std::vector<CountChange> changes;
  for (const int32_t cell : ui::SelectedCellNumbers(view)) {
    changes.push_back({cell, current_.ConTable.OBS[static_cast<std::size_t>(cell)], 0});
  }
  if (!command(view, current_)) return;
  for (CountChange& change : changes) change.after = current_.ConTable.OBS[static_cast<std::size_t>(change.cell)];
  history_->recordCounts(std::move(changes));
  ShowTotals();
}

void TQORAMain::EditUndoExecute() {
  FinishCellEdit();
  history_->undo();
}

void TQORAMain::EditRedoExecute() {
  FinishCellEdit();
  history_->redo();
}

// ---- Edit commands ----

ui::CountGridView TQORAMain::CountView() {
  return {TableGrid, 0, 0, [this](int row, int col) { return GridCellIndex(row + 1, col + 1); },
          [this](int top, int left, int bottom, int right) { countModel_->refresh(top, left, bottom, right); }};
}

void TQORAMain::FinishCellEdit() {
  // The typed count is already stored; committing only brings the cell's text in line.
  if (auto* editor = qobject_cast<QLineEdit*>(TableGrid->indexWidget(TableGrid->currentIndex()))) {
    countDelegate_->finishEditing(editor);
  }
  // An editor that the view closed itself (the current cell moved) does not say so.
  EndCountEntry();
}

void TQORAMain::EditCutExecute() { ChangeSelectedCounts(&ui::EditCut); }

void TQORAMain::EditCopyExecute() {
  FinishCellEdit();
  ui::EditCopy(CountView(), current_);
}

void TQORAMain::EditPasteExecute() {
  ChangeSelectedCounts([](const ui::CountGridView& view, TCurrentTable& current) {
    return ui::PasteCells(view, current, view.grid->window());
  });
}

void TQORAMain::EditDeleteExecute() { ChangeSelectedCounts(&ui::EditDelete); }

void TQORAMain::EditSelectAllExecute() {
  FinishCellEdit();
  selectingAll_ = true;
  ui::SelectAllCells(CountView());
  selectingAll_ = false;
}

}  // namespace qora
