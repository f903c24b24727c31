#include "ui/screen_fit.h"

#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace qora::ui {

QRect FitRect(const QRect& wanted, const QRect& available) {
  const QSize size = wanted.size().boundedTo(available.size());
  const int x = std::clamp(wanted.x(), available.left(), available.left() + available.width() - size.width());
  const int y = std::clamp(wanted.y(), available.top(), available.top() + available.height() - size.height());
  return {QPoint(x, y), size};
}

QRect BesideOrBelow(const QRect& taken, QSize size, const QRect& available, QSize smallest) {
  const QRect beside(QPoint(taken.x() + taken.width(), taken.y()), size);
  if (available.contains(beside)) return beside;
  const QRect below(QPoint(taken.x(), taken.y() + taken.height()), size);
  if (available.contains(below)) return below;
  const int roomRight = available.right() - taken.right();
  const int roomBelow = available.bottom() - taken.bottom();
  smallest = smallest.boundedTo(size);
  if (roomRight >= roomBelow && roomRight >= smallest.width()) {
    const QRect strip(QPoint(taken.right() + 1, available.top()), QPoint(available.right(), available.bottom()));
    return FitRect(QRect(beside.topLeft(), size.boundedTo(strip.size())), strip);
  }
  if (roomBelow > roomRight && roomBelow >= smallest.height()) {
    const QRect strip(QPoint(available.left(), taken.bottom() + 1), QPoint(available.right(), available.bottom()));
    return FitRect(QRect(below.topLeft(), size.boundedTo(strip.size())), strip);
  }
  // No strip holds even the smallest size: the larger one, covering as little as it can.
  return FitRect(roomRight >= roomBelow ? beside : below, available);
}

QSize WithScrollBarRoom(QSize wanted, QSize room, int scrollBar) {
  bool horizontal = wanted.width() > room.width();
  bool vertical = wanted.height() > room.height();
  // A bar across one direction takes room from the other, which may then need its bar too.
  vertical = vertical || (horizontal && wanted.height() + scrollBar > room.height());
  horizontal = horizontal || (vertical && wanted.width() + scrollBar > room.width());
  vertical = vertical || (horizontal && wanted.height() + scrollBar > room.height());
  return {wanted.width() + (vertical ? scrollBar : 0), wanted.height() + (horizontal ? scrollBar : 0)};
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

QSize RoomOnScreen(const QWidget* window) {
  const QScreen* screen = window->screen();
  if (screen == nullptr) return {};
  return screen->availableGeometry().size() - (window->frameGeometry().size() - window->size());
}

void ResizeOnScreen(QWidget* window, QSize wanted) {
  wanted = wanted.expandedTo(window->minimumSizeHint());
  if (window->screen() != nullptr) {
    const int scrollBar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
    wanted = WithScrollBarRoom(wanted, RoomOnScreen(window), scrollBar);
  }
  window->resize(wanted);
  FitOnScreen(window);
}

}  // namespace qora::ui
