#pragma once

#include <QDialog>

#include <array>
#include <optional>
#include <vector>

#include "core/contable.h"
#include "ui/grid_with_totals.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableView;

namespace qora {

class ModelWorkspace;
class MosaicPages;
namespace ui {
class GridModel;
class QoraHost;
}

// The examine-model window: one fitted model shown cell by cell, one two-way slice at a time,
// in the table's own factor order; any statistic can be written for the whole table.
class TExamineModel : public QDialog {
  Q_OBJECT

 public:
  // The workspace's ModelExpected must hold the fit of the model examined.
  TExamineModel(ui::QoraHost& host, const ModelWorkspace& models, QWidget* parent = nullptr);
  ~TExamineModel() override;

  void ShowSlice();
  void JumpFirstClick();
  void JumpPriorClick();
  void JumpNextClick();
  void JumpLastClick();
  void ButtonOKClick();

  // The model's df, named in the mosaic's title when the model grid has computed it.
  void SetModelDf(int df);

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ArrangeTop(bool stacked);
  ui::GridWithTotals Grids() const;
  ui::GridCells MeasureCells() const;
  void SizeWindowAndGrids();
  void RefitCells();
  void ShowMosaic();
  integer7 SliceLevels() const;
  void SetSliceLevels(const integer7& levels);
  int ChosenStat() const;
  // The texts of the grids for the slice on show; row 0 and column 0 hold the titles.
  QString TableCellText(int r, int c) const;
  QString TotalText(const std::vector<int64_t>& totals, int i) const;

  ui::QoraHost& host_;
  const TConTableRec& table_;
  std::vector<double> ExamineExpected;
  double modelG2_ = 0;
  std::optional<int> modelDf_;
  MosaicPages* mosaicPages_ = nullptr;
  QSize windowSize_;
  ui::GridCells cells_;
  QSize gridRoom_;
  QGridLayout* top_ = nullptr;
  QGroupBox* writeBox_ = nullptr;
  QGridLayout* displayLayout_ = nullptr;
  QGridLayout* writeLayout_ = nullptr;

  std::array<QLabel*, 8> FactorLabels{};
  std::array<QComboBox*, 8> LevelNameBoxes{};  // ComboBox3 .. ComboBox7 at 3 .. 7
  std::array<QCheckBox*, 4> StatCheck{};
  QButtonGroup* displaySelected_ = nullptr;
  QPushButton* buttonOK_ = nullptr;
  QTableView* tableGrid_ = nullptr;
  QTableView* colTotalsGrid_ = nullptr;
  QTableView* rowTotalsGrid_ = nullptr;
  ui::GridModel* tableModel_ = nullptr;
  ui::GridModel* colTotalsModel_ = nullptr;
  ui::GridModel* rowTotalsModel_ = nullptr;
  // The slice on show: its levels and its totals (index 0 unused).
  integer7 sliceLevels_{};
  std::vector<int64_t> rowTotals_;
  std::vector<int64_t> colTotals_;
  QLabel* tableTotalPanel_ = nullptr;
};

}  // namespace qora
