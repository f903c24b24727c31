#pragma once
// The analysis windows ask "Data modified. Use new (no keeps old)?" whenever they are
// activated while the data differ. Their own question box takes the activation away, and a
// window manager gives it back when the box closes: that return is no activation by the user
// and must not ask again. A bare X server or the offscreen platform never gives it back, so
// the guard must not wait for it either: once the user goes to another window, or the window
// loses the activation, the next activation is the user's again. (Disarming it once the event
// loop has run would race the window manager's return and could ask without end.)

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace qora::ui {

class DataQuestionGuard : public QObject {
 public:
  explicit DataQuestionGuard(QWidget* window);

  // To be called on every change of the window's activation: true when the user has just
  // activated it, so that the question is due.
  bool ActivatedByUser(bool active);

  // Runs `question` (which shows the modal box) and returns its answer.
  template <typename Question>
  auto Ask(Question question) {
    asking_ = true;
    const auto answer = question();
    asking_ = false;
    awaitingReturn_ = true;
    return answer;
  }

 private:
  void FocusWindowChanged(QWindow* now);

  QPointer<QWidget> window_;
  bool asking_ = false;
  bool awaitingReturn_ = false;
};

}  // namespace qora::ui
