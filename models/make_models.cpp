#include "models/make_models.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QScreen>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <chrono>
#include <optional>

#include "core/file_text.h"
#include "models/backward_elimination_dialog.h"
#include "models/examine_model.h"
#include "models/model_selection.h"
#include "models/parallel_fits.h"
#include "options/options_dialog.h"
#include "tables/pick_item.h"
#include "ui/dialogs.h"
#include "ui/fit_when_shown.h"
#include "ui/grid_model.h"
#include "ui/qora_host.h"
#include "ui/screen_fit.h"

namespace qora {

using ui::qs;

namespace {

const QString NotConvergedText = QStringLiteral(
    "Convergence criterion not met. Statistics may be incorrect. Try increasing Converge or Max # iterations (Run "
    "Options).");

QAction* MakeAction(QObject* parent, const char* name, const char* caption, const char* hint = nullptr) {
  auto* action = new QAction(QString::fromUtf8(caption), parent);
  action->setObjectName(QString::fromLatin1(name));
  action->setToolTip(QString::fromUtf8(hint != nullptr ? hint : caption));
  action->setStatusTip(action->toolTip());
  return action;
}

}  // namespace

TMakeModels::TMakeModels(ui::QoraHost& host, QWidget* parent) : QMainWindow(parent), host_(host) {
  setObjectName(QStringLiteral("MakeModels"));
  setWindowTitle(QStringLiteral("Specify Models"));
  setAttribute(Qt::WA_DeleteOnClose, false);  // closing hides; the main window makes a new one next time
  dataQuestion_ = new ui::DataQuestionGuard(this);
  setFont(host_.mainFont());
  BuildActions();
  BuildControls();

  models_.ResetModels(host_.current().ConTable);
  host_.current().ModelsDataChanged = false;
  ResetModels();

  const QScreen* screen = QApplication::primaryScreen();
  const int screenWidth = screen != nullptr ? screen->geometry().width() : 1280;
  move(std::max(0, screenWidth - 942), 60);
  ui::FitOnScreenWhenShown(this);
  FitToContent();
}

TMakeModels::~TMakeModels() { gridModel_->detach(); }

void TMakeModels::BuildActions() {
  actMakeAll_ = MakeAction(this, "ActMakeAll", "Make all-level models", "Male all-level models");
  actMakeNext_ = MakeAction(this, "ActMakeNext", "Make next-level models");
  computeModelStats_ = MakeAction(this, "ComputeModelStats", "Compute model stats");
  actWriteModelStats_ = MakeAction(this, "ActWriteModelStats", "Add model stats to results");
  actExamineModel_ = MakeAction(this, "ActExamineModel", "Examine the selected model");
  actClearSelectedModels_ = MakeAction(this, "ActClearSelectedModels", "Clear selected models");
  actClearAllModels_ = MakeAction(this, "ActClearAllModels", "Clear all models");
  actQORAOptions_ = MakeAction(this, "ActQORAOptions", "Change QORA options");
  actKWayTests_ = MakeAction(this, "ActKWayTests", "Test K-way effects",
                             "Test that all K-way (and higher) effects are zero, for every K");
  actPartialAssociations_ = MakeAction(this, "ActPartialAssociations", "Partial associations",
                                       "The partial association of every effect, against all effects of its order");
  actBackwardElimination_ = MakeAction(this, "ActBackwardElimination", "Backward elimination...",
                                       "Remove effects one at a time from a start model while they are not needed");
  actClose_ = MakeAction(this, "ActClose", "Close this window");
  actClose_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
  addAction(actClose_);

  connect(actMakeAll_, &QAction::triggered, this, &TMakeModels::ActMakeAllExecute);
  connect(actMakeNext_, &QAction::triggered, this, &TMakeModels::ActMakeNextExecute);
  connect(computeModelStats_, &QAction::triggered, this, &TMakeModels::ComputeModelStatsExecute);
  connect(actWriteModelStats_, &QAction::triggered, this, &TMakeModels::ActWriteModelStatsExecute);
  connect(actExamineModel_, &QAction::triggered, this, &TMakeModels::ActExamineModelExecute);
  connect(actClearSelectedModels_, &QAction::triggered, this, &TMakeModels::ActClearSelectedModelsExecute);
  connect(actClearAllModels_, &QAction::triggered, this, &TMakeModels::ActClearAllModelsExecute);
  connect(actQORAOptions_, &QAction::triggered, this, &TMakeModels::ActQORAOptionsExecute);
  connect(actClose_, &QAction::triggered, this, &QWidget::close);
  connect(actKWayTests_, &QAction::triggered, this, &TMakeModels::ActKWayTestsExecute);
  connect(actPartialAssociations_, &QAction::triggered, this, &TMakeModels::ActPartialAssociationsExecute);
  connect(actBackwardElimination_, &QAction::triggered, this, &TMakeModels::ActBackwardEliminationExecute);

  QMenu* run = menuBar()->addMenu(QStringLiteral("&Run"));
  run->setObjectName(QStringLiteral("MainMenu1"));
  run->addActions({actMakeAll_, actMakeNext_, computeModelStats_, actWriteModelStats_});
  run->addSeparator();
  run->addActions({actExamineModel_, actClearSelectedModels_, actClearAllModels_});
  run->addSeparator();
  run->addActions({actKWayTests_, actPartialAssociations_, actBackwardElimination_});
  run->addSeparator();
  run->addActions({actQORAOptions_, actClose_});

  popupMenu_ = new QMenu(this);
  popupMenu_->setObjectName(QStringLiteral("PopupMenuModelGrid"));
  popupMenu_->addActions({actMakeAll_, actMakeNext_, computeModelStats_, actWriteModelStats_});
  popupMenu_->addSeparator();
  popupMenu_->addActions({actExamineModel_, actClearSelectedModels_, actClearAllModels_});

  QToolBar* bar = addToolBar(QStringLiteral("Models"));
  toolBar_ = bar;
  bar->setObjectName(QStringLiteral("ToolBar1"));
  bar->setMovable(false);
  bar->setIconSize(QSize(38, 38));
  const struct {
    QAction* action;
    const char* name;
    QStyle::StandardPixmap icon;
  } buttons[] = {{actMakeAll_, "TBMakeAll", QStyle::SP_FileDialogListView},
                 {actMakeNext_, "TBMakeNext", QStyle::SP_ArrowDown},
                 {computeModelStats_, "TBComputeModel", QStyle::SP_MediaPlay},
                 {actWriteModelStats_, "TBDisplayStats", QStyle::SP_ArrowRight},
                 {nullptr, nullptr, QStyle::SP_CustomBase},
                 {actExamineModel_, "TBExamineModel", QStyle::SP_FileDialogContentsView},
                 {nullptr, nullptr, QStyle::SP_CustomBase},
                 {actKWayTests_, "TBKWayTests", QStyle::SP_FileDialogDetailedView},
                 {actPartialAssociations_, "TBPartialAssociations", QStyle::SP_FileDialogInfoView},
                 {actBackwardElimination_, "TBBackwardElimination", QStyle::SP_ArrowBack}};
  for (const auto& button : buttons) {
    if (button.action == nullptr) {
      bar->addSeparator();
      continue;
    }
    // The icon stands in for the caption where the captions do not fit the window.
    button.action->setIcon(style()->standardIcon(button.icon));
    bar->addAction(button.action);
    if (QWidget* widget = bar->widgetForAction(button.action)) widget->setObjectName(QString::fromLatin1(button.name));
  }
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  toolBarTextWidth_ = bar->sizeHint().width();
}

void TMakeModels::FitToolBar() {
  const Qt::ToolButtonStyle wanted = toolBarTextWidth_ <= width() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly;
  if (toolBar_->toolButtonStyle() != wanted) toolBar_->setToolButtonStyle(wanted);
}

void TMakeModels::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FitToolBar();
}

