// The Run commands that open the modeless analysis windows.

#include "tests/mainwindow/main_window_fixture.h"

#include "results/results_window.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <deque>

#include "ui/dialogs.h"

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

namespace qora::test {
namespace {

TEST_F(MainWindowTest, ExitEndsTheProgramWithTheAnalysisWindowsOpen) {
  auto window = Start();
  window->show();
  Action(*window, "RunShowTwoWay")->trigger();
  Action(*window, "RunSpecifyModels")->trigger();
  QPointer<QWidget> twoWay = OpenWindowsNamed(QStringLiteral("ExamineTwoWay")).value(0);
  QPointer<QWidget> models = OpenWindowsNamed(QStringLiteral("MakeModels")).value(0);
  ASSERT_TRUE(twoWay && models);

  Action(*window, "FileExit1")->trigger();
  // The event loop ends when no window is left on screen.
  for (QWidget* shown : QApplication::topLevelWidgets()) EXPECT_FALSE(shown->isVisible()) << shown->objectName().toStdString();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(twoWay);
  EXPECT_FALSE(models);
}

}  // namespace
}  // namespace qora::test

namespace qora::test {
namespace {

// Answers the data question as Qt's box does on a screen: the box takes the activation while
// it is up; a window manager gives it back to the window once the box has closed, a bare X
// server or the offscreen platform does not.
class BoxTakingActivation final : public ui::Dialogs {
 public:
  explicit BoxTakingActivation(bool windowManager) : windowManager_(windowManager) { ui::setDialogs(this); }
  ~BoxTakingActivation() override { ui::setDialogs(nullptr); }

  std::deque<ui::Answer> answers;
  int asked = 0;

  ui::Answer confirm(QWidget* parent, const QString& text, ui::Buttons) override {
    EXPECT_EQ(text, QStringLiteral("Data modified. Use new (no keeps old)?"));
    ++asked;
    QWidget box;
    box.show();
    box.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
    box.hide();
    if (windowManager_) {
      QWidget* window = parent->window();
      QTimer::singleShot(0, window, [window] { window->activateWindow(); });
    }
    if (answers.empty()) {
      ADD_FAILURE() << "an unexpected question";
      return ui::Answer::No;
    }
    const ui::Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void message(QWidget*, ui::MsgKind, const QString& text) override { ADD_FAILURE() << text.toStdString(); }
  QString openFileName(QWidget*, const ui::FileDialogRequest&) override { return {}; }
  QString saveFileName(QWidget*, const ui::FileDialogRequest&) override { return {}; }
  std::optional<QFont> chooseFont(QWidget*, const QFont&) override { return {}; }
  void beep() override {}

 private:
  bool windowManager_;
};

struct QuestionCase {
  AnalysisCommand command;
  bool windowManager;
};

void PrintTo(const QuestionCase& c, std::ostream* os) {
  *os << c.command.action << (c.windowManager ? " with" : " without") << " a window manager";
}

class DataQuestionTest : public MainWindowTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(DataQuestionTest, ComesAtEveryVisitWhileTheDataDifferAndNotWhenTheBoxCloses) {
  const QuestionCase& c = GetParam();
  auto window = Start();
  window->show();
  // The results window comes up once the main window is drawn, raising the main window: all
  // before the user can act, so before the visits here.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->results()->isVisible(); }));
  Action(*window, c.command.action)->trigger();
  QWidget* analysis = OpenWindowsNamed(QString::fromLatin1(c.command.windowName)).value(0);
  ASSERT_NE(analysis, nullptr);
  BoxTakingActivation box(c.windowManager);
  // Activating the analysis window may bring the question, whose box then holds the activation.
  const auto visit = [&box](QWidget* w) {
    const int before = box.asked;
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.asked > before || w->isActiveWindow(); }));
  };
  window->current().*c.command.flag = true;  // a new table in the main window

  box.answers = {ui::Answer::No};
  visit(window.get());
  visit(analysis);
  EXPECT_EQ(box.asked, 1);
  if (c.windowManager) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(analysis));
  }
  QTest::qWait(20);
  EXPECT_EQ(box.asked, 1) << "the box closing is no visit";

  box.answers = {ui::Answer::Yes};
  visit(window.get());
  visit(analysis);
  EXPECT_EQ(box.asked, 2) << "asked again after No";
  EXPECT_FALSE(window->current().*c.command.flag);

  window->current().*c.command.flag = true;  // the data change once more
  box.answers = {ui::Answer::No};
  visit(window.get());
  visit(analysis);
  EXPECT_EQ(box.asked, 3) << "a later change is offered after Yes too";
  analysis->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, DataQuestionTest,
    ::testing::Values(
        QuestionCase{{"RunShowTwoWay", "ExamineTwoWay", &TCurrentTable::TwoWayDataChanged}, false},
        QuestionCase{{"RunShowTwoWay", "ExamineTwoWay", &TCurrentTable::TwoWayDataChanged}, true},
        QuestionCase{{"RunSpecifyModels", "MakeModels", &TCurrentTable::ModelsDataChanged}, false},
        QuestionCase{{"RunSpecifyModels", "MakeModels", &TCurrentTable::ModelsDataChanged}, true}));

}  // namespace
}  // namespace qora::test
