#pragma once

#include <QDialog>
#include <QStringList>

#include <array>

#include "core/contable.h"

class QAction;

namespace qora {
namespace ui {
class QoraHost;
}
class FactorRowsPanel;

// "Define New Table": lays out a new, empty table and makes it the current table on OK.
class TDefineTable : public QDialog {
  Q_OBJECT

 public:
  explicit TDefineTable(ui::QoraHost& host, QWidget* parent = nullptr);

  void reject() override;  // the close button and Esc come here too

 private:
  void NFactors1Click(int position);
  void NLevels1Click(int i, int position);
  bool BuildNewTable();
  void OKExecute();
  void AbortExecute();
  void fitWidth();

  ui::QoraHost& host_;
  FactorRowsPanel* rows_ = nullptr;
  int NFactors = 3;
  integer7 NLevels{};
  // Per row, the names of levels dropped by lowering the level count, by column, so that
  // raising it again brings back what the user typed.
  std::array<QStringList, MaxFactors + 1> droppedNames_;
  TConTableRec newTable_;
  bool CloseOK = false;
};

}  // namespace qora
