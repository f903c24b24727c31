#include "ui/screen_fit.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace qora::ui {

QRect FitRect(const QRect& wanted, const QRect& available) {
  const QSize size = wanted.size().boundedTo(available.size());
  const int x = std::clamp(wanted.x(), available.left(), available.left() + available.width() - size.width());
  const int y = std::clamp(wanted.y(), available.top(), available.top() + available.height() - size.height());
  return {QPoint(x, y), size};
}

QRect BesideOrBelow(const QRect& taken, QSize size, const QRect& available) {
  const QRect beside(QPoint(taken.x() + taken.width(), taken.y()), size);
  if (available.contains(beside)) return beside;
  const QRect below(QPoint(taken.x(), taken.y() + taken.height()), size);
  if (available.contains(below)) return below;
  // No room either way: the larger free strip, right or below, filled as far as it goes.
  const int roomRight = available.right() - taken.right();
  const int roomBelow = available.bottom() - taken.bottom();
  return FitRect(roomRight >= roomBelow ? beside : below, available);
}

void FitOnScreen(QWidget* window) {
  const QScreen* screen = window->screen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  // The frame is what must fit; the client area is what can be set.
  const QRect frame = window->frameGeometry();
  const QSize border = frame.size() - window->size();
  const QRect fitted = FitRect(frame, available);
  window->resize(fitted.size() - border);
  window->move(fitted.topLeft());
}

}  // namespace qora::ui
