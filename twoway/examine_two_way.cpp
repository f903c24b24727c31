#include "twoway/examine_two_way.h"

#include <QAction>
#include <QApplication>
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
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/stat_text.h"
#include "plots/mosaic_pages.h"
#include "plots/mosaic_tables.h"
#include "plots/mosaic_view.h"
#include "ui/dialogs.h"
#include "ui/table_clipboard.h"
#include "ui/grid_model.h"
#include "ui/screen_fit.h"

namespace qora {

namespace {

constexpr int CellWidth = 80;
constexpr int CellHeight = 21;
constexpr int LeftPanelWidth = 340;
constexpr int GridSpacing = 2;

enum ChangeChoice { YesChange = 0, OkContinue = 1 };

const QString NewDataQuestion = QStringLiteral("Data modified. Use new (no keeps old)?");

QString Name(const char* base, int k) { return QString::fromLatin1(base) + QString::number(k); }

// A grid with fixed-size cells, no headers of Qt's own (row 0 and column 0 are the fixed
// cells), and nothing the user can type into.
void SetUpGrid(QTableView* grid) {
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setMinimumSectionSize(10);
  grid->verticalHeader()->setMinimumSectionSize(10);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setWordWrap(false);
  grid->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
}

}  // namespace

void TTwoWayGrid::mousePressEvent(QMouseEvent* event) {
  QTableView::mousePressEvent(event);
  emit mousePressed();
}

TExamineTwoWay::TExamineTwoWay(ui::QoraHost& host, QWidget* parent) : QWidget(parent), host_(host) {
  setObjectName(QStringLiteral("ExamineTwoWay"));
  setWindowFlag(Qt::Window);
  setAttribute(Qt::WA_DeleteOnClose);
  dataQuestion_ = new ui::DataQuestionGuard(this);
  move(60, 130);
  setFont(host_.mainFont());
  BuildControls();
  TakeCopyOfTable();
  SetUpFactors();
}

TExamineTwoWay::~TExamineTwoWay() {
  // The grids may still paint while the window is taken down, after the table on show is gone.
  for (ui::GridModel* model : {tableModel_, rowTotalsModel_, colTotalsModel_}) model->detach();
}

// ---- controls ----

void TExamineTwoWay::BuildControls() {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  leftScroll_ = new QScrollArea(this);
  leftPanel_ = BuildLeftPanel();
  leftScroll_->setWidget(leftPanel_);
  leftScroll_->setWidgetResizable(true);
  leftScroll_->setFrameShape(QFrame::NoFrame);
  leftScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(leftScroll_);
  layout->addWidget(BuildRightPanel(), 1);
}

void TExamineTwoWay::SizeLeftPanel() {
  // The design width, or what the factor names and controls need in this font, with room for
  // the vertical scroll bar, which shows on screens too small for every factor.
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
  const int width = std::max(LeftPanelWidth - scrollBar, leftPanel_->sizeHint().width());
  leftPanel_->setFixedWidth(width);
  leftScroll_->setFixedWidth(width + scrollBar);
}

QWidget* TExamineTwoWay::BuildLeftPanel() {
  auto* panel = new QWidget;
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);

  ChangeRCPL = new QGroupBox(QStringLiteral("Change row, col, pool, list"), panel);
  ChangeRCPL->setObjectName(QStringLiteral("ChangeRCPL"));
  changeButtons_ = new QButtonGroup(ChangeRCPL);
  auto* changeRow = new QHBoxLayout(ChangeRCPL);
  for (const auto& [id, text] : {std::pair{YesChange, QStringLiteral("Yes, change")},
                                 std::pair{OkContinue, QStringLiteral("OK, continue")}}) {
    auto* button = new QRadioButton(text, ChangeRCPL);
    changeButtons_->addButton(button, id);
    changeRow->addWidget(button);
  }
  changeButtons_->button(OkContinue)->setChecked(true);
  connect(changeButtons_, &QButtonGroup::idClicked, this, &TExamineTwoWay::ChangeRCPLClick);
  column->addWidget(ChangeRCPL);

