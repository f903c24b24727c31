#pragma once

#include <QDialog>

#include "models/model_selection.h"

class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;

namespace qora {

// Asks where backward elimination starts (the saturated model, or the model of the selected
// row when there is one) and by which criterion it removes effects.
class TBackwardElimination : public QDialog {
  Q_OBJECT

 public:
  // selectedModel: the selected row's model as the user reads it; empty when there is none.
  TBackwardElimination(const QString& saturatedModel, const QString& selectedModel, QWidget* parent = nullptr);

  bool StartFromSelected() const;
  EliminationCriterion Criterion() const;

 private:
  QComboBox* startModel_ = nullptr;
  QButtonGroup* criterion_ = nullptr;
  QDoubleSpinBox* probability_ = nullptr;
};

}  // namespace qora
