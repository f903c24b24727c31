#include "mainwindow/table_history.h"

#include <QUndoStack>

#include <algorithm>
#include <utility>

namespace qora {

namespace {

// The step is recorded after the change was made, so the first redo, which the stack runs
// when the step is pushed, leaves the table alone.
class CountsStep : public QUndoCommand {
 public:
  CountsStep(TCurrentTable& current, std::vector<CountChange> changes)
      : current_(current), changes_(std::move(changes)) {}
  void undo() override {
    for (const CountChange& c : changes_) current_.ConTable.OBS[static_cast<std::size_t>(c.cell)] = c.before;
  }
  void redo() override {
    if (std::exchange(pushed_, false)) return;
    for (const CountChange& c : changes_) current_.ConTable.OBS[static_cast<std::size_t>(c.cell)] = c.after;
  }

 private:
  TCurrentTable& current_;
  std::vector<CountChange> changes_;
  bool pushed_ = true;
};

class TableStep : public QUndoCommand {
 public:
  TableStep(TCurrentTable& current, QString& fileName, TConTableRec other, QString otherName)
      : current_(current), fileName_(fileName), other_(std::move(other)), otherName_(std::move(otherName)) {}
  void undo() override { swapSides(); }
  void redo() override {
    if (std::exchange(pushed_, false)) return;
    swapSides();
  }

 private:
  void swapSides() {
    std::swap(current_.ConTable, other_);
    std::swap(fileName_, otherName_);
  }

  TCurrentTable& current_;
  QString& fileName_;
  // The table, and its file name, on the other side of this step.
  TConTableRec other_;
  QString otherName_;
  bool pushed_ = true;
};

}  // namespace

TableHistory::TableHistory(TCurrentTable& current, QString& fileName, std::function<void(bool)> redraw,
                           QObject* parent)
    : QObject(parent), current_(current), fileName_(fileName), redraw_(std::move(redraw)), stack_(new QUndoStack(this)) {
  connect(stack_, &QUndoStack::indexChanged, this, &TableHistory::changed);
  connect(stack_, &QUndoStack::cleanChanged, this, &TableHistory::changed);
}

void TableHistory::recordCounts(std::vector<CountChange> changes) {
  std::erase_if(changes, [](const CountChange& c) { return c.before == c.after; });
  if (changes.empty()) return;
  stack_->push(new CountsStep(current_, std::move(changes)));
}

void TableHistory::recordTable(TConTableRec before, QString fileNameBefore) {
  stack_->push(new TableStep(current_, fileName_, std::move(before), std::move(fileNameBefore)));
}

void TableHistory::markSaved() { stack_->setClean(); }

void TableHistory::restart(bool saved) {
  stack_->clear();
  if (!saved) stack_->resetClean();
}

bool TableHistory::canUndo() const { return stack_->canUndo(); }
bool TableHistory::canRedo() const { return stack_->canRedo(); }

void TableHistory::undo() {
  if (!stack_->canUndo()) return;
  const bool newTable = dynamic_cast<const TableStep*>(stack_->command(stack_->index() - 1)) != nullptr;
  stack_->undo();
  afterStep(newTable);
}

void TableHistory::redo() {
  if (!stack_->canRedo()) return;
  const bool newTable = dynamic_cast<const TableStep*>(stack_->command(stack_->index())) != nullptr;
  stack_->redo();
  afterStep(newTable);
}

void TableHistory::afterStep(bool newTable) {
  current_.DataModified = !stack_->isClean();
  current_.TwoWayDataChanged = true;
  current_.ModelsDataChanged = true;
  redraw_(newTable);
}

}  // namespace qora
