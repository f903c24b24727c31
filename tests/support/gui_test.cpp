#include "tests/support/gui_test.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <memory>

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace qora::test {

void WhenModal(std::function<void(QWidget*)> action, int timeoutMs) { WhenModalNamed(QString(), std::move(action), timeoutMs); }

void WhenModalNamed(const QString& name, std::function<void(QWidget*)> action, int timeoutMs) {
  auto* timer = new QTimer(qApp);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, name, action = std::move(action), timeoutMs]() {
    QWidget* modal = QApplication::activeModalWidget();
    // Unless asked for by name, a progress box is passed by: it comes up by itself once a step
    // takes a while (on a loaded machine even a short one), and is not the dialog to answer.
    if (modal != nullptr &&
        (name.isEmpty() ? qobject_cast<QProgressDialog*>(modal) != nullptr : modal->objectName() != name)) {
      modal = nullptr;
    }
    if (modal == nullptr) {
      if (clock->elapsed() > timeoutMs) {
        ADD_FAILURE() << "no modal dialog " << name.toStdString() << " appeared";
        timer->deleteLater();
        timer->stop();
      }
      return;
    }
    timer->stop();
    timer->deleteLater();
    QPointer<QWidget> guard(modal);
    action(modal);
    if (guard && guard->isVisible()) {
      if (auto* dialog = qobject_cast<QDialog*>(guard.data())) dialog->reject();
    }
  });
  timer->start();
}

}  // namespace qora::test
