// The table view of the main window: one two-way slice of the current table, its totals,
// the slice lists and buttons, count entry, drag selection and the Edit commands.

#include "mainwindow/qora_main.h"

#include "mainwindow/table_history.h"
#include "ui/dialogs.h"
#include "ui/elided_label.h"
#include "ui/grid_model.h"
#include "ui/grid_with_totals.h"
#include "ui/screen_fit.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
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
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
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

// The sizes at the usual font; a larger font makes them grow to what its texts need.
constexpr int ColumnWidth = 80;
constexpr int RowHeight = 21;
constexpr int TotalsWidth = 84;
constexpr int TotalsHeight = 25;
constexpr int SlicePanelWidth = 220;
constexpr int NamesHeight = 30;
constexpr int NamesRightMargin = 20;
constexpr int ButtonsHeight = 70;

// What a header section of `header` needs to show `text` whole.
QSize HeaderSectionSize(const QHeaderView* header, const QString& text) {
  QStyleOptionHeader option;
  option.initFrom(header);
  option.text = text;
  option.section = 0;
  return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
}

// The name that takes the most room in `metrics`.
QString WidestName(const QStringList& names, const QFontMetrics& metrics) {
  QString widest;
  int most = -1;
  for (const QString& name : names) {
    const int width = metrics.horizontalAdvance(name);
    if (width > most) {
      most = width;
      widest = name;
    }
  }
  return widest;
}

// The width a cell of `view` needs for a number of `digits` digits: the text, its margins on
// both sides and the grid line.
int NumberCellWidth(const QTableView* view, int digits) {
  const QFontMetrics metrics(view->font());
  int digitWidth = 0;
  for (char digit = '0'; digit <= '9'; ++digit) {
    digitWidth = std::max(digitWidth, metrics.horizontalAdvance(QLatin1Char(digit)));
  }
  return digits * digitWidth + 2 * ui::CellTextMargin(view) + 1;
}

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

  // The slice factors: one label and one list per position 3..7, as wide as their texts need.
  slicePanel_ = new QWidget(central);
  slicePanel_->setObjectName(QStringLiteral("SlicePanel"));
  slicePanel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* sliceRows = new QGridLayout(slicePanel_);
  sliceRows->setContentsMargins(10, 12, SlicePanelWidth - 10 - 80 - 10 - 100, 12);
  sliceRows->setHorizontalSpacing(10);
  sliceRows->setVerticalSpacing(5);
  sliceRows->setColumnMinimumWidth(0, 80);
  sliceRows->setColumnMinimumWidth(1, 100);
  for (int i = 3; i <= MaxFactors; ++i) {
    auto* label = new QLabel(slicePanel_);
    label->setObjectName(QStringLiteral("Label%1").arg(i));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* box = new QComboBox(slicePanel_);
    box->setObjectName(QStringLiteral("ComboBox%1").arg(i));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(box, &QComboBox::activated, this, &TQORAMain::ComboBoxSelect);
    sliceRows->addWidget(label, i - 3, 0);
    sliceRows->addWidget(box, i - 3, 1);
    sliceRows->setRowMinimumHeight(i - 3, RowHeight);
    FactorLabels[static_cast<std::size_t>(i)] = label;
    LevelNameBoxes[static_cast<std::size_t>(i)] = box;
  }
  sliceRows->setRowStretch(MaxFactors - 2, 1);

  auto* label1 = new QLabel(central);
  label1->setObjectName(QStringLiteral("Label1"));
  auto* label2 = new QLabel(central);
  label2->setObjectName(QStringLiteral("Label2"));
  label2->setAlignment(Qt::AlignRight | Qt::AlignBottom);
  label1->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  // In a window as wide as the screen, the grand total goes on a line of its own rather than
  // out of sight.
  label1->setWordWrap(true);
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

  buttonStrip_ = new QWidget(central);
  buttonStrip_->setObjectName(QStringLiteral("JumpPanel"));
  auto* buttonRow = new QHBoxLayout(buttonStrip_);
  buttonRow->setContentsMargins(5, 20, 0, 20);
  buttonRow->setSpacing(5);
  const auto makeButton = [&](const char* name, const char* caption, QStyle::StandardPixmap icon, bool iconRight) {
    auto* button = new QPushButton(QString::fromLatin1(caption), buttonStrip_);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(style()->standardIcon(icon));
    if (iconRight) button->setLayoutDirection(Qt::RightToLeft);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttonRow->addWidget(button);
    return button;
  };
  JumpFirst = makeButton("JumpFirst", "first", QStyle::SP_MediaSkipBackward, false);
  JumpPrior = makeButton("JumpPrior", "prior", QStyle::SP_MediaSeekBackward, false);
  JumpNext = makeButton("JumpNext", "next", QStyle::SP_MediaSeekForward, true);
  JumpLast = makeButton("JumpLast", "last  ", QStyle::SP_MediaSkipForward, true);
  buttonRow->addStretch(1);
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
  namesStrip_ = new QWidget(central);
  namesStrip_->setLayout(names);
  namesStrip_->setMinimumHeight(NamesHeight);
  namesStrip_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  buttonStrip_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  names->setContentsMargins(0, 0, NamesRightMargin, 2);
  right->addWidget(namesStrip_);
  right->addLayout(gridRow, 1);
  right->addLayout(totalsRow);
  right->addWidget(buttonStrip_);
  auto* whole = new QHBoxLayout(central);
  whole->setContentsMargins(0, 0, 0, 0);
  whole->setSpacing(0);
  whole->addWidget(slicePanel_);
  whole->addLayout(right, 1);

  // The current cell fills the status bar; the hint of a command under the pointer shows in its
  // place meanwhile.
  statusBar()->setObjectName(QStringLiteral("StatusBar"));
  cellStatus_ = new ui::ElidedLabel(statusBar());
  cellStatus_->setObjectName(QStringLiteral("CellStatus"));
  cellStatus_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  statusBar()->addWidget(cellStatus_, 1);
}

