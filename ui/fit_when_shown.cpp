#include "ui/fit_when_shown.h"

#include <QEvent>
#include <QWidget>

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

}  // namespace

void FitOnScreenWhenShown(QWidget* window) { window->installEventFilter(new FitWhenShown(window)); }

}  // namespace qora::ui
