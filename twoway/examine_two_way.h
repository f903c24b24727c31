#pragma once
// The modeless window that examines the table as pooled two-way tables: roles and levels on
// the left, the two-way table with its totals and statistics on the right, the checked
// statistics written to the results. It deletes itself when closed; hold it by QPointer.

#include <QTableView>
#include <QWidget>

#include <array>

#include "core/contable.h"
#include "twoway/more_stats.h"
#include "twoway/pooled_table.h"
#include "twoway/twoway_stats.h"
#include "ui/data_question_guard.h"
#include "ui/grid_with_totals.h"
#include "ui/qora_host.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace qora {

class MosaicPages;
namespace ui {
class GridModel;
}

// The table grid: reports every mouse press once the grid has moved its current cell.
class TTwoWayGrid : public QTableView {
  Q_OBJECT

 public:
  using QTableView::QTableView;

 signals:
  void mousePressed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class TExamineTwoWay : public QWidget {
  Q_OBJECT

 public:
  explicit TExamineTwoWay(ui::QoraHost& host, QWidget* parent = nullptr);
  ~TExamineTwoWay() override;

  // The window's own copy of the table and the two-way table on show.
  const TConTableRec& twoWayTable() const { return TwoWayTable; }
  const TPooledTable& pooledTable() const { return pooled_; }
  bool allowGridClick() const { return AllowGridClick; }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  QWidget* BuildLeftPanel();
  QWidget* BuildRightPanel();

  void TakeCopyOfTable();
  void SetUpFactors();
  void SetBrowseControls(bool browse);
  void SetZeroModeControls(bool on);
  TRoles RolesOnShow() const;
  void SetRoles(const TRoles& roles);
  integer7 ChosenLevels() const;
  QString DataFileName() const;

  void FormActivate();
  void ChangeRCPLClick(int id);
  void ComboBoxSelect();
  void Jump(LevelStep step);
  void ButtonOKClick();

  void ShowTwoWayTable();
  void BuildGridModels();
  // The texts of the grids, read from the two-way table on show.
  QString TableCellText(int r, int c) const;
  QString TableCellToolTip(int r, int c) const;
  // The fit whose expected counts and residuals the grid shows: quasi-symmetry when chosen.
  const TPooledTable& ShownFit() const;
  bool MarksShown() const;
  QString RowTotalText(int r) const;
  QString ColTotalText(int c) const;
  void SizeLeftPanel();
  void SizeWindowAndGrids();
  void FitWindowAndGrids();
  ui::GridWithTotals Grids() const;
  ui::GridCells MeasureCells() const;
  void RefitCells();
  void ShowSelectedStat();
  void ShowMosaic();
  void WriteCheckedStats();

  void TableGridMouseDown();
  void ActAllowCellClickExecute();
  void ActResotreDataExecute();

  ui::QoraHost& host_;
  TConTableRec TwoWayTable;
  TPooledTable pooled_;
  TTwoWayStats stats_;
  TMoreTwoWayStats more_;
  TPooledTable quasiSymmetryShown_;
  // The roles the table on show was built with; they differ from the role selectors only
  // while the roles are being changed.
  TRoles acceptedRoles_{};
  bool browsing_ = true;
  bool FilenameToResults = false;
  bool AllowGridClick = false;
  ui::DataQuestionGuard* dataQuestion_ = nullptr;

  std::array<QComboBox*, MaxFactors + 1> LevelNameBoxes{};
  std::array<QGroupBox*, MaxFactors + 1> RadioGroup{};
  std::array<QButtonGroup*, MaxFactors + 1> roleButtons_{};
  std::array<QCheckBox*, 9> StatCheck{};
  std::array<QLabel*, 3> LabelX2G2{};

  QSize windowSize_;
  ui::GridCells cells_;
  QSize gridRoom_;
  QScrollArea* leftScroll_ = nullptr;
  QWidget* leftPanel_ = nullptr;
  QWidget* rightPanel_ = nullptr;
  QGroupBox* ChangeRCPL = nullptr;
  QButtonGroup* changeButtons_ = nullptr;
  QButtonGroup* displayButtons_ = nullptr;
  QPushButton* ButtonOK = nullptr;
  QLabel* LabelFactor1 = nullptr;
  QLabel* LabelFactor2 = nullptr;
  QWidget* gridPage_ = nullptr;
  MosaicPages* mosaicPages_ = nullptr;
  TTwoWayGrid* TableGrid = nullptr;
  QTableView* RowTotalsGrid = nullptr;
  QTableView* ColTotalsGrid = nullptr;
  ui::GridModel* tableModel_ = nullptr;
  ui::GridModel* rowTotalsModel_ = nullptr;
  ui::GridModel* colTotalsModel_ = nullptr;
  QLabel* TableTotalPanel = nullptr;
  std::array<QPushButton*, 4> jumpButtons_{};
  QLabel* LabelFisher = nullptr;  // Fisher's exact test, with the option only
  QPlainTextEdit* MoreStatsText = nullptr;  // the two-way statistics options' lines
  QCheckBox* CBQuasiSymmetry = nullptr;     // the grid shows the quasi-symmetry fit
  QLabel* LabelOddsRatio = nullptr;
  QLabel* LabelYulesQ = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* ActAllowCellClick = nullptr;
  QAction* ActResotreData = nullptr;
};

}  // namespace qora
