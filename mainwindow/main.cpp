#include <QApplication>

#include "mainwindow/qora_main.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  qora::TQORAMain mainWindow;
  mainWindow.show();
  return QApplication::exec();
}