  for (int k = 1; k <= MaxFactors; ++k) {
    auto* group = new QGroupBox(panel);
    group->setObjectName(Name("RadioGroup", k));
    auto* buttons = new QButtonGroup(group);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    int id = 0;
    for (const QString& text : {QStringLiteral("row"), QStringLiteral("col"), QStringLiteral("pool"), QStringLiteral("list")}) {
      auto* button = new QRadioButton(text, group);
      buttons->addButton(button, id++);
      row->addWidget(button);
    }
    auto* combo = new QComboBox(panel);
    combo->setObjectName(Name("ComboBox", k));
    // As wide as its longest level name, which a new copy of the table may change.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(combo, &QComboBox::activated, this, &TExamineTwoWay::ComboBoxSelect);
    auto* factorRow = new QHBoxLayout;
    factorRow->addWidget(group);
    factorRow->addWidget(combo, 1);
    column->addLayout(factorRow);
    RadioGroup[static_cast<size_t>(k)] = group;
    roleButtons_[static_cast<size_t>(k)] = buttons;
    LevelNameBoxes[static_cast<size_t>(k)] = combo;
  }

  auto* display = new QGroupBox(QStringLiteral("Display selected stats"), panel);
  display->setObjectName(QStringLiteral("DisplaySelectedBox"));
  displayButtons_ = new QButtonGroup(display);
  auto* displayColumn = new QVBoxLayout(display);
  const std::array<QString, 4> statNames{QStringLiteral("joint frequency"), QStringLiteral("expected frequency"),
                                         QStringLiteral("residual (obs - exp)"), QStringLiteral("adjusted residual (z)")};
  for (int i = 0; i < 4; ++i) {
    auto* button = new QRadioButton(statNames[static_cast<size_t>(i)], display);
    displayButtons_->addButton(button, i);
    displayColumn->addWidget(button);
  }
  CBQuasiSymmetry = new QCheckBox(QStringLiteral("quasi-symmetry fit"), display);
  CBQuasiSymmetry->setObjectName(QStringLiteral("CBQuasiSymmetry"));
  CBQuasiSymmetry->hide();
  connect(CBQuasiSymmetry, &QCheckBox::toggled, this, [this] {
    RefitCells();
    ShowSelectedStat();
  });
  displayColumn->addWidget(CBQuasiSymmetry);
  displayColumn->addStretch();
  displayButtons_->button(0)->setChecked(true);
  connect(displayButtons_, &QButtonGroup::idClicked, this, [this] {
    RefitCells();
    ShowSelectedStat();
  });
  column->addWidget(display);

  auto* write = new QGroupBox(QStringLiteral("Write checked stats"), panel);
  write->setObjectName(QStringLiteral("WriteCheckedBox"));
  auto* writeGrid = new QGridLayout(write);
  const std::array<std::pair<const char*, QString>, 8> checks{
      std::pair{"CBjntf", statNames[0]}, std::pair{"CBexpf", statNames[1]}, std::pair{"CBrsdl", statNames[2]},
      std::pair{"CBadjr", statNames[3]}, std::pair{"CBXsquare", QStringLiteral("X\u00B2")},
      std::pair{"CBGsquare", QStringLiteral("G\u00B2")}, std::pair{"CBOddsRatio", QStringLiteral("odds ratio")},
      std::pair{"CBYulesQ", QStringLiteral("Yules Q")}};
  for (size_t i = 0; i < checks.size(); ++i) {
    auto* box = new QCheckBox(checks[i].second, write);
    box->setObjectName(QString::fromLatin1(checks[i].first));
    connect(box, &QCheckBox::clicked, this, [this] { ButtonOK->setEnabled(true); });
    // The four tables in the first column, the four statistics in the second.
    writeGrid->addWidget(box, static_cast<int>(i % 4), static_cast<int>(i / 4));
    StatCheck[i + 1] = box;
  }
  ButtonOK = new QPushButton(QStringLiteral("OK"), write);
  ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
  ButtonOK->setEnabled(false);
  connect(ButtonOK, &QPushButton::clicked, this, &TExamineTwoWay::ButtonOKClick);
  writeGrid->addWidget(ButtonOK, 4, 1);
  column->addWidget(write);
  column->addStretch();
  return panel;
}

