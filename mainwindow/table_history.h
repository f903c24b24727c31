#pragma once
// Undo and redo of the changes made to the current table in the main window: counts typed,
// pasted, cut or deleted, and tables defined or modified. A step of counts keeps each cell's
// number with its count before and after; a step of a whole table keeps the table it replaced
// and swaps it in and out. Cell numbers stay valid because a table that comes from anywhere
// else (a file, an import) starts a new history.
//
// The history keeps the modified flag true to the saved file: a step that returns to the
// state last saved or opened clears it. Every step sets both analysis flags, so the analysis
// windows offer the data again.

#include "core/contable.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QUndoStack;

namespace qora {

struct CountChange {
  int32_t cell = 0;
  int32_t before = 0;
  int32_t after = 0;
};

class TableHistory : public QObject {
  Q_OBJECT

 public:
  // `redraw` shows the current table after a step; `newTable` when the whole table changed.
  // `fileName` is the table's file name, which goes back and forth with a whole table.
  TableHistory(TCurrentTable& current, QString& fileName, std::function<void(bool newTable)> redraw,
               QObject* parent);

  // Records changes already made to the table; counts that did not change are left out, and
  // nothing is recorded when none did.
  void recordCounts(std::vector<CountChange> changes);
  // Records that the current table replaced `before`, which had the file name `fileNameBefore`.
  void recordTable(TConTableRec before, QString fileNameBefore);
  // The table as it is now matches its file.
  void markSaved();
  // A table from elsewhere: nothing before it can be undone; `saved` when it matches a file.
  void restart(bool saved);

  bool canUndo() const;
  bool canRedo() const;
  void undo();
  void redo();

 signals:
  void changed();

 private:
  void afterStep(bool newTable);

  TCurrentTable& current_;
  QString& fileName_;
  std::function<void(bool)> redraw_;
  QUndoStack* stack_;
};

}  // namespace qora
