#pragma once
// A window's frame is known only once it is shown; fitting it onto its screen then keeps its
// title bar and borders on the screen too.

#include <functional>

class QWidget;

namespace qora::ui {

// Each time `window` is shown, FitOnScreen runs on it with its frame known.
void FitOnScreenWhenShown(QWidget* window);

// Runs `then` once, at the turn of the event loop after `window` first reached the screen and was
// drawn there: work the user need not see at once waits behind the window they came for. Meant
// for the window's show event, when its native window exists but is not yet on the screen.
void AfterFirstDrawn(QWidget* window, std::function<void()> then);

}  // namespace qora::ui
