#include <QApplication>
#include <QDir>
#include <QIcon>

#include <cstdio>

#include "mainwindow/command_line.h"
#include "mainwindow/qora_main.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("qora"));
  QApplication::setApplicationVersion(QStringLiteral(QORA_VERSION));
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 128, 256}) icon.addFile(QStringLiteral(":/icons/%1x%1/qora.png").arg(size));
  QApplication::setWindowIcon(icon);

  const qora::CommandLineRequest request = qora::ParseCommandLine(QApplication::arguments(), QDir::currentPath());
  switch (request.kind) {
    case qora::CommandLineRequest::Kind::Run: break;
    case qora::CommandLineRequest::Kind::Error:
      std::fprintf(stderr, "qora: %s\nTry 'qora --help' for more information.\n", qUtf8Printable(request.text));
      return request.exitCode();
    default:
      std::fputs(qUtf8Printable(request.text), stdout);
      return request.exitCode();
  }

  qora::TQORAMain mainWindow;
  mainWindow.show();
  if (!request.text.isEmpty()) mainWindow.OpenStartFile(request.text);
  return QApplication::exec();
}