QWidget* TExamineTwoWay::BuildRightPanel() {
  auto* panel = new QWidget(this);
  rightPanel_ = panel;
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);

  LabelFactor2 = new QLabel(panel);
  LabelFactor2->setObjectName(QStringLiteral("LabelFactor2"));
  LabelFactor1 = new QLabel(panel);
  LabelFactor1->setObjectName(QStringLiteral("LabelFactor1"));
  auto* names = new QHBoxLayout;
  names->addWidget(LabelFactor2);
  names->addWidget(LabelFactor1);
  names->addStretch();
  column->addLayout(names);

  BuildGridModels();
  TableGrid = new TTwoWayGrid(panel);
  TableGrid->setObjectName(QStringLiteral("TableGrid"));
  TableGrid->setModel(tableModel_);
  RowTotalsGrid = new QTableView(panel);
  RowTotalsGrid->setObjectName(QStringLiteral("RowTotalsGrid"));
  RowTotalsGrid->setModel(rowTotalsModel_);
  ColTotalsGrid = new QTableView(panel);
  ColTotalsGrid->setObjectName(QStringLiteral("ColTotalsGrid"));
  ColTotalsGrid->setModel(colTotalsModel_);
  for (QTableView* grid : {static_cast<QTableView*>(TableGrid), RowTotalsGrid, ColTotalsGrid}) SetUpGrid(grid);
  RowTotalsGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RowTotalsGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ColTotalsGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ColTotalsGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (QTableView* grid : {RowTotalsGrid, ColTotalsGrid}) {
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);
  }
  // The totals follow the table when it is too large to show whole.
  connect(TableGrid->verticalScrollBar(), &QScrollBar::valueChanged, RowTotalsGrid->verticalScrollBar(),
          &QScrollBar::setValue);
  connect(TableGrid->horizontalScrollBar(), &QScrollBar::valueChanged, ColTotalsGrid->horizontalScrollBar(),
          &QScrollBar::setValue);
  connect(TableGrid, &TTwoWayGrid::mousePressed, this, &TExamineTwoWay::TableGridMouseDown);
  ui::AddTableCopy(
      TableGrid, [this] { return Grids(); }, [this] { return LabelFactor2->text() + QLatin1Char(':'); });

  TableTotalPanel = new QLabel(panel);
  TableTotalPanel->setObjectName(QStringLiteral("TableTotalPanel"));
  TableTotalPanel->setFrameShape(QFrame::Panel);
  TableTotalPanel->setFrameShadow(QFrame::Sunken);
  TableTotalPanel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  // The grids stand on a page of their own, which the mosaic's tab widget can take over.
  gridPage_ = new QWidget(panel);
  auto* grids = new QGridLayout(gridPage_);
  grids->setContentsMargins(0, 0, 0, 0);
  grids->setSpacing(GridSpacing);
  grids->addWidget(TableGrid, 0, 0, Qt::AlignLeft | Qt::AlignTop);
  grids->addWidget(RowTotalsGrid, 0, 1, Qt::AlignLeft | Qt::AlignTop);
  grids->addWidget(ColTotalsGrid, 1, 0, Qt::AlignLeft | Qt::AlignTop);
  grids->addWidget(TableTotalPanel, 1, 1, Qt::AlignLeft | Qt::AlignTop);
  grids->setColumnStretch(2, 1);
  column->addWidget(gridPage_);
  // The toggle sits at the end of the factor names, where it takes no room the table needs.
  mosaicPages_ = new MosaicPages(column, gridPage_, true, this);
  // The page's tabs take room from the grids.
  connect(mosaicPages_, &MosaicPages::shownChanged, this, [this] {
    FitWindowAndGrids();
    ShowMosaic();
  });
  connect(mosaicPages_, &MosaicPages::residualKindChanged, this, &TExamineTwoWay::ShowMosaic);
  connect(mosaicPages_, &MosaicPages::pictureForResults, this,
          [this](const QString& title, const QByteArray& png, const QByteArray& svg) {
            host_.addResultsPicture(title, png, svg);
          });
  names->addWidget(mosaicPages_->toggle());

  auto* jumps = new QHBoxLayout;
  const std::array<std::tuple<const char*, QString, QStyle::StandardPixmap, LevelStep>, 4> jumpKinds{
      std::tuple{"JumpFirst", QStringLiteral(" first"), QStyle::SP_MediaSkipBackward, LevelStep::First},
      std::tuple{"JumpPrior", QStringLiteral("prior"), QStyle::SP_MediaSeekBackward, LevelStep::Prior},
      std::tuple{"JumpNext", QStringLiteral("next"), QStyle::SP_MediaSeekForward, LevelStep::Next},
      std::tuple{"JumpLast", QStringLiteral("last  "), QStyle::SP_MediaSkipForward, LevelStep::Last}};
  for (size_t i = 0; i < jumpKinds.size(); ++i) {
    const auto& [name, text, pixmap, step] = jumpKinds[i];
    auto* button = new QPushButton(style()->standardIcon(pixmap), text, panel);
    button->setObjectName(QString::fromLatin1(name));
    connect(button, &QPushButton::clicked, this, [this, step = step] { Jump(step); });
    jumps->addWidget(button);
    jumpButtons_[i] = button;
  }
  jumps->addStretch();
  column->addLayout(jumps);

  auto addLabel = [&](const char* name, const QString& text = {}) {
    auto* label = new QLabel(text, panel);
    label->setObjectName(QString::fromLatin1(name));
    // A large table's statistics in a large font run to two lines rather than past the screen.
    label->setWordWrap(true);
    column->addWidget(label);
    return label;
  };
  LabelX2G2[1] = addLabel("LabelXSquare");
  LabelX2G2[2] = addLabel("LabelGsquare");
  LabelFisher = addLabel("LabelFisher");
  LabelFisher->hide();
  LabelOddsRatio = addLabel("LabelOddsRatio");
  LabelYulesQ = addLabel("LabelYulesQ");
  MoreStatsText = new QPlainTextEdit(panel);
  MoreStatsText->setObjectName(QStringLiteral("MoreStatsText"));
  MoreStatsText->setReadOnly(true);
  MoreStatsText->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Some six lines in view, the rest scrolled to, so that many statistics never crowd out the table.
  MoreStatsText->setFixedHeight(MoreStatsText->fontMetrics().lineSpacing() * 6 + 2 * MoreStatsText->frameWidth() + 8);
  MoreStatsText->hide();
  column->addWidget(MoreStatsText);
  addLabel("LabelRightClick", QStringLiteral("Right click on table for options to make or delete structural-zeros."));
  column->addStretch();

  ActAllowCellClick = new QAction(QStringLiteral("Let click make cell a structural zero"), this);
  ActAllowCellClick->setObjectName(QStringLiteral("ActAllowCellClick"));
  connect(ActAllowCellClick, &QAction::triggered, this, &TExamineTwoWay::ActAllowCellClickExecute);
  ActResotreData = new QAction(QStringLiteral("Restore counts; click no longer changes cell"), this);
  ActResotreData->setObjectName(QStringLiteral("ActResotreData"));
  connect(ActResotreData, &QAction::triggered, this, &TExamineTwoWay::ActResotreDataExecute);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  PopupMenu1->addAction(ActAllowCellClick);
  PopupMenu1->addAction(ActResotreData);
  TableGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(TableGrid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu1->popup(TableGrid->viewport()->mapToGlobal(pos)); });
  return panel;
}

