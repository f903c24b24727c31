#include "tables/define_table.h"

#include "tables/factor_rows.h"
#include "tables/table_dialog_frame.h"
#include "tables/table_ops.h"
#include "ui/dialogs.h"
#include "ui/qora_host.h"

#include <QAction>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>

namespace qora {

namespace {
QString DefaultLevelName(int row, int level) {
  return ui::qs(DefaultFactorNames[static_cast<size_t>(row - 1)]) + QString::number(level);
}
}  // namespace

TDefineTable::TDefineTable(ui::QoraHost& host, QWidget* parent) : QDialog(parent), host_(host) {
  setObjectName(QStringLiteral("DefineTable"));
  setWindowTitle(QStringLiteral("Define New Table"));
  setFont(host_.mainFont());
  const TableDialogFrame frame = BuildTableDialogFrame(this, {});
  rows_ = frame.rows;
  connect(frame.ok, &QAction::triggered, this, &TDefineTable::OKExecute);
  connect(frame.abort, &QAction::triggered, this, &TDefineTable::AbortExecute);

  for (int i = 1; i <= MaxFactors; ++i) {
    const FactorRowWidgets& row = rows_->row(i);
    NLevels[static_cast<size_t>(i)] = 2;
    row.factorName->setText(ui::qs(DefaultFactorNames[static_cast<size_t>(i - 1)]));
    rows_->setCellText(i, 0, DefaultLevelName(i, 1));
    rows_->setCellText(i, 1, DefaultLevelName(i, 2));
    connect(row.nLevels, &QSpinBox::valueChanged, this, [this, i](int position) { NLevels1Click(i, position); });
  }
  rows_->factorCount()->setValue(NFactors);
  connect(rows_->factorCount(), &QSpinBox::valueChanged, this, &TDefineTable::NFactors1Click);
  rows_->showFactorRows(NFactors);
  move(60, 130);
  FitTableDialog(this, rows_, NFactors);
}

void TDefineTable::NFactors1Click(int position) {
  NFactors = position;
  rows_->showFactorRows(NFactors);
  fitWidth();
  FitTableDialog(this, rows_, NFactors);
}

void TDefineTable::NLevels1Click(int i, int position) {
  const int before = NLevels[static_cast<size_t>(i)];
  NLevels[static_cast<size_t>(i)] = position;
  QStringList& dropped = droppedNames_[static_cast<size_t>(i)];
  for (int col = position; col < before; ++col) {
    while (dropped.size() <= col) dropped.append(QString());
    dropped[col] = rows_->cellText(i, col);
  }
  rows_->setLevelColumns(i, position);
  fitWidth();
  // Every new level (PageUp adds ten) comes back with the name it had, or gets its default.
  for (int col = before; col < position; ++col) {
    const QString kept = dropped.value(col);
    rows_->setCellText(i, col, kept.isEmpty() ? DefaultLevelName(i, col + 1) : kept);
  }
}

void TDefineTable::fitWidth() { rows_->fitWidth(NFactors); }

bool TDefineTable::BuildNewTable() {
  const BuildOutcome outcome = qora::BuildNewTable(NFactors, NLevels, rows_->typedRows(), host_.resultsSink(), newTable_);
  switch (outcome) {
    case BuildOutcome::Built:
      return true;
    case BuildOutcome::NamesRefused:
      ui::showError(this, QStringLiteral("Errors found (see results); please fix."));
      return false;
    case BuildOutcome::TooManyCells:
      ui::showError(this, ui::qs(TableTooLargeMessage()));
      return false;
  }
  return false;
}

void TDefineTable::OKExecute() {
  CloseOK = BuildNewTable();
  if (!CloseOK) return;
  CloseOK = host_.saveModifiedDataOK();
  if (!CloseOK) return;
  TCurrentTable& current = host_.current();
  current.ConTable = newTable_;  // built with all counts 0
  current.MarkChanged();
  host_.setTableFileName({});
  host_.showConTable();
  accept();
}

void TDefineTable::AbortExecute() {
  CloseOK = true;
  reject();
}

void TDefineTable::reject() {
  if (!CloseOK &&
      ui::confirm(this, QStringLiteral("Close OK (ignore any changes)?"), ui::Buttons::YesNo) != ui::Answer::Yes) {
    return;
  }
  QDialog::reject();
}

}  // namespace qora