void TQORAMain::ShowConTable() {
  const TConTableRec& table = current_.ConTable;
  const int n = table.NFactors;
  const auto levelsOf = [&](int factor) { return table.NLevels[static_cast<std::size_t>(factor)]; };
  SetCaption();

  entry_.reset();  // the table the entry was typed into is gone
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
  const QFontMetrics metrics(TableGrid->font());
  widestColumnName_ = WidestName(LevelNamesOf(table, n), metrics);
  widestRowName_ = WidestName(LevelNamesOf(table, n - 1), metrics);
  gridSizes_ = {};
  FillSlice();
  SizeToTable();
}

TQORAMain::GridSizes TQORAMain::NeededGridSizes(int64_t grandTotal) const {
  const QHeaderView* top = TableGrid->horizontalHeader();
  const QHeaderView* left = TableGrid->verticalHeader();
  const QFontMetrics metrics(TableGrid->font());
  // No count and no total exceeds the grand total: its digits are the widest number shown.
  const int number = NumberCellWidth(TableGrid, static_cast<int>(QString::number(grandTotal).size()));
  const QString totals = QStringLiteral("Totals");
  GridSizes sizes;
  sizes.column = std::max({ColumnWidth, number, HeaderSectionSize(top, widestColumnName_).width()});
  sizes.rowHeader = std::max({ColumnWidth, HeaderSectionSize(left, widestRowName_).width(),
                              HeaderSectionSize(left, totals).width()});
  sizes.row = std::max({RowHeight, metrics.height() + 4, HeaderSectionSize(left, totals).height()});
  sizes.header = std::max(RowHeight, HeaderSectionSize(top, totals).height());
  const int frames = TotalsWidth - ColumnWidth;
  sizes.totals = std::max({TotalsWidth, number + frames, HeaderSectionSize(top, totals).width() + frames});
  return sizes;
}

