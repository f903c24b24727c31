#include "tables/modify_table.h"

#include "tables/factor_rows.h"
#include "tables/pick_item.h"
#include "tables/table_dialog_frame.h"
#include "tables/table_ops.h"
#include "ui/dialogs.h"
#include "ui/qora_host.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>

namespace qora {

namespace {

size_t At(int i) { return static_cast<size_t>(i); }

QStringList ToQt(const std::vector<std::string>& texts) {
  QStringList list;
  for (const std::string& text : texts) list << ui::qs(text);
  return list;
}

QAction* MenuItem(QMenu* menu, const char* name, const char* caption) {
  QAction* action = menu->addAction(QString::fromLatin1(caption));
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

}  // namespace

TModifyTable::TModifyTable(ui::QoraHost& host, QWidget* parent) : QDialog(parent), host_(host) {
  setObjectName(QStringLiteral("ModifyTable"));
  setFont(host_.mainFont());
  const TableDialogFrame frame = BuildTableDialogFrame(
      this, {QStringLiteral("Factor and level names: to change, select (i.e., left click) and edit."),
             QStringLiteral("Factor names: to delete or change order, select and right click for menu."),
             QStringLiteral("Level names: to lump, insert, or delete, select (name or range) & right click for menu.")});
  rows_ = frame.rows;
  connect(frame.ok, &QAction::triggered, this, &TModifyTable::OKExecute);
  connect(frame.abort, &QAction::triggered, this, &TModifyTable::AbortExecute);

  // The counts change only through the operations.
  rows_->factorCount()->setEnabled(false);
  if (auto* heading = rows_->findChild<QLabel*>(QStringLiteral("LevelsHeading"))) heading->setEnabled(false);

  PopupMenuFactor = new QMenu(this);
  PopupMenuFactor->setObjectName(QStringLiteral("PopupMenuFactor"));
  connect(MenuItem(PopupMenuFactor, "DeleteFactor1", "Delete Factor"), &QAction::triggered, this,
          &TModifyTable::DeleteFactor1Click);
  connect(MenuItem(PopupMenuFactor, "MoveFactor1", "Move Factor..."), &QAction::triggered, this,
          &TModifyTable::MoveFactor1Click);

  PopupMenuLevel = new QMenu(this);
  PopupMenuLevel->setObjectName(QStringLiteral("PopupMenuLevel"));
  connect(MenuItem(PopupMenuLevel, "InsertLevelBefore", "Insert Level Before"), &QAction::triggered, this,
          [this] { InsertLevelClick(1); });
  connect(MenuItem(PopupMenuLevel, "InsertLevelAtEnd", "Insert Level at End"), &QAction::triggered, this,
          [this] { InsertLevelClick(2); });
  connect(MenuItem(PopupMenuLevel, "LumpLevels", "Lump Levels"), &QAction::triggered, this,
          &TModifyTable::LumpLevelsClick);
  connect(MenuItem(PopupMenuLevel, "DeleteLevels", "Delete Levels"), &QAction::triggered, this,
          &TModifyTable::DeleteLevelsClick);
  connect(MenuItem(PopupMenuLevel, "MoveLevel", "Move Level..."), &QAction::triggered, this,
          &TModifyTable::MoveLevelClick);
  connect(MenuItem(PopupMenuLevel, "CopyLevelNames", "Copy Level Names..."), &QAction::triggered, this,
          &TModifyTable::CopyLevelNamesClick);

  for (int i = 1; i <= MaxFactors; ++i) {
    const FactorRowWidgets& row = rows_->row(i);
    row.nLevels->setEnabled(false);
    row.factorName->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row.factorName, &QWidget::customContextMenuRequested, this,
            [this, i, box = row.factorName](QPoint pos) { FactorNameContextPopup(i, box->mapToGlobal(pos)); });
    QTableWidget* grid = row.levelNames;
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, i, grid](QPoint pos) { LevelNameGridContextPopup(i, grid->viewport()->mapToGlobal(pos)); });
    new ui::GridDragFilter(ui::DragGrid{grid, i, 0, 0}, drag_, this);
  }

  move(60, 130);
  WorkTable = host_.current().ConTable;
  setWindowTitle(QStringLiteral("QORA4: Modify ") + QFileInfo(host_.tableFileName()).fileName());
  ShowWorkTable();
}