// ---- the copy of the table, roles and levels ----

void TExamineTwoWay::TakeCopyOfTable() {
  TwoWayTable = host_.current().ConTable;
  host_.current().TwoWayDataChanged = false;
}

QString TExamineTwoWay::DataFileName() const { return QFileInfo(host_.tableFileName()).fileName(); }

void TExamineTwoWay::SetUpFactors() {
  setWindowTitle(QStringLiteral("Stats for pooled 2-way tables - ") + DataFileName());
  FilenameToResults = false;
  for (int k = 1; k <= MaxFactors; ++k) {
    const auto f = static_cast<size_t>(k);
    const bool present = k <= TwoWayTable.NFactors;
    RadioGroup[f]->setVisible(present);
    LevelNameBoxes[f]->setVisible(present);
    LevelNameBoxes[f]->clear();
    if (!present) continue;
    RadioGroup[f]->setTitle(ui::qs(TwoWayTable.FactorNames[f]));
    for (int level = 1; level <= TwoWayTable.NLevels[f]; ++level) {
      LevelNameBoxes[f]->addItem(ui::qs(TwoWayTable.LevelNames[f][static_cast<size_t>(level)]));
    }
    LevelNameBoxes[f]->setCurrentIndex(0);
  }
  acceptedRoles_ = DefaultRoles(TwoWayTable.NFactors);
  SetRoles(acceptedRoles_);
  changeButtons_->button(OkContinue)->setChecked(true);
  browsing_ = true;
  SetBrowseControls(true);
  ShowTwoWayTable();
}

TRoles TExamineTwoWay::RolesOnShow() const {
  TRoles roles{};
  for (int k = 1; k <= TwoWayTable.NFactors; ++k) {
    const int id = roleButtons_[static_cast<size_t>(k)]->checkedId();
    roles[static_cast<size_t>(k)] = static_cast<FactorRole>(std::clamp(id, 0, 3));
  }
  return roles;
}

