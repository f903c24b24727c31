#include "options/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/stat_text.h"
#include "ui/up_down_size.h"

namespace qora {

namespace {

QComboBox* MakeList(const QString& name, const QStringList& entries) {
  auto* box = new QComboBox;
  box->setObjectName(name);
  box->setEditable(false);
  box->addItems(entries);
  return box;
}

// A digit count of 0 to 5: the up-down with its edit box, which keeps both names.
QSpinBox* MakeDigits(const QString& upDownName, const QString& editName) {
  auto* upDown = new QSpinBox;
  upDown->setObjectName(upDownName);
  upDown->setRange(0, 5);
  upDown->findChild<QLineEdit*>()->setObjectName(editName);
  return upDown;
}

QCheckBox* MakeCheck(const QString& name, const QString& caption) {
  auto* box = new QCheckBox(caption);
  box->setObjectName(name);
  return box;
}

QPushButton* MakeButton(const QString& name, const QString& caption) {
  auto* button = new QPushButton(caption);
  button->setObjectName(name);
  return button;
}

}  // namespace

TQORAOptions::TQORAOptions(TQoraSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("QORAOptions"));
  setWindowTitle(QStringLiteral("QORA options"));

  convergeBox_ = MakeList(QStringLiteral("ConvergeBox"), {});
  convergeBox_->setMaxVisibleItems(3);
  maxIterationsBox_ = MakeList(QStringLiteral("MaxIterationsBox"),
                               {QStringLiteral("10"), QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("100")});
  digitsG2_ = MakeDigits(QStringLiteral("UpDownDigitsG2"), QStringLiteral("EditDigitsG2"));
  digitsRaw_ = MakeDigits(QStringLiteral("UpDownDigitsRaw"), QStringLiteral("EditDigitsRaw"));
  digitsAdj_ = MakeDigits(QStringLiteral("UpDownDigitsAdj"), QStringLiteral("EditDigitsAdj"));
  decSepBox_ = MakeList(QStringLiteral("DecSepBox"),
                        {QStringLiteral("host"), QStringLiteral(".period"), QStringLiteral(",comma")});
  writeLog_ = MakeCheck(QStringLiteral("CBWriteLog"), QStringLiteral("Write log file?"));
  exactDf_ = MakeCheck(QStringLiteral("CBExactDf"), QStringLiteral("Exact df (rank)"));
  infoCriteria_ = MakeCheck(QStringLiteral("CBInfoCriteria"), QStringLiteral("AIC and BIC"));
  fisherExact_ = MakeCheck(QStringLiteral("CBFisherExact"), QStringLiteral("Fisher's exact test"));
  auto* more = new QGroupBox(QStringLiteral("More statistics"));
  more->setObjectName(QStringLiteral("MoreStatisticsGroup"));
  auto* moreLayout = new QVBoxLayout(more);
  for (QCheckBox* box : {exactDf_, infoCriteria_, fisherExact_}) moreLayout->addWidget(box);
  associationMeasures_ = MakeCheck(QStringLiteral("CBAssociationMeasures"), QStringLiteral("Association measures"));
  residualPValues_ = MakeCheck(QStringLiteral("CBResidualPValues"), QStringLiteral("Residual p-values"));
  stratifiedTests_ = MakeCheck(QStringLiteral("CBStratifiedTests"), QStringLiteral("Stratified tests"));
  squareTableTests_ = MakeCheck(QStringLiteral("CBSquareTableTests"), QStringLiteral("Square-table tests"));
  exactPValues_ = MakeCheck(QStringLiteral("CBExactPValues"), QStringLiteral("Exact p-values"));
  auto* twoWay = new QGroupBox(QStringLiteral("Two-way statistics"));
  twoWay->setObjectName(QStringLiteral("TwoWayStatisticsGroup"));
  auto* twoWayLayout = new QVBoxLayout(twoWay);
  for (QCheckBox* box : {associationMeasures_, residualPValues_, stratifiedTests_, squareTableTests_, exactPValues_}) {
    twoWayLayout->addWidget(box);
  }
  QPushButton* ok = MakeButton(QStringLiteral("ButtonOK"), QStringLiteral("OK"));
  QPushButton* cancel = MakeButton(QStringLiteral("ButtonCancel"), QStringLiteral("Cancel"));
  ok->setDefault(true);

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Converge"), convergeBox_);
  fields->addRow(QStringLiteral("Max # iterations"), maxIterationsBox_);
  fields->addRow(QStringLiteral("Digits after decimal for X², G², Q²"), digitsG2_);
  fields->addRow(QStringLiteral("Digits for exp freqs, raw residuals"), digitsRaw_);
  fields->addRow(QStringLiteral("Digits for adj residuals, p-values"), digitsAdj_);
  fields->addRow(QStringLiteral("decimal separator character"), decSepBox_);
  fields->addRow(writeLog_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  // Side by side, so that the dialog stays lower than a small screen at a large font.
  auto* groups = new QHBoxLayout;
  groups->addWidget(more, 0, Qt::AlignTop);
  groups->addWidget(twoWay, 0, Qt::AlignTop);
  layout->addLayout(groups);
  layout->addStretch();
  layout->addLayout(buttons);

  connect(decSepBox_, &QComboBox::activated, this, &TQORAOptions::DecSepBoxSelect);
  connect(ok, &QPushButton::clicked, this, &TQORAOptions::ButtonOKClick);
  connect(cancel, &QPushButton::clicked, this, &TQORAOptions::ButtonCancelClick);

  FormCreate();
  // A spin box's own hint can leave its digit field lower than the field's text needs.
  for (QSpinBox* digits : {digitsG2_, digitsRaw_, digitsAdj_}) {
    const int height = ui::UpDownSize(digits, digits->sizeHint()).height();
    if (height > digits->sizeHint().height()) digits->setMinimumHeight(height);
  }
  setFixedSize(sizeHint().expandedTo(QSize(274, 293)));
}

void TQORAOptions::FormCreate() {
  if (parentWidget() != nullptr) setFont(parentWidget()->window()->font());
  // The convergence entries read with a period at opening, whatever separator is in force.
  fillConvergeBox(QLatin1Char('.'));
  TQoraSettings shown = settings_;
  shown.ApplyIndices();
  convergeBox_->setCurrentIndex(shown.ConvergeIndex);
  maxIterationsBox_->setCurrentIndex(shown.MaxIterIndex);
  decSepBox_->setCurrentIndex(std::clamp(shown.DecSepIndex, 0, 2));
  digitsG2_->setValue(shown.DigitsG2);
  digitsRaw_->setValue(shown.DigitsRaw);
  digitsAdj_->setValue(shown.DigitsAdj);
  writeLog_->setChecked(shown.WriteLog);
  exactDf_->setChecked(shown.ExactDf);
  infoCriteria_->setChecked(shown.InfoCriteria);
  fisherExact_->setChecked(shown.FisherExact);
  associationMeasures_->setChecked(shown.AssociationMeasures);
  residualPValues_->setChecked(shown.ResidualPValues);
  stratifiedTests_->setChecked(shown.StratifiedTests);
  squareTableTests_->setChecked(shown.SquareTableTests);
  exactPValues_->setChecked(shown.ExactPValues);
}

void TQORAOptions::fillConvergeBox(QChar separator) {
  convergeBox_->clear();
  for (const char* digits : {"01", "05", "10"}) convergeBox_->addItem(separator + QLatin1String(digits));
  convergeBox_->setCurrentIndex(0);
}

void TQORAOptions::DecSepBoxSelect(int index) {
  TQoraSettings chosen = settings_;
  chosen.DecSepIndex = index;
  fillConvergeBox(QLatin1Char(chosen.ActiveDecSep()));
}

void TQORAOptions::ButtonOKClick() {
  TQoraSettings edited = settings_;
  edited.ConvergeIndex = convergeBox_->currentIndex();
  edited.MaxIterIndex = maxIterationsBox_->currentIndex();
  edited.DigitsG2 = digitsG2_->value();
  edited.DigitsRaw = digitsRaw_->value();
  edited.DigitsAdj = digitsAdj_->value();
  edited.DecSepIndex = decSepBox_->currentIndex();
  edited.WriteLog = writeLog_->isChecked();
  edited.ExactDf = exactDf_->isChecked();
  edited.InfoCriteria = infoCriteria_->isChecked();
  edited.FisherExact = fisherExact_->isChecked();
  edited.AssociationMeasures = associationMeasures_->isChecked();
  edited.ResidualPValues = residualPValues_->isChecked();
  edited.StratifiedTests = stratifiedTests_->isChecked();
  edited.SquareTableTests = squareTableTests_->isChecked();
  edited.ExactPValues = exactPValues_->isChecked();
  edited.ApplyIndices();
  settings_ = edited;
  SetDecimalSeparator(settings_.ActiveDecSep());
  accept();
}

void TQORAOptions::ButtonCancelClick() { reject(); }

}  // namespace qora
