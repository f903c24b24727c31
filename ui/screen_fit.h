#pragma once
// Windows that lie wholly on their screen: a size limited to the screen's available area and a
// position moved so that the whole window is inside it.

#include <QRect>

class QWidget;

namespace qora::ui {

// `wanted` limited to the size of `available` and moved the least that puts it inside.
QRect FitRect(const QRect& wanted, const QRect& available);

// Where a window of `size` goes so that it does not cover `taken`: right of it where the
// screen has room, else below it, else where it fits best; always inside `available`.
QRect BesideOrBelow(const QRect& taken, QSize size, const QRect& available);

// Applies FitRect to a top-level window on the screen it is on (frame included).
void FitOnScreen(QWidget* window);

}  // namespace qora::ui
