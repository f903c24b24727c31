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
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/examine_logic.h"
#include "plots/mosaic_pages.h"
#include "plots/mosaic_tables.h"
#include "plots/mosaic_view.h"
#include "models/model_workspace.h"
#include "ui/dialogs.h"
#include "ui/qora_host.h"

namespace qora {

using ui::qs;

namespace {

QTableWidget* MakeGrid(QWidget* parent, const char* name) {
  auto* grid = new QTableWidget(parent);
  grid->setObjectName(QString::fromLatin1(name));
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setDefaultSectionSize(81);
  grid->verticalHeader()->setDefaultSectionSize(22);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return grid;
}

void SetText(QTableWidget* grid, int row, int column, const QString& text) {
  QTableWidgetItem* item = grid->item(row, column);
  if (item == nullptr) {
    item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid->setItem(row, column, item);
  }
  item->setText(text);
}

}  // namespace

TExamineModel::TExamineModel(ui::QoraHost& host, const ModelWorkspace& models, QWidget* parent)
    : QDialog(parent), host_(host), table_(models.ModelsCopy) {
  setObjectName(QStringLiteral("ExamineModel"));
  setFont(host_.mainFont());
  const int n = table_.NFactors;

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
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
  top->addLayout(selectors);

  auto* display = new QGroupBox(QStringLiteral("Display selected stats"), this);
  display->setObjectName(QStringLiteral("DisplaySelectedBox"));
  auto* displayLayout = new QVBoxLayout(display);
  displaySelected_ = new QButtonGroup(this);
  for (int s = 0; s < 4; ++s) {
    auto* radio = new QRadioButton(qs(ExamineStatNames[static_cast<size_t>(s)]), display);
    radio->setObjectName(QStringLiteral("DisplaySelected%1").arg(s));
    displaySelected_->addButton(radio, s);
    displayLayout->addWidget(radio);
  }
  displaySelected_->button(StandardizedResidual)->setChecked(true);
  connect(displaySelected_, &QButtonGroup::idClicked, this, &TExamineModel::ShowSlice);
  top->addWidget(display);

  auto* write = new QGroupBox(QStringLiteral("Write checked stats"), this);
  write->setObjectName(QStringLiteral("WriteCheckedBox"));
  auto* writeLayout = new QVBoxLayout(write);
  const char* checkNames[] = {"CBjntf", "CBexpf", "CBrsdl", "CBadjr"};
  for (size_t s = 0; s < 4; ++s) {
    StatCheck[s] = new QCheckBox(qs(ExamineStatNames[s]), write);
    StatCheck[s]->setObjectName(QString::fromLatin1(checkNames[s]));
    connect(StatCheck[s], &QCheckBox::clicked, this, [this]() { buttonOK_->setEnabled(true); });
    writeLayout->addWidget(StatCheck[s]);
  }
  buttonOK_ = new QPushButton(QStringLiteral("OK - add checked stats for entire table to results"), write);
  buttonOK_->setObjectName(QStringLiteral("ButtonOK"));
  buttonOK_->setEnabled(false);
  buttonOK_->setAutoDefault(false);
  connect(buttonOK_, &QPushButton::clicked, this, &TExamineModel::ButtonOKClick);
  writeLayout->addWidget(buttonOK_);
  top->addWidget(write);
  layout->addLayout(top);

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
  tableGrid_ = MakeGrid(this, "TableGrid");
  tableGrid_->setColumnCount(columns);
  tableGrid_->setRowCount(rows);
  for (int c = 1; c < columns; ++c) SetText(tableGrid_, 0, c, qs(table_.LevelNames[n][static_cast<size_t>(c)]));
  for (int r = 1; r < rows; ++r) SetText(tableGrid_, r, 0, qs(table_.LevelNames[n - 1][static_cast<size_t>(r)]));
  colTotalsGrid_ = MakeGrid(this, "ColTotalsGrid");
  colTotalsGrid_->setColumnCount(columns);
  colTotalsGrid_->setRowCount(1);
  SetText(colTotalsGrid_, 0, 0, QStringLiteral("Totals"));
  rowTotalsGrid_ = MakeGrid(this, "RowTotalsGrid");
  rowTotalsGrid_->setColumnCount(1);
  rowTotalsGrid_->setRowCount(rows);
  SetText(rowTotalsGrid_, 0, 0, QStringLiteral("Totals"));
  tableTotalPanel_ = new QLabel(this);
  tableTotalPanel_->setObjectName(QStringLiteral("TableTotalPanel"));
  // The grids stand on a page of their own, which the mosaic's tab widget can take over.
  auto* gridPage = new QWidget(this);
  auto* grids = new QGridLayout(gridPage);
  grids->setContentsMargins(0, 0, 0, 0);
  grids->addWidget(tableGrid_, 0, 0);
  grids->addWidget(rowTotalsGrid_, 0, 1);
  grids->addWidget(colTotalsGrid_, 1, 0);
  grids->addWidget(tableTotalPanel_, 1, 1);
  grids->setRowStretch(0, 1);
  grids->setColumnStretch(0, 1);
  colTotalsGrid_->setFixedHeight(26);
  rowTotalsGrid_->setFixedWidth(90);
  layout->addWidget(gridPage, 1);
  // The toggle sits at the end of the first label's row, above the table it turns into a page.
  mosaicPages_ = new MosaicPages(layout, gridPage, false, this);
  connect(mosaicPages_, &MosaicPages::shownChanged, this, &TExamineModel::ShowMosaic);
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

  const int height = std::max(n * 25 + 116, table_.NLevels[n - 1] * 22 + 150);
  const int width = table_.NLevels[n] * 81 + 528;
  setGeometry(130, 60, width, height);

  ExamineExpected = CopyExpected(table_, models.ModelTable, models.ModelExpected);
  modelG2_ = models.ComputeG2();
  ShowSlice();
  FactorLabels[1]->setText(QStringLiteral("| ") + qs(table_.FactorNames[n]) + QStringLiteral("   Grand Total = ") +
                           QString::number(GrandTotal(table_)));
}

int TExamineModel::ChosenStat() const { return displaySelected_->checkedId(); }

integer7 TExamineModel::SliceLevels() const {
  integer7 levels{};
  for (int i = 1; i <= table_.NFactors - 2; ++i) levels[i] = LevelNameBoxes[static_cast<size_t>(i) + 2]->currentIndex() + 1;
  return levels;
}

void TExamineModel::SetSliceLevels(const integer7& levels) {
  for (int i = 1; i <= table_.NFactors - 2; ++i) LevelNameBoxes[static_cast<size_t>(i) + 2]->setCurrentIndex(levels[i] - 1);
}

void TExamineModel::ShowSlice() {
  const int n = table_.NFactors;
  const int stat = ChosenStat();
  const TQoraSettings& settings = host_.settings();
  integer7 levels = SliceLevels();
  std::vector<int64_t> columnTotals(static_cast<size_t>(table_.NLevels[n]) + 1, 0);
  int64_t sliceTotal = 0;
  for (int r = 1; r <= table_.NLevels[n - 1]; ++r) {
    int64_t rowTotal = 0;
    for (int c = 1; c <= table_.NLevels[n]; ++c) {
      levels[n - 1] = r;
      levels[n] = c;
      const auto cell = static_cast<size_t>(CellIndex(levels, table_.NLevels, n));
      const int32_t o = table_.OBS[cell];
      SetText(tableGrid_, r, c, qs(ExamineStatText(stat, o, ExamineExpected[cell], settings.DigitsRaw, settings.DigitsAdj)));
      const int64_t shown = o > 0 ? o : 0;
      rowTotal += shown;
      columnTotals[static_cast<size_t>(c)] += shown;
    }
    sliceTotal += rowTotal;
    SetText(rowTotalsGrid_, r, 0, stat == JointFrequency ? QString::number(rowTotal) : QString());
  }
  for (int c = 1; c <= table_.NLevels[n]; ++c) {
    SetText(colTotalsGrid_, 0, c, stat == JointFrequency ? QString::number(columnTotals[static_cast<size_t>(c)]) : QString());
  }
  tableTotalPanel_->setText(stat == JointFrequency ? QString::number(sliceTotal) : QString());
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