void TModifyTable::ShowWorkTable() {
  const int n = WorkTable.NFactors;
  rows_->factorCount()->setValue(n);
  for (int i = 1; i <= n; ++i) {
    const FactorRowWidgets& row = rows_->row(i);
    // A table read from a file may have more levels than a definition allows.
    row.nLevels->setMaximum(std::max(row.nLevels->maximum(), WorkTable.NLevels[At(i)]));
    row.nLevels->setValue(WorkTable.NLevels[At(i)]);
    row.factorName->setText(ui::qs(WorkTable.FactorNames[At(i)]));
    rows_->setLevelColumns(i, WorkTable.NLevels[At(i)]);
    for (int j = 1; j <= WorkTable.NLevels[At(i)]; ++j) {
      rows_->setCellText(i, j - 1, ui::qs(WorkTable.LevelNames[At(i)][At(j)]));
    }
  }
  rows_->showFactorRows(n);
  rows_->fitWidth(n);
  FitTableDialog(this, rows_, n);
}

void TModifyTable::TakeRowNames(int i) {
  WorkTable.FactorNames[At(i)] = ui::ss(rows_->row(i).factorName->text());
  for (int j = 1; j <= WorkTable.NLevels[At(i)]; ++j) {
    WorkTable.LevelNames[At(i)][At(j)] = ui::ss(rows_->cellText(i, j - 1));
  }
}

void TModifyTable::FactorNameContextPopup(int i, QPoint globalPos) {
  factorMenuTag_ = i;
  for (int k = 1; k <= WorkTable.NFactors; ++k) {
    WorkTable.FactorNames[At(k)] = ui::ss(rows_->row(k).factorName->text());
  }
  PopupMenuFactor->popup(globalPos);
}

void TModifyTable::LevelNameGridContextPopup(int i, QPoint globalPos) {
  levelMenuTag_ = i;
  TakeRowNames(i);
  PopupMenuLevel->popup(globalPos);
}

TModifyTable::LevelRange TModifyTable::SelectedLevels(int f) const {
  const QTableWidget* grid = rows_->row(f).levelNames;
  const auto ranges = grid->selectedRanges();
  int left = std::max(grid->currentColumn(), 0);
  int right = left;
  if (!ranges.isEmpty()) {
    left = ranges.constFirst().leftColumn();
    right = ranges.constFirst().rightColumn();
    for (const auto& range : ranges) {
      left = std::min(left, range.leftColumn());
      right = std::max(right, range.rightColumn());
    }
  }
  const int levels = WorkTable.NLevels[At(f)];
  return {std::min(left + 1, levels), std::min(right + 1, levels)};
}

int TModifyTable::PickOneOf(const MoveChoice& choice) {
  PickIndex = 0;
  TPickItem pick(this);
  pick.setWindowTitle(ui::qs(choice.caption));
  pick.setHeading(ui::qs(choice.heading));
  pick.setEntries(ToQt(choice.entries));
  pick.setMultiSelect(false);
  pick.setTag(TPickItem::PickOne);
  pick.PickIndex = &PickIndex;
  pick.move(503, 259);
  pick.exec();
  return PickIndex;
}

void TModifyTable::Finish(const TableOpResult& result) {
  if (!result.done) {
    if (!result.refusal.empty()) ui::showInfo(this, ui::qs(result.refusal));
    return;
  }
  host_.addResultsLine(ui::qs(result.resultsLine));
  ShowWorkTable();
}

void TModifyTable::DeleteFactor1Click() { Finish(DeleteFactor(WorkTable, factorMenuTag_)); }

void TModifyTable::MoveFactor1Click() {
  const int k = factorMenuTag_;
  const MoveChoice choice = FactorMoveChoice(WorkTable, k);
  const int chosen = PickOneOf(choice);
  if (chosen < 1 || chosen > static_cast<int>(choice.targets.size())) return;
  Finish(MoveFactor(WorkTable, k, choice.targets[At(chosen - 1)]));
}

