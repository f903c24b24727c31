// The Run commands that open the analysis windows.

#include "tests/mainwindow/main_window_fixture.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include "tests/support/gui_test.h"
#include "twoway/examine_two_way.h"

namespace qora::test {
namespace {

int OpenWindowsNamed(const QString& name) {
  int count = 0;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == name && window->isVisible()) ++count;
  }
  return count;
}

TEST_F(MainWindowTest, ExamineTwoWayOpensOneWindowOnItsCopyOfTheTable) {
  auto window = Start();
  window->show();
  window->current().ConTable.OBS[1] = 7;
  window->current().TwoWayDataChanged = true;

  Action(*window, "RunShowTwoWay")->trigger();
  ASSERT_EQ(OpenWindowsNamed(QStringLiteral("ExamineTwoWay")), 1);
  QPointer<TExamineTwoWay> twoWay;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* found = qobject_cast<TExamineTwoWay*>(w)) twoWay = found;
  }
  ASSERT_TRUE(twoWay);
  EXPECT_EQ(twoWay->twoWayTable().OBS[1], 7);
  EXPECT_FALSE(window->current().TwoWayDataChanged) << "the window took its copy";

  // A second command brings the open window forward instead of opening another.
  Action(*window, "RunShowTwoWay")->trigger();
  EXPECT_EQ(OpenWindowsNamed(QStringLiteral("ExamineTwoWay")), 1);

  twoWay->close();
  QTest::qWait(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(twoWay) << "a closed window is gone, and the next command makes a new one";
  Action(*window, "RunShowTwoWay")->trigger();
  EXPECT_EQ(OpenWindowsNamed(QStringLiteral("ExamineTwoWay")), 1);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QStringLiteral("ExamineTwoWay")) w->close();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace qora::test