void TMakeModels::BuildControls() {
  auto* central = new QWidget(this);
  auto* left = new QWidget(central);
  left->setObjectName(QStringLiteral("PanelLeft"));
  panelLeft_ = left;
  auto* baseLabel = new QLabel(QStringLiteral("Base Model"), left);
  editBaseModel_ = new QLineEdit(QStringLiteral("0"), left);
  editBaseModel_->setObjectName(QStringLiteral("EditBaseModel"));
  editBaseModel_->setReadOnly(true);
  editBaseModel_->installEventFilter(this);
  cbQsquare_ = new QCheckBox(QStringLiteral("Compute Q\u00B2"), left);
  cbQsquare_->setObjectName(QStringLiteral("CBQsquare"));
  connect(cbQsquare_, &QCheckBox::clicked, this, &TMakeModels::CBQsquareClick);
  idMemo_ = new QPlainTextEdit(left);
  idMemo_->setObjectName(QStringLiteral("IDMemo"));
  idMemo_->setReadOnly(true);
  idMemo_->setFrameShape(QFrame::NoFrame);
  auto* baseRow = new QHBoxLayout;
  baseRow->addWidget(baseLabel);
  baseRow->addWidget(editBaseModel_, 1);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->addLayout(baseRow);
  leftLayout->addWidget(cbQsquare_);
  leftLayout->addWidget(idMemo_, 1);
  left->setFixedWidth(std::max(176, left->minimumSizeHint().width()));

  // The grid shows the workspace's texts; row 0 holds the column titles.
  gridModel_ = new ui::GridModel(this);
  gridModel_->setFixed(1, 0);
  gridModel_->setSource({[this](int r, int c) {
                           return r < models_.RowCount() && ShownColumn(c) >= 0 ? ShownText(r, ShownColumn(c))
                                                                                 : QString();
                         },
                         {},
                         [this](int, int shownColumn) {
                           const int c = ShownColumn(shownColumn);
                           const bool words = c == ColLabel || c == ColModel || c == ColDelete;
                           return (words ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
                         }});
  modelGrid_ = new QTableView(central);
  modelGrid_->setObjectName(QStringLiteral("ModelGrid"));
  modelGrid_->setModel(gridModel_);
  modelGrid_->horizontalHeader()->hide();
  modelGrid_->verticalHeader()->hide();
  modelGrid_->horizontalHeader()->setDefaultSectionSize(60);
  modelGrid_->verticalHeader()->setDefaultSectionSize(GridRowHeight());
  modelGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  modelGrid_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  modelGrid_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(modelGrid_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popupMenu_->popup(modelGrid_->viewport()->mapToGlobal(at)); });
  // Only a left press chooses terms: a right press is the pop-up menu's, and a modal list
  // opened under an open menu cannot be answered. The press handler may open a modal list, so
  // the press finishes first, and presses that come while one is pending are let go.
  modelGrid_->viewport()->installEventFilter(this);
  connect(modelGrid_, &QTableView::pressed, this, [this](const QModelIndex& cell) {
    if (lastPressButton_ != Qt::LeftButton || termSelectionPending_) return;
    termSelectionPending_ = true;
    const int row = cell.row();
    const int column = cell.column();
    QMetaObject::invokeMethod(
        this,
        [this, row, column]() {
          ModelGridMouseDown(row, column);
          termSelectionPending_ = false;
        },
        Qt::QueuedConnection);
  });

  auto* bottom = new QWidget(central);
  bottom->setObjectName(QStringLiteral("PanelBottom"));
  panelBottom_ = bottom;
  // The design's 62 pixels, or as many lines as the help needs at the window's width.
  bottom->setMinimumHeight(62);
  legend_ = new QLabel(bottom);
  legend_->setObjectName(QStringLiteral("Label1"));
  legend_->setWordWrap(true);
  auto* info = new QLabel(QStringLiteral("To specify new Model: Left click on first blank cell in Model (or Delete) "
                                         "column. To change Model's deleted terms:  Left click on cell in Delete column.   "),
                          bottom);
  info->setObjectName(QStringLiteral("LabelInfo"));
  info->setWordWrap(true);
  auto* bottomLayout = new QVBoxLayout(bottom);
  bottomLayout->setContentsMargins(4, 2, 4, 2);
  bottomLayout->addWidget(legend_);
  bottomLayout->addWidget(info);

  auto* upper = new QHBoxLayout;
  upper->addWidget(left);
  upper->addWidget(modelGrid_, 1);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(upper, 1);
  layout->addWidget(bottom);
  setCentralWidget(central);
}

