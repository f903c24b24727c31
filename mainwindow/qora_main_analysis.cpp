// The Run commands that open the modeless analysis windows. Each window is a top-level
// window of its own that deletes itself when closed; at most one of each is shown at a time.

#include <QAction>

#include "mainwindow/qora_main.h"
#include "models/make_models.h"
#include "twoway/examine_two_way.h"

namespace qora {

void TQORAMain::ConnectAnalysisCommands() {
  auto* twoWay = findChild<QAction*>(QStringLiteral("RunShowTwoWay"));
  twoWay->setEnabled(true);
  connect(twoWay, &QAction::triggered, this, &TQORAMain::RunShowTwoWayExecute);
  auto* models = findChild<QAction*>(QStringLiteral("RunSpecifyModels"));
  models->setEnabled(true);
  connect(models, &QAction::triggered, this, &TQORAMain::RunSpecifyModelsExecute);
}

void TQORAMain::RunShowTwoWayExecute() {
  if (FocusOpenForm(QStringLiteral("ExamineTwoWay"))) return;
  auto* window = new TExamineTwoWay(*this);
  window->show();
}

}  // namespace qora

namespace qora {

void TQORAMain::RunSpecifyModelsExecute() {
  if (FocusOpenForm(QStringLiteral("MakeModels"))) return;
  auto* window = new TMakeModels(*this);
  // A closed window goes for good: a hidden one would keep its copy of the table forever.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

}  // namespace qora
