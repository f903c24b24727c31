#pragma once
// Windows that lie wholly on their screen: a size limited to the screen's available area and a
// position moved so that the whole window is inside it.

#include <QRect>

class QWidget;

namespace qora::ui {

// `wanted` limited to the size of `available` and moved the least that puts it inside.
QRect FitRect(const QRect& wanted, const QRect& available);

// Where a window of `size` goes so that it does not cover `taken`: right of it where the
// screen has room, else below it. Where neither has room for `size`, the larger free strip
// takes it, shrunk to the strip as far as `smallest`; only a strip smaller than that makes it
// cover part of `taken`. Always inside `available`.
QRect BesideOrBelow(const QRect& taken, QSize size, const QRect& available, QSize smallest);
inline QRect BesideOrBelow(const QRect& taken, QSize size, const QRect& available) {
  return BesideOrBelow(taken, size, available, size);
}

// A content size that needs more than `room` in one direction shows a scroll bar across the
// other, which then needs `scrollBar` more pixels of that direction, as far as there is room.
QSize WithScrollBarRoom(QSize wanted, QSize room, int scrollBar);

// The largest client area `window` can have on the screen it is on, its frame (once it has one)
// included in the screen; an empty size when it has no screen.
QSize RoomOnScreen(const QWidget* window);

// Applies FitRect to a top-level window on the screen it is on (frame included).
void FitOnScreen(QWidget* window);

// Gives a top-level window the client size `wanted` (at least what its layout needs), with
// room for the scroll bars its content will show where the screen is smaller, then FitOnScreen.
void ResizeOnScreen(QWidget* window, QSize wanted);

}  // namespace qora::ui