QString TMakeModels::DataFileName() const { return QFileInfo(host_.tableFileName()).fileName(); }

void TMakeModels::ResetModels() {
  setWindowTitle(QStringLiteral("Specify models - ") + DataFileName());
  idMemo_->clear();
  const TConTableRec& model = models_.ModelTable;
  for (int i = 1; i <= model.NFactors; ++i) {
    idMemo_->appendPlainText(qs(model.FactorIDs[i]) + QStringLiteral(" = ") + qs(model.FactorNames[i]));
  }
  models_.ShowPValueTitles(host_.settings().ExactPValues);
  shownColumns_ = ShownColumns();
  gridModel_->reset(models_.RowCount(), static_cast<int>(shownColumns_.size()));
  SetColumnWidths();
  RefreshGrid();
  modelGrid_->setCurrentIndex(gridModel_->index(1, ColModel));
  if (panelBottom_ != nullptr && isVisible()) FitToContent();
}

std::vector<int> TMakeModels::ShownColumns() const {
  return ShownModelColumns(cbQsquare_->isChecked(), host_.settings().InfoCriteria);
}

int TMakeModels::ShownColumn(int shownColumn) const {
  return shownColumn >= 0 && shownColumn < static_cast<int>(shownColumns_.size())
             ? shownColumns_[static_cast<size_t>(shownColumn)]
             : -1;
}

