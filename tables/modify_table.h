#pragma once

#include <QDialog>

#include "core/contable.h"
#include "ui/grid_selection.h"

#include <array>
#include <string>
#include <vector>

class QMenu;

namespace qora {
namespace ui {
class QoraHost;
}
class FactorRowsPanel;
struct MoveChoice;
struct TableOpResult;

// Restructures the current table on a working copy, keeping its counts; OK makes the working
// copy the current table, Abort throws it away. Every operation writes its results line at
// once, and the line stays even when the dialog is aborted.
class TModifyTable : public QDialog {
  Q_OBJECT

 public:
  explicit TModifyTable(ui::QoraHost& host, QWidget* parent = nullptr);

  void reject() override;  // the close button and Esc come here too

  const TConTableRec& workTable() const { return WorkTable; }

  // Right-click on a factor name box or a level-name grid of factor i: takes the typed names
  // the menu works on, then pops the menu up at `globalPos`.
  void FactorNameContextPopup(int i, QPoint globalPos);
  void LevelNameGridContextPopup(int i, QPoint globalPos);

 private:
  void ShowWorkTable();
  bool BuildWorkTable();
  void TakeRowNames(int i);
  void OKExecute();
  void AbortExecute();

  void DeleteFactor1Click();
  void MoveFactor1Click();
  void InsertLevelClick(int itemTag);
  void LumpLevelsClick();
  void DeleteLevelsClick();
  void MoveLevelClick();
  void CopyLevelNamesClick();

  struct LevelRange {
    int first;
    int last;
  };
  LevelRange SelectedLevels(int f) const;
  // Shows the pick list for `choice`; the 1-based chosen entry, 0 for none.
  int PickOneOf(const MoveChoice& choice);
  // Writes the line and redraws after a done operation; shows the refusal otherwise.
  void Finish(const TableOpResult& result);

  ui::QoraHost& host_;
  FactorRowsPanel* rows_ = nullptr;
  QMenu* PopupMenuFactor = nullptr;
  QMenu* PopupMenuLevel = nullptr;
  int factorMenuTag_ = 0;
  int levelMenuTag_ = 0;

  TConTableRec WorkTable;
  int PickIndex = 0;
  std::array<bool, 8> PickFlags{};
  bool CloseOK = false;
  ui::GridDragState drag_;
};

}  // namespace qora
