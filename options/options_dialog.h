#pragma once

#include <QDialog>

#include "core/settings.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace qora {

// The options dialog: edits the settings, which take effect (with the process-wide
// decimal separator) only on OK.
class TQORAOptions : public QDialog {
  Q_OBJECT

 public:
  TQORAOptions(TQoraSettings& settings, QWidget* parent = nullptr);

  void DecSepBoxSelect(int index);
  void ButtonOKClick();
  void ButtonCancelClick();

 private:
  void FormCreate();
  void fillConvergeBox(QChar separator);

  TQoraSettings& settings_;
  QComboBox* convergeBox_ = nullptr;
  QComboBox* maxIterationsBox_ = nullptr;
  QSpinBox* digitsG2_ = nullptr;
  QSpinBox* digitsRaw_ = nullptr;
  QSpinBox* digitsAdj_ = nullptr;
  QComboBox* decSepBox_ = nullptr;
  QCheckBox* writeLog_ = nullptr;
  QCheckBox* exactDf_ = nullptr;
  QCheckBox* infoCriteria_ = nullptr;
  QCheckBox* fisherExact_ = nullptr;
  QCheckBox* associationMeasures_ = nullptr;
  QCheckBox* residualPValues_ = nullptr;
  QCheckBox* stratifiedTests_ = nullptr;
  QCheckBox* squareTableTests_ = nullptr;
  QCheckBox* exactPValues_ = nullptr;
};

}  // namespace qora