QString TMakeModels::ShownText(int r, int column) const {
  const QString text = qs(models_.Cell(r, column));
  if (column != ColModel && column != ColDelete) return text;
  const QFontMetrics metrics = modelGrid_->fontMetrics();
  const int widest = 30 * metrics.averageCharWidth();
  if (metrics.horizontalAdvance(text) <= widest) return text;
  QStringList lines;
  QString line;
  for (const QString& term : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? term : line + QLatin1Char(' ') + term;
    if (!line.isEmpty() && metrics.horizontalAdvance(longer) > widest) {
      lines << line;
      line = term;
    } else {
      line = longer;
    }
  }
  if (!line.isEmpty()) lines << line;
  return lines.join(QLatin1Char('\n'));
}

// The design's widths, or the widest text of the column with room around it; the design's row
// height, or as many lines as a row's model shows.
bool TMakeModels::SetColumnWidths() {
  bool changed = false;
  const QFontMetrics metrics = modelGrid_->fontMetrics();
  std::vector<int> lines(static_cast<size_t>(models_.RowCount()), 1);
  for (int c = 0; c < static_cast<int>(shownColumns_.size()); ++c) {
    const int column = shownColumns_[static_cast<size_t>(c)];
    const bool narrow = column == ColDf || column == ColDeltaDf;
    int width = column == ColModel ? 100 : narrow ? 40 : 60;
    for (int r = 0; r < models_.RowCount(); ++r) {
      const QStringList shown = ShownText(r, column).split(QLatin1Char('\n'));
      for (const QString& line : shown) width = std::max(width, metrics.horizontalAdvance(line) + 10);
      lines[static_cast<size_t>(r)] = std::max(lines[static_cast<size_t>(r)], static_cast<int>(shown.size()));
    }
    if (modelGrid_->columnWidth(c) != width) {
      modelGrid_->setColumnWidth(c, width);
      changed = true;
    }
  }
  for (int r = 0; r < models_.RowCount(); ++r) {
    const int n = lines[static_cast<size_t>(r)];
    const int height = n == 1 ? GridRowHeight() : std::max(GridRowHeight(), n * metrics.lineSpacing() + 6);
    if (modelGrid_->rowHeight(r) != height) {
      modelGrid_->setRowHeight(r, height);
      changed = true;
    }
  }
  return changed;
}

int TMakeModels::GridRowHeight() const { return std::max(21, modelGrid_->fontMetrics().height() + 6); }

