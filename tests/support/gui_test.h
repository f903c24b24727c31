#pragma once
// Helpers for tests that drive real widgets on the offscreen platform.

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <ostream>

// gtest prints QStrings as text rather than raw bytes.
void PrintTo(const QString& text, std::ostream* os);

namespace qora::test {

// Arms a timer that waits for a modal widget (our own QDialogs opened with exec(), not a
// progress box) and runs `action` on it once. Call before the code that opens the dialog. If
// no modal widget shows up within `timeoutMs`, the test fails; if `action` leaves the dialog
// open, it is rejected so that exec() returns.
void WhenModal(std::function<void(QWidget*)> action, int timeoutMs = 5000);
// The same for the modal widget of this objectName only, for when another may come first.
void WhenModalNamed(const QString& name, std::function<void(QWidget*)> action, int timeoutMs = 5000);

// The child of `root` with this objectName, failing the test when there is none.
template <typename T>
T* Find(QWidget* root, const QString& name) {
  T* found = root->findChild<T*>(name);
  if (found == nullptr) {
    ADD_FAILURE_AT(__FILE__, __LINE__) << "no widget named " << name.toStdString();
  }
  return found;
}

}  // namespace qora::test