void TExamineTwoWay::SetRoles(const TRoles& roles) {
  for (int k = 1; k <= TwoWayTable.NFactors; ++k) {
    const auto f = static_cast<size_t>(k);
    roleButtons_[f]->button(static_cast<int>(roles[f]))->setChecked(true);
  }
}

integer7 TExamineTwoWay::ChosenLevels() const {
  integer7 levels{};
  for (int k = 1; k <= TwoWayTable.NFactors; ++k) {
    const auto f = static_cast<size_t>(k);
    levels[f] = std::max(LevelNameBoxes[f]->currentIndex(), 0) + 1;
  }
  return levels;
}

void TExamineTwoWay::SetBrowseControls(bool browse) {
  bool anyListed = false;
  for (int k = 1; k <= TwoWayTable.NFactors; ++k) {
    const auto f = static_cast<size_t>(k);
    const bool listed = acceptedRoles_[f] == FactorRole::List;
    anyListed = anyListed || listed;
    RadioGroup[f]->setEnabled(!browse);
    LevelNameBoxes[f]->setEnabled(browse && listed);
  }
  for (QPushButton* button : jumpButtons_) button->setEnabled(browse && anyListed);
}

void TExamineTwoWay::SetZeroModeControls(bool on) {
  ChangeRCPL->setEnabled(on);
  if (on) {
    SetBrowseControls(browsing_);
    return;
  }
  for (int k = 1; k <= MaxFactors; ++k) {
    RadioGroup[static_cast<size_t>(k)]->setEnabled(false);
    LevelNameBoxes[static_cast<size_t>(k)]->setEnabled(false);
  }
  for (QPushButton* button : jumpButtons_) button->setEnabled(false);
}

// ---- events ----

bool TExamineTwoWay::event(QEvent* event) {
  const bool activated = event->type() == QEvent::WindowActivate;
  if ((activated || event->type() == QEvent::WindowDeactivate) && dataQuestion_->ActivatedByUser(activated)) {
    FormActivate();
  }
  return QWidget::event(event);
}

void TExamineTwoWay::FormActivate() {
  if (!host_.current().TwoWayDataChanged) return;
  const ui::Answer answer = dataQuestion_->Ask([this] { return ui::confirm(this, NewDataQuestion, ui::Buttons::YesNo); });
  if (answer != ui::Answer::Yes) return;  // the question comes again at the next activation
  TakeCopyOfTable();
  AllowGridClick = false;
  SetZeroModeControls(true);
  SetUpFactors();
}

void TExamineTwoWay::ChangeRCPLClick(int id) {
  if (id == YesChange) {
    if (!browsing_) return;
    browsing_ = false;
    SetBrowseControls(false);
    return;
  }
  if (browsing_) return;
  const TRoles roles = RolesOnShow();
  if (!RolesAccepted(roles, TwoWayTable.NFactors)) {
    ui::showError(this, QString::fromLatin1(RoleErrorText));
    changeButtons_->button(YesChange)->setChecked(true);
    return;
  }
  acceptedRoles_ = roles;
  browsing_ = true;
  SetBrowseControls(true);
  ShowTwoWayTable();
}

void TExamineTwoWay::ComboBoxSelect() {
  if (browsing_ && !AllowGridClick) ShowTwoWayTable();
}

void TExamineTwoWay::Jump(LevelStep step) {
  integer7 levels = ChosenLevels();
  if (!StepListedLevels(step, pooled_.ListFactorX, TwoWayTable.NLevels, levels)) return;
  for (int k = 1; k <= TwoWayTable.NFactors; ++k) {
    const auto f = static_cast<size_t>(k);
    LevelNameBoxes[f]->setCurrentIndex(levels[f] - 1);
  }
  ShowTwoWayTable();
}

void TExamineTwoWay::ButtonOKClick() { WriteCheckedStats(); }

// ---- the table on show ----

void TExamineTwoWay::BuildGridModels() {
  const QBrush fixedBackground = palette().button();
  const QBrush fixedText = palette().buttonText();
  const auto model = [&](ui::GridSource source, int fixedRows, int fixedCols) {
    auto* grid = new ui::GridModel(this);
    grid->setSource(std::move(source));
    grid->setFixed(fixedRows, fixedCols);
    grid->setFixedColours(fixedBackground, fixedText);
    return grid;
  };
  tableModel_ = model({[this](int r, int c) { return TableCellText(r, c); }, {}, {}}, 1, 1);
  tableModel_->setToolTip([this](int r, int c) { return TableCellToolTip(r, c); });
  rowTotalsModel_ = model({[this](int r, int) { return RowTotalText(r); }, {}, {}}, 1, 0);
  colTotalsModel_ = model({[this](int, int c) { return ColTotalText(c); }, {}, {}}, 0, 1);
}

