#pragma once
// The frame the define and modify dialogs share: the factor rows in a sideways-scrolling
// area, optional help lines, and the OK and Abort actions with their buttons.

#include <QStringList>

class QAction;
class QDialog;

namespace qora {

class FactorRowsPanel;

struct TableDialogFrame {
  FactorRowsPanel* rows = nullptr;
  QAction* ok = nullptr;
  QAction* abort = nullptr;
};

TableDialogFrame BuildTableDialogFrame(QDialog* dialog, const QStringList& helpLines);

}  // namespace qora
