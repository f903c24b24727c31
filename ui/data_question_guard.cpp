#include "ui/data_question_guard.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace qora::ui {

DataQuestionGuard::DataQuestionGuard(QWidget* window) : QObject(window), window_(window) {
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &DataQuestionGuard::FocusWindowChanged);
}

bool DataQuestionGuard::ActivatedByUser(bool active) {
  if (asking_) return false;
  if (!active || awaitingReturn_) {
    awaitingReturn_ = false;
    return false;
  }
  return true;
}

void DataQuestionGuard::FocusWindowChanged(QWindow* now) {
  // Another window of the program became active: the activation that comes back from the
  // box, if it ever does, has had its turn; the next one is the user's.
  if (asking_ || now == nullptr || window_ == nullptr) return;
  const QWidget* owner = window_->window();
  if (now != owner->windowHandle()) awaitingReturn_ = false;
}

}  // namespace qora::ui