// Row 0 and column 0 hold the level names, the other cells the chosen statistic.
QString TExamineTwoWay::TableCellText(int r, int c) const {
  if (r > pooled_.NRows || c > pooled_.NCols) return {};
  if (r == 0 && c == 0) return {};
  // The copy of the table may be new while the pooled table is not built from it yet.
  const auto levelName = [this](int factor, int level) {
    if (factor < 1 || factor > TwoWayTable.NFactors || level > TwoWayTable.NLevels[static_cast<size_t>(factor)]) {
      return QString();
    }
    return ui::qs(TwoWayTable.LevelNames[static_cast<size_t>(factor)][static_cast<size_t>(level)]);
  };
  if (r == 0) return levelName(pooled_.ColFactor, c);
  if (c == 0) return levelName(pooled_.RowFactor, r);
  const int k = std::max(displayButtons_->checkedId(), 0) + 1;
  if (k == StatAdjr && MarksShown()) return ui::qs(MarkedAdjustedText(pooled_, more_.ResidualP, r, c, host_.settings()));
  return ui::qs(StatCellText(k, ShownFit(), r, c, host_.settings()));
}

const TPooledTable& TExamineTwoWay::ShownFit() const {
  return !CBQuasiSymmetry->isHidden() && CBQuasiSymmetry->isChecked() ? quasiSymmetryShown_ : pooled_;
}

bool TExamineTwoWay::MarksShown() const {
  return more_.HasResidualP && &ShownFit() == &pooled_ && displayButtons_->checkedId() + 1 == StatAdjr;
}

// The p values behind an adjusted residual, while they are on show.
QString TExamineTwoWay::TableCellToolTip(int r, int c) const {
  if (r < 1 || c < 1 || r > pooled_.NRows || c > pooled_.NCols || !MarksShown()) return {};
  const auto row = static_cast<size_t>(r), col = static_cast<size_t>(c);
  const double p = more_.ResidualP.P[row][col];
  if (std::isnan(p)) return {};
  const int digits = host_.settings().DigitsAdj;
  return QStringLiteral("p=") + ui::qs(ProbabilityText(p, digits)) + QStringLiteral(", Holm p=") +
         ui::qs(ProbabilityText(more_.ResidualP.Holm[row][col], digits));
}

QString TExamineTwoWay::RowTotalText(int r) const {
  if (r == 0) return QStringLiteral("Totals");
  if (r > pooled_.NRows) return {};
  return QString::number(pooled_.Counts[static_cast<size_t>(r)][0]);
}

QString TExamineTwoWay::ColTotalText(int c) const {
  if (c == 0) return QStringLiteral("Totals");
  if (c > pooled_.NCols) return {};
  return QString::number(pooled_.Counts[0][static_cast<size_t>(c)]);
}

void TExamineTwoWay::ShowTwoWayTable() {
  const TQoraSettings& settings = host_.settings();
  if (!AllowGridClick) pooled_ = BuildPooledTable(TwoWayTable, acceptedRoles_, ChosenLevels(), settings);
  const int nRows = pooled_.NRows;
  const int nCols = pooled_.NCols;
  const bool twoByTwo = nRows == 2 && nCols == 2;
  for (QWidget* widget : {static_cast<QWidget*>(StatCheck[StatOddsRatio]), static_cast<QWidget*>(LabelOddsRatio),
                          static_cast<QWidget*>(StatCheck[StatYulesQ]), static_cast<QWidget*>(LabelYulesQ)}) {
    widget->setVisible(twoByTwo);
  }

  if (settings.FisherExact) QApplication::setOverrideCursor(Qt::WaitCursor);  // the exact test may take a second
  stats_ = ComputeTwoWayStats(pooled_, settings);
  if (settings.FisherExact) QApplication::restoreOverrideCursor();
  LabelX2G2[1]->setText(ui::qs(stats_.XSquareText));
  LabelX2G2[2]->setText(ui::qs(stats_.GSquareText));
  LabelFisher->setText(ui::qs(stats_.FisherText));
  LabelFisher->setVisible(settings.FisherExact);
  LabelOddsRatio->setText(twoByTwo ? ui::qs(stats_.OddsRatioText) : QString());
  LabelYulesQ->setText(twoByTwo ? ui::qs(stats_.YulesQText) : QString());
  more_ = ComputeMoreTwoWayStats(TwoWayTable, pooled_, settings);
  if (more_.HasQuasiSymmetry()) quasiSymmetryShown_ = WithQuasiSymmetry(pooled_, more_.Square.QuasiSymmetry);
  CBQuasiSymmetry->setHidden(!more_.HasQuasiSymmetry());
  QStringList moreLines;
  for (const std::string& line : more_.Lines) moreLines << ui::qs(line);
  MoreStatsText->setPlainText(moreLines.join(QLatin1Char('\n')));
  MoreStatsText->setHidden(moreLines.isEmpty());
  // The window and its cells are sized to the statistics and their texts, so these come first.
  if (AllowGridClick) {
    RefitCells();
  } else {
    SizeWindowAndGrids();
  }
  rowTotalsModel_->refreshAll();
  colTotalsModel_->refreshAll();
  TableTotalPanel->setText(QString::number(pooled_.Counts[0][0]));
  ShowSelectedStat();
  ShowMosaic();
  WriteCheckedStats();
}