void TMakeModels::FitToContent(bool growOnly) {
  const int rows = models_.RowCount();
  // The design's client height holds the 38-pixel tool bar; the menu bar comes on top.
  const int designHeight = std::max(models_.ModelTable.NFactors * 14 + 177, rows * 22 + 107);
  int columnsWidth = 0;
  for (int c = 0; c < gridModel_->columnCount(); ++c) columnsWidth += modelGrid_->columnWidth(c);
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, modelGrid_);
  const int gridFrame = 2 * modelGrid_->frameWidth();
  const int spacing = std::max(centralWidget()->layout()->spacing(), 0);
  const QRect available = screen() != nullptr ? screen()->availableGeometry() : QRect(0, 0, 1280, 1024);
  // Wide enough for every column where the screen allows, and never narrower than the design.
  const int wantedWidth = std::max({growOnly ? this->width() : 870, panelLeft_->width() + spacing + columnsWidth + gridFrame + scrollBar,
                                    centralWidget()->minimumSizeHint().width()});
  const int width = std::min(wantedWidth, available.width());
  const int gridWidth = width - panelLeft_->width() - spacing - gridFrame - scrollBar;
  const int gridHeight = modelGrid_->verticalHeader()->length() + gridFrame + (columnsWidth > gridWidth ? scrollBar : 0);
  const int upperHeight = std::max(gridHeight, panelLeft_->sizeHint().height());
  const int bottomHeight = std::max(62, panelBottom_->layout()->totalHeightForWidth(width));
  const int toolBarHeight = toolBar_->sizeHint().height();
  const int clientHeight = std::max(designHeight, toolBarHeight + upperHeight + spacing + bottomHeight);
  const int height = menuBar()->sizeHint().height() + clientHeight;
  resize(width, growOnly ? std::max(this->height(), height) : height);
  FitToolBar();
  ui::FitOnScreen(this);
}

// The grid's columns and the legend follow "Compute Q²" and the options in force.
void TMakeModels::ShowColumns() {
  const std::vector<int> shown = ShownColumns();
  if (shown != shownColumns_) {
    shownColumns_ = shown;
    gridModel_->resize(models_.RowCount(), static_cast<int>(shown.size()));
  }
  QString legend = QStringLiteral(
      "#.n=% expected < 1 if >5%   #.S=df adjusted for structural zeros  #.M=df adjusted for zeros in marginal cells.");
  if (host_.settings().ExactDf) {
    legend += QStringLiteral("  #.R=exact df differs from the counted df.  #.B=zero counts force fitted zeros (fit on "
                             "the boundary).");
  }
  if (host_.settings().InfoCriteria) legend += QStringLiteral("  BIC*=least BIC.");
  legend_->setText(legend);
}

void TMakeModels::RefreshGrid() {
  ShowColumns();
  // Wider columns or higher rows widen the window as far as the screen allows; a size the user
  // chose otherwise stays.
  if (SetColumnWidths() && isVisible()) FitToContent(true);
  gridModel_->refreshAll();
  editBaseModel_->setText(qs(models_.BaseModelText));
}

int TMakeModels::SelectedTopRow() const {
  const QItemSelection ranges = modelGrid_->selectionModel()->selection();
  if (ranges.isEmpty()) return modelGrid_->currentIndex().row();
  int top = ranges.constFirst().top();
  for (const auto& range : ranges) top = std::min(top, range.top());
  return top;
}

int TMakeModels::SelectedBottomRow() const {
  const QItemSelection ranges = modelGrid_->selectionModel()->selection();
  if (ranges.isEmpty()) return modelGrid_->currentIndex().row();
  int bottom = ranges.constFirst().bottom();
  for (const auto& range : ranges) bottom = std::max(bottom, range.bottom());
  return bottom;
}

void TMakeModels::ActMakeAllExecute() {
  models_.MakeModels(MakeMode::AllLevels, SelectedTopRow());
  RefreshGrid();
}

void TMakeModels::ActMakeNextExecute() {
  models_.MakeModels(MakeMode::NextLevel, SelectedTopRow());
  RefreshGrid();
}

void TMakeModels::ShowNotConverged() { ui::showWarning(this, NotConvergedText); }

void TMakeModels::ComputeModelStatsExecute() {
  const TQoraSettings settings = host_.settings();
  const std::vector<int> rows = models_.StaleRows();
  if (!rows.empty()) FitStaleRows(settings, rows);
  models_.FinishModelStats(settings, cbQsquare_->isChecked());
  RefreshGrid();
}

