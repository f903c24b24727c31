#include "models/examine_model.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/examine_logic.h"
#include "plots/mosaic_pages.h"
#include "plots/mosaic_tables.h"
#include "plots/mosaic_view.h"
#include "models/model_workspace.h"
#include "ui/dialogs.h"
#include "ui/grid_model.h"
#include "ui/screen_fit.h"
#include "ui/qora_host.h"
#include "ui/table_clipboard.h"

namespace qora {

using ui::qs;

namespace {

constexpr QSize DesignCell(81, 22);
constexpr int GridSpacing = 2;

QTableView* MakeGrid(QWidget* parent, const char* name, ui::GridModel* model) {
  auto* grid = new QTableView(parent);
  grid->setObjectName(QString::fromLatin1(name));
  grid->setModel(model);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setWordWrap(false);
  return grid;
}

}  // namespace

TExamineModel::TExamineModel(ui::QoraHost& host, const ModelWorkspace& models, QWidget* parent)
    : QDialog(parent), host_(host), table_(models.ModelsCopy) {
  setObjectName(QStringLiteral("ExamineModel"));
  setFont(host_.mainFont());
  const int n = table_.NFactors;

  auto* layout = new QVBoxLayout(this);
  top_ = new QGridLayout;
  auto* selectors = new QGridLayout;
  for (int i = 3; i <= 7; ++i) {
    FactorLabels[static_cast<size_t>(i)] = new QLabel(this);
    FactorLabels[static_cast<size_t>(i)]->setObjectName(QStringLiteral("Label%1").arg(i));
    auto* box = new QComboBox(this);
    box->setObjectName(QStringLiteral("ComboBox%1").arg(i));
    LevelNameBoxes[static_cast<size_t>(i)] = box;
    selectors->addWidget(FactorLabels[static_cast<size_t>(i)], i - 3, 0);
    selectors->addWidget(box, i - 3, 1);
    const bool used = n >= i;
    FactorLabels[static_cast<size_t>(i)]->setVisible(used);
    box->setVisible(used);
    if (used) {
      const int factor = i - 2;
      FactorLabels[static_cast<size_t>(i)]->setText(qs(table_.FactorNames[factor]));
      for (int l = 1; l <= table_.NLevels[factor]; ++l) box->addItem(qs(table_.LevelNames[factor][static_cast<size_t>(l)]));
      box->setCurrentIndex(0);
    }
    connect(box, &QComboBox::activated, this, &TExamineModel::ShowSlice);
  }
  top_->addLayout(selectors, 0, 0, Qt::AlignVCenter);

  auto* display = new QGroupBox(QStringLiteral("Display selected stats"), this);
  display->setObjectName(QStringLiteral("DisplaySelectedBox"));
  displayLayout_ = new QGridLayout(display);
  displaySelected_ = new QButtonGroup(this);
  for (int s = 0; s < 4; ++s) {
    auto* radio = new QRadioButton(qs(ExamineStatNames[static_cast<size_t>(s)]), display);
    radio->setObjectName(QStringLiteral("DisplaySelected%1").arg(s));
    displaySelected_->addButton(radio, s);
  }
  displaySelected_->button(StandardizedResidual)->setChecked(true);
  connect(displaySelected_, &QButtonGroup::idClicked, this, [this] {
    RefitCells();
    ShowSlice();
  });
  top_->addWidget(display, 0, 1);

  writeBox_ = new QGroupBox(QStringLiteral("Write checked stats"), this);
  QGroupBox* write = writeBox_;
  write->setObjectName(QStringLiteral("WriteCheckedBox"));
  writeLayout_ = new QGridLayout(write);
  const char* checkNames[] = {"CBjntf", "CBexpf", "CBrsdl", "CBadjr"};
  for (size_t s = 0; s < 4; ++s) {
    StatCheck[s] = new QCheckBox(qs(ExamineStatNames[s]), write);
    StatCheck[s]->setObjectName(QString::fromLatin1(checkNames[s]));
    connect(StatCheck[s], &QCheckBox::clicked, this, [this]() { buttonOK_->setEnabled(true); });
  }
  buttonOK_ = new QPushButton(QStringLiteral("OK - add checked stats for entire table to results"), write);
  buttonOK_->setObjectName(QStringLiteral("ButtonOK"));
  buttonOK_->setEnabled(false);
  buttonOK_->setAutoDefault(false);
  connect(buttonOK_, &QPushButton::clicked, this, &TExamineModel::ButtonOKClick);
  ArrangeTop(false);
  layout->addLayout(top_);

  FactorLabels[1] = new QLabel(this);
  FactorLabels[1]->setObjectName(QStringLiteral("Label1"));
  FactorLabels[2] = new QLabel(qs(table_.FactorNames[n - 1]), this);
  FactorLabels[2]->setObjectName(QStringLiteral("Label2"));
  auto* firstLabelRow = new QHBoxLayout;
  firstLabelRow->addWidget(FactorLabels[1]);
  firstLabelRow->addStretch();
  layout->addLayout(firstLabelRow);
  layout->addWidget(FactorLabels[2]);

  const int columns = table_.NLevels[n] + 1;
  const int rows = table_.NLevels[n - 1] + 1;
  const auto gridModel = [this](ui::GridSource source, int fixedRows, int fixedCols, int nRows, int nCols) {
    auto* model = new ui::GridModel(this);
    model->setSource(std::move(source));
    model->setFixed(fixedRows, fixedCols);
    model->setFixedColours(palette().button(), palette().buttonText());
    model->reset(nRows, nCols);
    return model;
  };
  tableModel_ = gridModel({[this](int r, int c) { return TableCellText(r, c); }, {}, {}}, 1, 1, rows, columns);
  colTotalsModel_ = gridModel({[this](int, int c) { return TotalText(colTotals_, c); }, {}, {}}, 0, 1, 1, columns);
  rowTotalsModel_ = gridModel({[this](int r, int) { return TotalText(rowTotals_, r); }, {}, {}}, 1, 0, rows, 1);
  tableGrid_ = MakeGrid(this, "TableGrid", tableModel_);
  colTotalsGrid_ = MakeGrid(this, "ColTotalsGrid", colTotalsModel_);
  rowTotalsGrid_ = MakeGrid(this, "RowTotalsGrid", rowTotalsModel_);
  ui::AddTableCopy(
      tableGrid_, [this] { return Grids(); }, [this] { return FactorLabels[2]->text() + QLatin1Char(':'); });
  tableTotalPanel_ = new QLabel(this);
  tableTotalPanel_->setObjectName(QStringLiteral("TableTotalPanel"));
  // The grids stand on a page of their own, which the mosaic's tab widget can take over.
  auto* gridPage = new QWidget(this);
  auto* grids = new QGridLayout(gridPage);
  grids->setContentsMargins(0, 0, 0, 0);
  grids->setSpacing(GridSpacing);
  grids->addWidget(tableGrid_, 0, 0, Qt::AlignLeft | Qt::AlignTop);
  grids->addWidget(rowTotalsGrid_, 0, 1, Qt::AlignLeft | Qt::AlignTop);
  grids->addWidget(colTotalsGrid_, 1, 0, Qt::AlignLeft | Qt::AlignTop);
  grids->addWidget(tableTotalPanel_, 1, 1, Qt::AlignLeft | Qt::AlignTop);
  grids->setRowStretch(2, 1);
  grids->setColumnStretch(2, 1);
  // The totals follow the table when it is too large to show whole.
  for (QTableView* totals : {rowTotalsGrid_, colTotalsGrid_}) {
    totals->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    totals->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  connect(tableGrid_->verticalScrollBar(), &QScrollBar::valueChanged, rowTotalsGrid_->verticalScrollBar(),
          &QScrollBar::setValue);
  connect(tableGrid_->horizontalScrollBar(), &QScrollBar::valueChanged, colTotalsGrid_->horizontalScrollBar(),
          &QScrollBar::setValue);
  tableTotalPanel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(gridPage, 1);
  // The toggle sits at the end of the first label's row, above the table it turns into a page.
  mosaicPages_ = new MosaicPages(layout, gridPage, false, this);
  // The page's tabs take room from the grids.
  connect(mosaicPages_, &MosaicPages::shownChanged, this, [this] {
    SizeWindowAndGrids();
    ShowMosaic();
  });
  connect(mosaicPages_, &MosaicPages::pictureForResults, this,
          [this](const QString& title, const QByteArray& png, const QByteArray& svg) {
            host_.addResultsPicture(title, png, svg);
          });
  firstLabelRow->addWidget(mosaicPages_->toggle());

  auto* jumps = new QHBoxLayout;
  const std::pair<const char*, const char*> jumpButtons[] = {
      {"JumpFirst", " first"}, {"JumpPrior", "prior"}, {"JumpNext", "next"}, {"JumpLast", "last  "}};
  void (TExamineModel::*handlers[])() = {&TExamineModel::JumpFirstClick, &TExamineModel::JumpPriorClick,
                                         &TExamineModel::JumpNextClick, &TExamineModel::JumpLastClick};
  for (size_t k = 0; k < 4; ++k) {
    auto* button = new QPushButton(QString::fromLatin1(jumpButtons[k].second), this);
    button->setObjectName(QString::fromLatin1(jumpButtons[k].first));
    button->setEnabled(n > 2);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, handlers[k]);
    jumps->addWidget(button);
  }
  jumps->addStretch(1);
  layout->addLayout(jumps);

  ExamineExpected = CopyExpected(table_, models.ModelTable, models.ModelExpected);
  modelG2_ = models.ComputeG2();
  ShowSlice();
  FactorLabels[1]->setText(QStringLiteral("| ") + qs(table_.FactorNames[n]) + QStringLiteral("   Grand Total = ") +
                           QString::number(GrandTotal(table_)));
  move(130, 60);
  SizeWindowAndGrids();
}

void TExamineModel::ArrangeTop(bool stacked) {
  // Side by side where the screen is wide enough; else the written statistics go below the
  // selectors and the display choice, and both sets of choices stand two by two, so that the
  // table keeps room on a low screen.
  QWidget* display = displaySelected_->button(0)->parentWidget();
  top_->removeWidget(display);
  top_->removeWidget(writeBox_);
  top_->addWidget(display, 0, 1);
  for (int s = 0; s < 4; ++s) {
    QAbstractButton* radio = displaySelected_->button(s);
    displayLayout_->removeWidget(radio);
    displayLayout_->addWidget(radio, stacked ? s / 2 : s, stacked ? s % 2 : 0);
  }
  if (stacked) {
    top_->addWidget(writeBox_, 1, 0, 1, 2);
  } else {
    top_->addWidget(writeBox_, 0, 2);
  }
  for (size_t s = 0; s < StatCheck.size(); ++s) {
    writeLayout_->removeWidget(StatCheck[s]);
    const int i = static_cast<int>(s);
    writeLayout_->addWidget(StatCheck[s], stacked ? i / 2 : i, stacked ? i % 2 : 0);
  }
  writeLayout_->removeWidget(buttonOK_);
  writeLayout_->addWidget(buttonOK_, stacked ? 2 : 4, 0, 1, stacked ? 2 : 1);
}

ui::GridWithTotals TExamineModel::Grids() const {
  return {tableGrid_, rowTotalsGrid_, colTotalsGrid_, tableTotalPanel_, GridSpacing};
}

// The texts of the grids in the display chosen, for every slice, as far as they can be the widest.
ui::GridCells TExamineModel::MeasureCells() const {
  const int n = table_.NFactors;
  ui::GridTexts texts;
  texts.titleColumn << QStringLiteral("Totals");
  for (int r = 1; r <= table_.NLevels[n - 1]; ++r) texts.titleColumn << TableCellText(r, 0);
  for (int c = 1; c <= table_.NLevels[n]; ++c) texts.cellColumns << TableCellText(0, c);
  const TQoraSettings& settings = host_.settings();
  for (const std::string& text : WidestExamineTexts(table_, ExamineExpected, ChosenStat(), settings.DigitsRaw, settings.DigitsAdj)) {
    texts.cellColumns << qs(text);
  }
  texts.totalsColumn << QStringLiteral("Totals") << QString::number(GrandTotal(table_));
  return ui::MeasureGridCells(Grids(), DesignCell, texts);
}

void TExamineModel::SizeWindowAndGrids() {
  const int n = table_.NFactors;
  const QSize screenRoom = ui::RoomOnScreen(this);
  if (screenRoom.isValid() && layout()->sizeHint().width() > screenRoom.width()) ArrangeTop(true);

  // Every cell shows when the screen allows it; a larger table scrolls, its totals with it.
  cells_ = MeasureCells();
  const QSize everyCell = ui::GridWithTotalsSize(Grids(), cells_);
  ui::FitGridWithTotals(Grids(), cells_, everyCell);
  layout()->activate();
  const QSize needed = layout()->sizeHint();
  // The design size, or more when the table and the controls need more room in this font.
  QSize size(std::max(table_.NLevels[n] * 81 + 528, needed.width()),
             std::max({n * 25 + 116, table_.NLevels[n - 1] * 22 + 150, needed.height()}));
  if (screenRoom.isValid()) size = size.boundedTo(screenRoom);
  gridRoom_ = everyCell + (size - needed);
  ui::FitGridWithTotals(Grids(), cells_, gridRoom_);
  windowSize_ = size;
  layout()->activate();
  resize(windowSize_);
  ui::FitOnScreen(this);
}

void TExamineModel::RefitCells() {
  // Another statistic may need other widths; the window keeps its size.
  cells_ = MeasureCells();
  ui::FitGridWithTotals(Grids(), cells_, gridRoom_);
}

void TExamineModel::showEvent(QShowEvent* event) {
  // Controls take their final sizes when first polished, and the window may now have a frame
  // that takes its share of the screen.
  SizeWindowAndGrids();
  QDialog::showEvent(event);
}

TExamineModel::~TExamineModel() {
  for (ui::GridModel* model : {tableModel_, colTotalsModel_, rowTotalsModel_}) model->detach();
}

int TExamineModel::ChosenStat() const { return displaySelected_->checkedId(); }

QString TExamineModel::TableCellText(int r, int c) const {
  const int n = table_.NFactors;
  if (r == 0 && c == 0) return {};
  if (r == 0) return qs(table_.LevelNames[n][static_cast<size_t>(c)]);
  if (c == 0) return qs(table_.LevelNames[n - 1][static_cast<size_t>(r)]);
  integer7 levels = sliceLevels_;
  levels[n - 1] = r;
  levels[n] = c;
  const auto cell = static_cast<size_t>(CellIndex(levels, table_.NLevels, n));
  const TQoraSettings& settings = host_.settings();
  return qs(ExamineStatText(ChosenStat(), table_.OBS[cell], ExamineExpected[cell], settings.DigitsRaw, settings.DigitsAdj));
}

// Totals show for the joint frequencies only.
QString TExamineModel::TotalText(const std::vector<int64_t>& totals, int i) const {
  if (i == 0) return QStringLiteral("Totals");
  if (ChosenStat() != JointFrequency || static_cast<size_t>(i) >= totals.size()) return {};
  return QString::number(totals[static_cast<size_t>(i)]);
}

integer7 TExamineModel::SliceLevels() const {
  integer7 levels{};
  for (int i = 1; i <= table_.NFactors - 2; ++i) levels[i] = LevelNameBoxes[static_cast<size_t>(i) + 2]->currentIndex() + 1;
  return levels;
}

void TExamineModel::SetSliceLevels(const integer7& levels) {
  for (int i = 1; i <= table_.NFactors - 2; ++i) LevelNameBoxes[static_cast<size_t>(i) + 2]->setCurrentIndex(levels[i] - 1);
}

void TExamineModel::ShowSlice() {
  sliceLevels_ = SliceLevels();
  const SliceTotals totals = SumSlice(table_, LayoutOfSlice(table_, sliceLevels_));
  // Index 0 is the title cell "Totals".
  rowTotals_.assign(1, 0);
  rowTotals_.insert(rowTotals_.end(), totals.rows.begin(), totals.rows.end());
  colTotals_.assign(1, 0);
  colTotals_.insert(colTotals_.end(), totals.cols.begin(), totals.cols.end());
  tableModel_->refreshAll();
  rowTotalsModel_->refreshAll();
  colTotalsModel_->refreshAll();
  tableTotalPanel_->setText(ChosenStat() == JointFrequency ? QString::number(totals.slice) : QString());
  ShowMosaic();
}

void TExamineModel::SetModelDf(int df) {
  modelDf_ = df;
  ShowMosaic();
}

void TExamineModel::ShowMosaic() {
  MosaicPage* page = mosaicPages_ == nullptr ? nullptr : mosaicPages_->page();
  if (page == nullptr) return;
  const int n = table_.NFactors;
  if (const std::string refusal = MosaicRefusal(table_.NLevels[n - 1], table_.NLevels[n]); !refusal.empty()) {
    page->view()->ShowMessage(qs(refusal));
    return;
  }
  const TQoraSettings& settings = host_.settings();
  page->view()->SetTable(MosaicOfModelSlice(table_, ExamineExpected, SliceLevels(), ui::ss(windowTitle().mid(8)),
                                            modelG2_, modelDf_, settings),
                         settings.DigitsRaw, settings.DigitsAdj);
}

void TExamineModel::changeEvent(QEvent* event) {
  // The caller names the model in the caption after creating the window.
  if (event->type() == QEvent::WindowTitleChange) ShowMosaic();
  QDialog::changeEvent(event);
}

void TExamineModel::JumpFirstClick() {
  if (table_.NFactors < 3) return;
  integer7 levels{};
  for (int i = 1; i <= table_.NFactors - 2; ++i) levels[i] = 1;
  SetSliceLevels(levels);
  ShowSlice();
}

void TExamineModel::JumpLastClick() {
  if (table_.NFactors < 3) return;
  integer7 levels{};
  for (int i = 1; i <= table_.NFactors - 2; ++i) levels[i] = table_.NLevels[i];
  SetSliceLevels(levels);
  ShowSlice();
}

void TExamineModel::JumpNextClick() {
  if (table_.NFactors < 3) return;
  integer7 levels = SliceLevels();
  if (NextSlice(table_, levels)) SetSliceLevels(levels);
  ShowSlice();
}

void TExamineModel::JumpPriorClick() {
  if (table_.NFactors < 3) return;
  integer7 levels = SliceLevels();
  if (PriorSlice(table_, levels)) SetSliceLevels(levels);
  ShowSlice();
}

void TExamineModel::ButtonOKClick() {
  std::vector<int> checked;
  for (size_t s = 0; s < 4; ++s) {
    if (!StatCheck[s]->isChecked()) continue;
    checked.push_back(static_cast<int>(s));
    StatCheck[s]->setEnabled(false);
  }
  buttonOK_->setEnabled(false);
  if (checked.empty()) {
    ui::showInfo(this, QStringLiteral("No stats checked."));
    return;
  }
  const TQoraSettings& settings = host_.settings();
  const std::string model = ui::ss(windowTitle().mid(8));
  const std::string fileName = ui::ss(QFileInfo(host_.tableFileName()).fileName());
  for (const auto& line : ExamineStatsLines(table_, ExamineExpected, checked, model, fileName, settings.DigitsRaw,
                                            settings.DigitsAdj)) {
    host_.addResultsLine(qs(line));
  }
}

}  // namespace qora