void TExamineTwoWay::ShowMosaic() {
  MosaicPage* page = mosaicPages_->page();
  if (page == nullptr) return;
  if (const std::string refusal = MosaicRefusal(pooled_.NRows, pooled_.NCols); !refusal.empty()) {
    page->view()->ShowMessage(ui::qs(refusal));
    return;
  }
  const TQoraSettings& settings = host_.settings();
  page->view()->SetTable(MosaicOfTwoWayTable(TwoWayTable, pooled_, stats_, page->residualKind(), settings),
                         settings.DigitsRaw, settings.DigitsAdj);
}

ui::GridWithTotals TExamineTwoWay::Grids() const {
  return {TableGrid, RowTotalsGrid, ColTotalsGrid, TableTotalPanel, GridSpacing};
}

// The texts of the grids in the display chosen, as far as they can be the widest.
ui::GridCells TExamineTwoWay::MeasureCells() const {
  ui::GridTexts texts;
  texts.titleColumn << QStringLiteral("Totals");
  for (int r = 1; r <= pooled_.NRows; ++r) texts.titleColumn << TableCellText(r, 0);
  for (int c = 1; c <= pooled_.NCols; ++c) texts.cellColumns << TableCellText(0, c);
  const int shownStat = std::max(displayButtons_->checkedId(), 0) + 1;
  for (const std::string& text : WidestCellTexts(shownStat, ShownFit(), host_.settings())) {
    texts.cellColumns << ui::qs(text);
    if (MarksShown()) texts.cellColumns << ui::qs(text + SignificantMark);
  }
  int64_t widestRowTotal = 0;
  for (int r = 1; r <= pooled_.NRows; ++r) widestRowTotal = std::max(widestRowTotal, pooled_.Counts[static_cast<size_t>(r)][0]);
  texts.totalsColumn << QStringLiteral("Totals") << QString::number(widestRowTotal) << QString::number(pooled_.Counts[0][0]);
  return ui::MeasureGridCells(Grids(), {CellWidth, CellHeight}, texts);
}

void TExamineTwoWay::SizeWindowAndGrids() {
  const int nRows = pooled_.NRows;
  const int nCols = pooled_.NCols;
  const auto rowFactor = static_cast<size_t>(pooled_.RowFactor);
  const auto colFactor = static_cast<size_t>(pooled_.ColFactor);

  tableModel_->reset(nRows + 1, nCols + 1);
  TableGrid->setCurrentIndex(tableModel_->index(1, 1));
  rowTotalsModel_->reset(nRows + 1, 1);
  colTotalsModel_->reset(1, nCols + 1);

  LabelFactor1->setText(QStringLiteral("| ") + ui::qs(TwoWayTable.FactorNames[colFactor]));
  LabelFactor2->setText(ui::qs(TwoWayTable.FactorNames[rowFactor]));
  TableTotalPanel->setText(QString::number(pooled_.Counts[0][0]));
  cells_ = MeasureCells();
  FitWindowAndGrids();
}

