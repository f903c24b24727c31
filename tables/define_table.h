#pragma once

#include <QDialog>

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
  TConTableRec newTable_;
  bool CloseOK = false;
};

}  // namespace qora