void TModifyTable::InsertLevelClick(int itemTag) {
  const int f = levelMenuTag_;
  const LevelRange range = SelectedLevels(f);
  Finish(InsertLevels(WorkTable, f, range.first, range.last, itemTag == 1 ? InsertPlace::Before : InsertPlace::AtEnd));
}

void TModifyTable::LumpLevelsClick() {
  const int f = levelMenuTag_;
  const LevelRange range = SelectedLevels(f);
  Finish(LumpLevels(WorkTable, f, range.first, range.last));
}

void TModifyTable::DeleteLevelsClick() {
  const int f = levelMenuTag_;
  const LevelRange range = SelectedLevels(f);
  // ConfirmLevelDelete
  if (const std::string refusal = LevelDeleteRefusal(WorkTable, f, range.first, range.last); !refusal.empty()) {
    ui::showInfo(this, ui::qs(refusal));
    return;
  }
  if (ui::confirm(this, QStringLiteral("Data will be lost. OK to proceed?"), ui::Buttons::OkCancel) != ui::Answer::Ok) {
    return;
  }
  Finish(DeleteLevels(WorkTable, f, range.first, range.last));
}

void TModifyTable::MoveLevelClick() {
  const int f = levelMenuTag_;
  const LevelRange range = SelectedLevels(f);
  if (const std::string refusal = LevelMoveRefusal(WorkTable, f, range.first, range.last); !refusal.empty()) {
    ui::showInfo(this, ui::qs(refusal));
    return;
  }
  const MoveChoice choice = LevelMoveChoice(WorkTable, f, range.first, range.last);
  const int chosen = PickOneOf(choice);
  if (chosen < 1 || chosen > static_cast<int>(choice.targets.size())) return;
  Finish(MoveLevels(WorkTable, f, range.first, range.last, choice.targets[At(chosen - 1)]));
}

void TModifyTable::CopyLevelNamesClick() {
  const int f = levelMenuTag_;
  const LevelRange range = SelectedLevels(f);
  const MoveChoice choice = CopyLevelNamesChoice(WorkTable, f, range.first, range.last);
  PickFlags.fill(false);
  {
    TPickItem pick(this);
    pick.setWindowTitle(ui::qs(choice.caption));
    pick.setHeading(ui::qs(choice.heading));
    pick.setEntries(ToQt(choice.entries));
    pick.setMultiSelect(true);
    pick.setTag(TPickItem::PickSeveral);
    pick.PickFlags = &PickFlags;
    pick.move(503, 259);
    pick.exec();
  }
  std::vector<int> targets;
  for (size_t e = 0; e < choice.targets.size() && e + 1 < PickFlags.size(); ++e) {
    if (PickFlags[e + 1]) targets.push_back(choice.targets[e]);
  }
  const CopyNamesResult result = CopyLevelNames(WorkTable, f, range.first, range.last, targets);
  for (const CopiedLevelName& copied : result.copied) {
    rows_->setCellText(copied.factor, copied.level - 1,
                       ui::qs(WorkTable.LevelNames[At(copied.factor)][At(copied.level)]));
  }
  rows_->fitWidth(WorkTable.NFactors);
  if (!result.resultsLine.empty()) host_.addResultsLine(ui::qs(result.resultsLine));
}

bool TModifyTable::BuildWorkTable() {
  const BuildOutcome outcome = TakeAndValidateNames(WorkTable, rows_->typedRows(), host_.resultsSink());
  if (outcome == BuildOutcome::TooManyCells) ui::showError(this, ui::qs(TableTooLargeMessage()));
  return outcome == BuildOutcome::Built;
}

void TModifyTable::OKExecute() {
  CloseOK = BuildWorkTable();
  if (!CloseOK) return;
  TCurrentTable& current = host_.current();
  CopyConTable(WorkTable, current.ConTable);
  current.MarkChanged();
  host_.showConTable();
  accept();
}

void TModifyTable::AbortExecute() {
  CloseOK = true;
  reject();
}

void TModifyTable::reject() {
  if (!CloseOK &&
      ui::confirm(this, QStringLiteral("Close OK (ignore any changes?"), ui::Buttons::YesNo) != ui::Answer::Yes) {
    return;
  }
  QDialog::reject();
}

}  // namespace qora