void TExamineTwoWay::FitWindowAndGrids() {
  const int nRows = pooled_.NRows;
  const int nCols = pooled_.NCols;
  SizeLeftPanel();

  // Every cell shows when the screen allows it; a larger table scrolls, its totals with it.
  const QSize everyCell = ui::GridWithTotalsSize(Grids(), cells_);
  ui::FitGridWithTotals(Grids(), cells_, everyCell);

  // The design size, or more when the table and the controls need more room in this font.
  layout()->activate();
  const QMargins margins = layout()->contentsMargins();
  const int leftWidth = leftScroll_->maximumWidth() + layout()->spacing() + margins.left() + margins.right();
  // The statistics wrap rather than widen the window.
  const int besideGrids = leftWidth + rightPanel_->minimumSizeHint().width();
  const QSize screenRoom = ui::RoomOnScreen(this);
  int width = std::max({81 * nCols + 528, 740, besideGrids});
  if (screenRoom.isValid()) width = std::min(width, screenRoom.width());
  const int rightWidth = width - leftWidth;
  const int aboveAndBelowGrids = margins.top() + margins.bottom() +
                                 (rightPanel_->hasHeightForWidth() ? rightPanel_->heightForWidth(rightWidth)
                                                                    : rightPanel_->sizeHint().height());
  const int leftPanelHeight = leftPanel_->sizeHint().height() + margins.top() + margins.bottom();
  int height = std::max({30 * TwoWayTable.NFactors + 192, 22 * nRows + 210, aboveAndBelowGrids, leftPanelHeight});
  if (screenRoom.isValid()) height = std::min(height, screenRoom.height());

  // The grids take what the window has beside and below the rest (the left panel scrolls).
  gridRoom_ = everyCell + QSize(width - besideGrids, height - aboveAndBelowGrids);
  ui::FitGridWithTotals(Grids(), cells_, gridRoom_);
  windowSize_ = QSize(width, height);
  layout()->activate();
  resize(windowSize_);
  ui::FitOnScreen(this);
}

void TExamineTwoWay::RefitCells() {
  // Other texts (another statistic, a marked cell) may need other widths; the window keeps its size.
  cells_ = MeasureCells();
  ui::FitGridWithTotals(Grids(), cells_, gridRoom_);
}

void TExamineTwoWay::showEvent(QShowEvent* event) {
  // Controls take their final sizes when first polished, and the window may now have a frame
  // that takes its share of the screen.
  FitWindowAndGrids();
  QWidget::showEvent(event);
}

void TExamineTwoWay::ShowSelectedStat() { tableModel_->refresh(1, 1, pooled_.NRows, pooled_.NCols); }

void TExamineTwoWay::WriteCheckedStats() {
  TStatChecks checks{};
  for (size_t i = 1; i < StatCheck.size(); ++i) checks[i] = StatCheck[i]->isChecked();
  const auto lines = qora::WriteCheckedStats(TwoWayTable, pooled_, stats_, checks, host_.settings(),
                                             ui::ss(DataFileName()), FilenameToResults, &more_);
  for (const std::string& line : lines) host_.addResultsLine(ui::qs(line));
  ButtonOK->setEnabled(false);
}

// ---- structural-zero mode ----

void TExamineTwoWay::TableGridMouseDown() {
  if (!AllowGridClick) return;
  const int r = TableGrid->currentIndex().row();
  const int c = TableGrid->currentIndex().column();
  if (r < 1 || c < 1 || r > pooled_.NRows || c > pooled_.NCols) return;
  pooled_.Counts[static_cast<size_t>(r)][static_cast<size_t>(c)] = StructuralZero;
  const TQoraSettings& settings = host_.settings();
  FitQuasiIndependence(pooled_.Counts, pooled_.NRows, pooled_.NCols, pooled_.Expected, false, settings.Converge,
                       settings.MaxIterations);
  ShowTwoWayTable();
}

void TExamineTwoWay::ActAllowCellClickExecute() {
  SetZeroModeControls(false);
  AllowGridClick = true;
}

void TExamineTwoWay::ActResotreDataExecute() {
  if (!browsing_) {
    // Roles half changed: the rebuilt table needs roles that pass the check; otherwise it is
    // built with the roles of the table on show and the user goes on changing them.
    const TRoles roles = RolesOnShow();
    if (RolesAccepted(roles, TwoWayTable.NFactors)) {
      acceptedRoles_ = roles;
      browsing_ = true;
      changeButtons_->button(OkContinue)->setChecked(true);
    } else {
      ui::showError(this, QString::fromLatin1(RoleErrorText));
    }
  }
  AllowGridClick = false;
  SetZeroModeControls(true);
  ShowTwoWayTable();
}

}  // namespace qora