void TQORAMain::ApplyGridSizes(int64_t grandTotal) {
  GridSizes sizes = NeededGridSizes(grandTotal);
  // Typing and pasting only widen the columns; a new table or font starts again from its own.
  if (gridSizes_.column != 0) {
    sizes.column = std::max(sizes.column, gridSizes_.column);
    sizes.totals = std::max(sizes.totals, gridSizes_.totals);
  }
  if (sizes == gridSizes_) return;
  gridSizes_ = sizes;
  const int frames = TotalsWidth - ColumnWidth;
  const int totalsHeight = sizes.row + (TotalsHeight - RowHeight);
  for (QTableView* grid : {TableGrid, RowTotalsGrid, ColTotalsGrid}) {
    grid->horizontalHeader()->setDefaultSectionSize(grid == RowTotalsGrid ? sizes.totals - frames : sizes.column);
    grid->horizontalHeader()->setFixedHeight(sizes.header);
    grid->verticalHeader()->setDefaultSectionSize(sizes.row);
    grid->verticalHeader()->setFixedWidth(sizes.rowHeader);
  }
  RowTotalsGrid->setFixedWidth(sizes.totals);
  // The buttons are 80 x 30, or what their captions need in a larger font.
  for (QPushButton* button : {JumpFirst, JumpPrior, JumpNext, JumpLast}) {
    button->setFixedSize(QSize(80, 30).expandedTo(button->sizeHint()));
  }
  ColTotalsGrid->setFixedHeight(totalsHeight);
  TableTotalPanel->setFixedSize(sizes.totals, totalsHeight);
  // The row factor's name stands over the row headers.
  FactorLabels[2]->setFixedWidth(std::max(sizes.rowHeader - 1, FactorLabels[2]->sizeHint().width()));
}

void TQORAMain::SizeToTable() {
  const TConTableRec& table = current_.ConTable;
  const int n = table.NFactors;
  const int cols = table.NLevels[static_cast<std::size_t>(n)];
  const int rows = table.NLevels[static_cast<std::size_t>(n - 1)];
  const GridSizes& sizes = gridSizes_;
  // The layouts learn of new texts and sizes through posted requests: they must know them now.
  for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // Wide enough for the column factor's name and the grand total on one line, where the screen
  // has room; only a window as wide as the screen breaks that line.
  const QLabel* label1 = FactorLabels[1];
  const QMargins margins = label1->contentsMargins();
  // The text is laid out in fractions of a pixel; the width measured is rounded.
  const int oneLine = label1->fontMetrics().horizontalAdvance(label1->text()) + margins.left() + margins.right() + 2;
  const int oneLineHeight = label1->fontMetrics().height() + margins.top() + margins.bottom() +
                            namesStrip_->layout()->contentsMargins().bottom();
  // The client size of the usual font, grown by what each part needs more in this one.
  const int width = cols * (ColumnWidth + 1) + 408 + cols * (sizes.column - ColumnWidth) +
                    (sizes.rowHeader - ColumnWidth) + (sizes.totals - TotalsWidth) +
                    (std::max(SlicePanelWidth, slicePanel_->sizeHint().width()) - SlicePanelWidth);
  const int height = rows * (RowHeight + 1) + 192 + rows * (sizes.row - RowHeight) + (sizes.header - RowHeight) +
                     (sizes.row - RowHeight) + (std::max(NamesHeight, oneLineHeight) - NamesHeight) +
                     (std::max(ButtonsHeight, buttonStrip_->sizeHint().height()) - ButtonsHeight) + menuBar()->sizeHint().height() +
                     statusBar()->sizeHint().height();
  const int namesWidth = slicePanel_->sizeHint().width() + FactorLabels[2]->width() +
                         namesStrip_->layout()->spacing() + oneLine + NamesRightMargin;
  ui::ResizeOnScreen(this, QSize(std::max(width, namesWidth), height));
  // A window grown for a larger table must not end up under the results.
  if (resultsShown_) PlaceResults();
}

void TQORAMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The font read at start-up comes before the first table.
  if (event->type() != QEvent::FontChange || current_.ConTable.NFactors < 2) return;
  // Another font: the texts are measured again and the window follows.
  const TConTableRec& table = current_.ConTable;
  const QFontMetrics metrics(TableGrid->font());
  widestColumnName_ = WidestName(LevelNamesOf(table, table.NFactors), metrics);
  widestRowName_ = WidestName(LevelNamesOf(table, table.NFactors - 1), metrics);
  gridSizes_ = {};
  ShowTotals();
  SizeToTable();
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
  const int64_t grandTotal = GrandTotal(table);
  FactorLabels[1]->setText(QStringLiteral("| ") + ui::qs(table.FactorNames[static_cast<std::size_t>(table.NFactors)]) +
                           QStringLiteral("   Grand total = ") + QString::number(grandTotal));
  ApplyGridSizes(grandTotal);
  ShowCellStatus();
}

void TQORAMain::ShowCellStatus() {
  const QModelIndex cell = TableGrid->currentIndex();
  const int row = cell.row() + 1;
  const int col = cell.column() + 1;
  if (!cell.isValid() || !ShowsCell(row, col)) {
    cellStatus_->setText(QString());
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