// The rows are fitted on every core and shown in row order, each non-convergence message
// after the rows above it, as one fit after the other would. A progress box with Cancel comes
// up when the work takes a while; Cancel lets the fits under way finish, and the rows not
// fitted stay stale and say so.
void TMakeModels::FitStaleRows(const TQoraSettings& settings, const std::vector<int>& rows) {
  ParallelRowFits fits(models_, settings, rows, fitThreads_);
  QProgressDialog progress(QStringLiteral("Fitting models ..."), QStringLiteral("Cancel"), 0,
                           static_cast<int>(rows.size()), this);
  progress.setObjectName(QStringLiteral("ModelStatsProgress"));
  progress.setWindowTitle(windowTitle());
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setMinimumDuration(500);
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  bool busy = false;
  auto showBusy = [&](bool on) {
    if (on == busy) return;
    busy = on;
    if (on) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
  };
  for (;;) {
    if (progress.wasCanceled()) fits.Cancel();
    if (const std::optional<RowStats> stats = fits.Next(std::chrono::milliseconds(20))) {
      if (!stats->Converged) {
        // The message is answered with the normal cursor, then the work goes on.
        const bool wasBusy = busy;
        showBusy(false);
        ShowNotConverged();
        showBusy(wasBusy);
      }
      models_.ShowRowStats(*stats, settings);
      progress.setValue(static_cast<int>(fits.Taken()));
      progress.setLabelText(QStringLiteral("Fitted model %1 of %2 ...").arg(fits.Taken()).arg(fits.Count()));
    } else if (fits.Finished()) {
      break;
    }
    if (progress.isVisible()) showBusy(true);
    // Until the box is up nothing else is blocked, so the user's input waits for the end.
    QApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  }
  showBusy(false);
  for (size_t k = fits.Taken(); k < rows.size(); ++k) models_.MarkNotFitted(rows[k]);
}

std::unique_ptr<QProgressDialog> TMakeModels::SelectionProgress(const QString& label) {
  auto progress = std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, 0, this);
  progress->setObjectName(QStringLiteral("ModelChoiceProgress"));
  progress->setWindowTitle(windowTitle());
  progress->setWindowModality(Qt::ApplicationModal);
  progress->setMinimumDuration(500);
  progress->setAutoReset(false);
  progress->setAutoClose(false);
  return progress;
}

std::optional<std::vector<RowStats>> TMakeModels::FitModelList(const std::vector<TermSlot>& list,
                                                               const TQoraSettings& settings, QProgressDialog& progress) {
  ParallelRowFits fits(models_, settings, list, fitThreads_);
  progress.setMaximum(static_cast<int>(list.size()));
  progress.setValue(0);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<RowStats> stats;
  while (stats.size() < list.size()) {
    if (progress.wasCanceled()) break;
    if (std::optional<RowStats> next = fits.Next(std::chrono::milliseconds(20))) {
      stats.push_back(std::move(*next));
      progress.setValue(static_cast<int>(stats.size()));
    }
    QApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  }
  QApplication::restoreOverrideCursor();
  if (stats.size() < list.size()) return std::nullopt;
  return stats;
}

void TMakeModels::ShowSelectionLines(const std::vector<std::string>& lines) {
  QStringList shown;
  for (const auto& line : lines) {
    host_.addResultsLine(qs(line));
    shown << qs(line);
  }
  if (selectionView_ == nullptr) {
    selectionView_ = new QWidget(this, Qt::Window);
    selectionView_->setObjectName(QStringLiteral("ModelChoiceTables"));
    selectionView_->setWindowTitle(QStringLiteral("Model choice"));
    selectionText_ = new QPlainTextEdit(selectionView_);
    selectionText_->setObjectName(QStringLiteral("ModelChoiceText"));
    selectionText_->setReadOnly(true);
    selectionText_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(selectionView_);
    layout->addWidget(selectionText_);
  }
  selectionView_->setFont(host_.mainFont());
  const QFontMetrics metrics(selectionText_->font());
  selectionText_->setTabStopDistance(12 * metrics.averageCharWidth());
  selectionText_->setPlainText(shown.join(QLatin1Char('\n')).trimmed());
  int widest = 0;
  for (const QString& line : shown) widest = std::max(widest, metrics.horizontalAdvance(QString(line).replace(QLatin1Char('\t'), QStringLiteral("            "))));
  selectionView_->resize(widest + 60, (static_cast<int>(shown.size()) + 3) * metrics.lineSpacing() + 40);
  ui::FitOnScreen(selectionView_);
  selectionView_->show();
  selectionView_->raise();
}

