#include "ui/fit_when_shown.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

#include <utility>

#include "ui/screen_fit.h"

namespace qora::ui {

namespace {

class FitWhenShown : public QObject {
 public:
  explicit FitWhenShown(QWidget* window) : QObject(window), window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show) FitOnScreen(window_);
    return false;
  }

 private:
  QWidget* window_;
};

// The expose event draws the window before it returns, so work posted from it comes after.
class RunAfterExposed : public QObject {
 public:
  RunAfterExposed(QWindow* window, std::function<void()> then) : QObject(window), window_(window), then_(std::move(then)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Expose && window_->isExposed()) {
      window_->removeEventFilter(this);
      QMetaObject::invokeMethod(window_, std::move(then_), Qt::QueuedConnection);
      deleteLater();
    }
    return false;
  }

 private:
  QWindow* window_;
  std::function<void()> then_;
};

}  // namespace

void AfterFirstDrawn(QWidget* window, std::function<void()> then) {
  QWindow* native = window->windowHandle();
  if (native == nullptr || native->isExposed()) {
    QMetaObject::invokeMethod(window, std::move(then), Qt::QueuedConnection);
    return;
  }
  native->installEventFilter(new RunAfterExposed(native, std::move(then)));
}

void FitOnScreenWhenShown(QWidget* window) { window->installEventFilter(new FitWhenShown(window)); }

}  // namespace qora::ui
