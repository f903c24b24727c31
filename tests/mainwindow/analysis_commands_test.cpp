// The Run commands that open the modeless analysis windows.

#include "tests/mainwindow/main_window_fixture.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include "tests/support/gui_test.h"

namespace qora::test {
namespace {

QList<QWidget*> OpenWindowsNamed(const QString& name) {
  QList<QWidget*> found;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == name && window->isVisible()) found << window;
  }
  return found;
}

struct AnalysisCommand {
  const char* action;
  const char* windowName;
  bool TCurrentTable::*flag;
};

void PrintTo(const AnalysisCommand& c, std::ostream* os) { *os << c.action; }

class AnalysisCommandTest : public MainWindowTest, public ::testing::WithParamInterface<AnalysisCommand> {};

TEST_P(AnalysisCommandTest, OpensOneWindowThatTakesItsCopyAndGoesWhenClosed) {
  const AnalysisCommand& command = GetParam();
  const QString name = QString::fromLatin1(command.windowName);
  auto window = Start();
  window->show();
  window->current().*command.flag = true;

  Action(*window, command.action)->trigger();
  ASSERT_EQ(OpenWindowsNamed(name).size(), 1);
  QPointer<QWidget> analysis = OpenWindowsNamed(name).constFirst();
  EXPECT_FALSE(window->current().*command.flag) << "the window took its copy of the table";

  // A second command brings the open window forward instead of opening another.
  Action(*window, command.action)->trigger();
  EXPECT_EQ(OpenWindowsNamed(name).size(), 1);

  analysis->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(analysis) << "a closed window is gone";
  Action(*window, command.action)->trigger();
  ASSERT_EQ(OpenWindowsNamed(name).size(), 1);
  OpenWindowsNamed(name).constFirst()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(Windows, AnalysisCommandTest,
                         ::testing::Values(AnalysisCommand{"RunShowTwoWay", "ExamineTwoWay", &TCurrentTable::TwoWayDataChanged},
                                           AnalysisCommand{"RunSpecifyModels", "MakeModels",
                                                           &TCurrentTable::ModelsDataChanged}));

}  // namespace
}  // namespace qora::test
