#include "mainwindow/qora_main.h"

namespace qora {

TQORAMain::TQORAMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("QORAMain"));
  setWindowTitle(QStringLiteral("QORA4 - "));
  move(90, 30);
}

}  // namespace qora
