#pragma once

#include <QMainWindow>

#include <memory>
#include <optional>

#include "models/model_workspace.h"
#include "ui/data_question_guard.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressDialog;
class QTableView;
class QToolBar;

namespace qora {

namespace ui {
class GridModel;
class QoraHost;
}

// The specify-models window: a grid of hierarchical models of its own copy of the current
// table, their generation, term selection, fitting and statistics.
class TMakeModels : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMakeModels(ui::QoraHost& host, QWidget* parent = nullptr);
  ~TMakeModels() override;

  const ModelWorkspace& workspace() const { return models_; }
  // How many models "Compute model stats" fits at the same time (0: one per core).
  void setFitThreads(unsigned threads) { fitThreads_ = threads; }

  // Handlers, public so that the main window and tests can reach them directly.
  void ActMakeAllExecute();
  void ActMakeNextExecute();
  void ComputeModelStatsExecute();
  void ActWriteModelStatsExecute();
  void ActClearAllModelsExecute();
  void ActClearSelectedModelsExecute();
  void ActExamineModelExecute();
  void ActQORAOptionsExecute();
  // Choosing a model: the tables go to the results and to the window that shows them.
  void ActKWayTestsExecute();
  void ActPartialAssociationsExecute();
  void ActBackwardEliminationExecute();
  void EditBaseModelClick();
  void CBQsquareClick();
  // A press on the grid cell at `row` and the shown column `shownColumn`.
  void ModelGridMouseDown(int row, int shownColumn);
  // Asks about new data when the current table changed since the copy was taken.
  void FormActivate();

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildActions();
  void BuildControls();
  void ResetModels();
  void RefreshGrid();
  std::vector<int> ShownColumns() const;
  void ShowColumns();
  // Columns as wide as their texts, rows as high as theirs; true when a width or height changed.
  bool SetColumnWidths();
  // The text grid cell (r, column of the workspace) shows: a long model or deletion broken
  // into lines between its terms, so that the statistics beside it stay in view.
  QString ShownText(int r, int column) const;
  // The rows as high as the font needs, at least the design's 21 pixels.
  int GridRowHeight() const;
  // The design's size for the table, or what the tool bar, the models and the help lines
  // need at the window's font, on the screen. Growing only, the window keeps what it has and
  // takes what wider columns need.
  void FitToContent(bool growOnly = false);
  // Captions on the tool bar's buttons while they fit the window; only their icons otherwise.
  void FitToolBar();
  // The workspace column shown in grid column `shownColumn`; -1 past the last.
  int ShownColumn(int shownColumn) const;
  void SelectTerms(SelectionKind kind, int r);
  int SelectedTopRow() const;
  int SelectedBottomRow() const;
  QString DataFileName() const;
  void ShowNotConverged();
  void FitStaleRows(const TQoraSettings& settings, const std::vector<int>& rows);
  // Fits models side by side with a progress box that `progress` keeps for a whole command;
  // nothing when the user cancelled.
  std::optional<std::vector<RowStats>> FitModelList(const std::vector<TermSlot>& list, const TQoraSettings& settings,
                                                    QProgressDialog& progress);
  std::unique_ptr<QProgressDialog> SelectionProgress(const QString& label);
  // Writes the lines to the results and shows them in the tables window.
  void ShowSelectionLines(const std::vector<std::string>& lines);

  ui::QoraHost& host_;
  ModelWorkspace models_;

  QAction* actMakeAll_ = nullptr;
  QAction* actMakeNext_ = nullptr;
  QAction* computeModelStats_ = nullptr;
  QAction* actWriteModelStats_ = nullptr;
  QAction* actExamineModel_ = nullptr;
  QAction* actClearSelectedModels_ = nullptr;
  QAction* actClearAllModels_ = nullptr;
  QAction* actQORAOptions_ = nullptr;
  QAction* actClose_ = nullptr;
  QAction* actKWayTests_ = nullptr;
  QAction* actPartialAssociations_ = nullptr;
  QAction* actBackwardElimination_ = nullptr;
  QWidget* selectionView_ = nullptr;  // the tables of the last model choice
  QPlainTextEdit* selectionText_ = nullptr;
  QMenu* popupMenu_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  int toolBarTextWidth_ = 0;  // the tool bar's width with captions on its buttons
  QWidget* panelLeft_ = nullptr;
  QWidget* panelBottom_ = nullptr;

  QLineEdit* editBaseModel_ = nullptr;
  QCheckBox* cbQsquare_ = nullptr;
  QPlainTextEdit* idMemo_ = nullptr;
  QTableView* modelGrid_ = nullptr;
  ui::GridModel* gridModel_ = nullptr;
  unsigned fitThreads_ = 0;
  Qt::MouseButton lastPressButton_ = Qt::NoButton;  // of the grid's latest press
  bool termSelectionPending_ = false;  // a press's term selection is queued or open
  QLabel* legend_ = nullptr;
  std::vector<int> shownColumns_;  // the model grid's columns as now shown

  ui::DataQuestionGuard* dataQuestion_ = nullptr;
};

}  // namespace qora
