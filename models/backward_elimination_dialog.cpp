#include "models/backward_elimination_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qora {

TBackwardElimination::TBackwardElimination(const QString& saturatedModel, const QString& selectedModel, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("BackwardElimination"));
  setWindowTitle(QStringLiteral("Backward elimination"));
  if (parent != nullptr) setFont(parent->font());

  startModel_ = new QComboBox(this);
  startModel_->setObjectName(QStringLiteral("StartModel"));
  startModel_->addItem(QStringLiteral("Saturated model ") + saturatedModel);
  if (!selectedModel.isEmpty()) startModel_->addItem(selectedModel);
  auto* start = new QFormLayout;
  start->addRow(QStringLiteral("&Start from:"), startModel_);

  auto* criterionBox = new QGroupBox(QStringLiteral("Remove effects"), this);
  criterionBox->setObjectName(QStringLiteral("Criterion"));
  criterion_ = new QButtonGroup(this);
  const struct {
    const char* name;
    const char* caption;
    EliminationRule rule;
  } rules[] = {{"CriterionP", "while the largest ~&p of ^G\u00B2 is above", EliminationRule::PValue},
               {"CriterionAIC", "while &AIC gets smaller", EliminationRule::AIC},
               {"CriterionBIC", "while &BIC gets smaller", EliminationRule::BIC}};
  auto* grid = new QGridLayout(criterionBox);
  for (const auto& rule : rules) {
    auto* button = new QRadioButton(QString::fromUtf8(rule.caption), criterionBox);
    button->setObjectName(QString::fromLatin1(rule.name));
    const int id = static_cast<int>(rule.rule);
    criterion_->addButton(button, id);
    grid->addWidget(button, id, 0);
  }
  probability_ = new QDoubleSpinBox(criterionBox);
  probability_->setObjectName(QStringLiteral("Probability"));
  probability_->setDecimals(3);
  probability_->setRange(0.001, 0.999);
  probability_->setSingleStep(0.01);
  probability_->setValue(0.05);
  grid->addWidget(probability_, 0, 1);
  criterion_->button(static_cast<int>(EliminationRule::PValue))->setChecked(true);
  connect(criterion_, &QButtonGroup::idToggled, this, [this](int, bool) {
    probability_->setEnabled(criterion_->checkedId() == static_cast<int>(EliminationRule::PValue));
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ButtonOK"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ButtonCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(start);
  layout->addWidget(criterionBox);
  layout->addWidget(buttons);
}

bool TBackwardElimination::StartFromSelected() const { return startModel_->currentIndex() == 1; }

EliminationCriterion TBackwardElimination::Criterion() const {
  EliminationCriterion criterion;
  criterion.Rule = static_cast<EliminationRule>(criterion_->checkedId());
  criterion.Probability = probability_->value();
  return criterion;
}

}  // namespace qora