void TMakeModels::ActKWayTestsExecute() {
  const TQoraSettings settings = host_.settings();
  const auto progress = SelectionProgress(QStringLiteral("Testing K-way effects ..."));
  const std::optional<KWayTests> tests =
      TestKWayEffects(models_, [&](const std::vector<TermSlot>& list) { return FitModelList(list, settings, *progress); });
  progress->close();
  if (tests) ShowSelectionLines(KWayLines(*tests, ui::ss(DataFileName()), settings));
}

void TMakeModels::ActPartialAssociationsExecute() {
  const TQoraSettings settings = host_.settings();
  const auto progress = SelectionProgress(QStringLiteral("Fitting the models of the partial associations ..."));
  const auto lines = PartialAssociations(
      models_, [&](const std::vector<TermSlot>& list) { return FitModelList(list, settings, *progress); });
  progress->close();
  if (lines) ShowSelectionLines(PartialAssociationLines(*lines, ui::ss(DataFileName()), settings));
}

void TMakeModels::ActBackwardEliminationExecute() {
  const int row = SelectedTopRow();
  const bool rowModel = models_.IsGridRow(row) && row > 1 && !models_.Cell(row, ColModel).empty();
  TBackwardElimination ask(qs(ModelBrackets(models_, SaturatedModel(models_))),
                           rowModel ? QStringLiteral("Model %1 ").arg(row) + qs(BracketNotation(models_.Cell(row, ColModel)))
                                    : QString(),
                           this);
  ask.setFont(host_.mainFont());
  if (ask.exec() != QDialog::Accepted) return;
  const TermSlot start = ask.StartFromSelected() ? models_.Slot(row) : SaturatedModel(models_);
  const TQoraSettings settings = host_.settings();
  EliminationCriterion criterion = ask.Criterion();
  criterion.ExactPValues = settings.ExactPValues;

  const auto progress = SelectionProgress(QStringLiteral("Backward elimination ..."));
  int steps = 0;
  const Elimination result = EliminateBackward(
      models_, start, criterion,
      [&](const std::vector<TermSlot>& list) {
        progress->setLabelText(QStringLiteral("Backward elimination: step %1 ...").arg(steps + 1));
        return FitModelList(list, settings, *progress);
      },
      [&](const EliminationStep&) { ++steps; });
  progress->close();
  ShowSelectionLines(EliminationLines(models_, result, criterion, ui::ss(DataFileName()), settings));

  // The model reached goes to the next blank row, with its statistics, so that it can be examined.
  const int blank = models_.NextBlankRow();
  if (blank == 0) {
    ui::showInfo(this, QStringLiteral("No blank row is left for the final model."));
    return;
  }
  models_.SetRowModel(blank, result.Final);
  modelGrid_->setCurrentIndex(gridModel_->index(blank, ColModel));
  ComputeModelStatsExecute();
}

void TMakeModels::ActWriteModelStatsExecute() {
  for (const auto& line :
       models_.ModelStatsLines(ui::ss(DataFileName()), cbQsquare_->isChecked(), host_.settings().InfoCriteria)) {
    host_.addResultsLine(qs(line));
  }
}

void TMakeModels::ActClearAllModelsExecute() {
  models_.ClearModelRows(2, models_.LastRow());
  RefreshGrid();
}

void TMakeModels::ActClearSelectedModelsExecute() {
  const int bottom = SelectedBottomRow();
  if (bottom < 2) return;
  models_.ClearModelRows(std::max(SelectedTopRow(), 2), bottom);
  RefreshGrid();
}

void TMakeModels::ActExamineModelExecute() {
  const int r = SelectedTopRow();
  if (!models_.IsGridRow(r) || models_.Cell(r, ColModel).empty()) {
    ui::showInfo(this, QStringLiteral("Select a model."));
    return;
  }
  models_.TermZeroMargins.assign(static_cast<size_t>(models_.NTerms) + 1, 0);
  models_.CellInDf.assign(static_cast<size_t>(models_.ModelTable.NCells) + 1, true);
  if (!models_.FitModel(r, host_.settings()).converged) ShowNotConverged();
  TExamineModel examine(host_, models_, this);
  examine.setWindowTitle(QStringLiteral("Model - ") + qs(BracketNotation(models_.Cell(r, ColModel))));
  int32_t df = 0;
  if (!models_.ModelStale[static_cast<size_t>(r)] && !models_.Cell(r, ColG2).empty() &&
      ParseInt32(models_.Cell(r, ColDf), df) == NumberText::Ok) {
    examine.SetModelDf(df);
  }
  examine.exec();
}

