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

// The dialog as high as the design's height for n factors, or as its rows, help lines and
// buttons need at its font, at least as wide as the design and wide enough for the fixed
// columns and two level names, then limited to its screen and moved onto it.
void FitTableDialog(QDialog* dialog, const FactorRowsPanel* rows, int nFactors);

}  // namespace qora