void TMakeModels::ActQORAOptionsExecute() {
  TQORAOptions options(host_.settings(), this);
  options.setFont(host_.mainFont());
  options.exec();
  RefreshGrid();  // columns and legend; the statistics wait for the next computation
}

void TMakeModels::EditBaseModelClick() { SelectTerms(SelectionKind::BaseModel, 0); }

void TMakeModels::CBQsquareClick() { RefreshGrid(); }

void TMakeModels::ModelGridMouseDown(int row, int shownColumn) {
  const int column = ShownColumn(shownColumn);
  if (column == ColModel && models_.IsFirstBlankModelRow(row)) {
    SelectTerms(SelectionKind::NewModel, row);
  } else if (column == ColDelete && row > 1 && models_.IsGridRow(row)) {
    const std::string& above = models_.Cell(row - 1, ColModel);
    if (!above.empty() && above != "0") SelectTerms(SelectionKind::Deletion, row);
  }
}

void TMakeModels::SelectTerms(SelectionKind kind, int r) {
  const std::vector<std::string> items = models_.SelectionItems(kind, r);
  std::vector<bool> termSelected(static_cast<size_t>(models_.NTerms) + 1, false);
  int nSelectedTerms = 0;

  TPickItem pick(this);
  pick.setFont(host_.mainFont());
  pick.setWindowTitle(QStringLiteral("Select Term(s)..."));
  QStringList entries;
  for (const auto& item : items) entries << qs(item);
  pick.setEntries(entries);
  pick.setMultiSelect(true);
  pick.setTag(TPickItem::PickCounted);
  pick.TermSelected = &termSelected;
  pick.NSelectedTerms = &nSelectedTerms;
  QPoint offset;
  switch (kind) {
    case SelectionKind::BaseModel:
      pick.setHeading(QStringLiteral("... for base model"));
      offset = QPoint(74, 140);
      break;
    case SelectionKind::NewModel:
      pick.setHeading(QStringLiteral("... for model %1").arg(r));
      offset = QPoint(210, 122 + 22 * r);
      break;
    case SelectionKind::Deletion:
      pick.setHeading(QStringLiteral("... to delete from model %1").arg(r - 1));
      offset = QPoint(470, 122 + 22 * r);
      break;
  }
  pick.move(geometry().topLeft() + offset);
  pick.exec();
  if (nSelectedTerms < 1) return;

  std::vector<std::string> chosen;
  for (size_t i = 0; i < items.size() && i < termSelected.size(); ++i) {
    if (termSelected[i]) chosen.push_back(items[i]);
  }
  models_.ApplyTermSelection(kind, r, chosen);
  ComputeModelStatsExecute();
}

void TMakeModels::FormActivate() {
  if (!host_.current().ModelsDataChanged) return;
  const ui::Answer answer = dataQuestion_->Ask([this] {
    return ui::confirm(this, QStringLiteral("Data modified. Use new (no keeps old)?"), ui::Buttons::YesNo);
  });
  if (answer != ui::Answer::Yes) return;
  models_.ResetModels(host_.current().ConTable);
  host_.current().ModelsDataChanged = false;
  ResetModels();
}

void TMakeModels::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && dataQuestion_->ActivatedByUser(isActiveWindow())) FormActivate();
}

bool TMakeModels::eventFilter(QObject* watched, QEvent* event) {
  if (modelGrid_ != nullptr && watched == modelGrid_->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
    lastPressButton_ = static_cast<QMouseEvent*>(event)->button();
  }
  if (watched == editBaseModel_ && event->type() == QEvent::MouseButtonPress) {
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || termSelectionPending_) return true;
    termSelectionPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          EditBaseModelClick();
          termSelectionPending_ = false;
        },
        Qt::QueuedConnection);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace qora
