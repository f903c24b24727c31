#pragma once
// A window's frame is known only once it is shown; fitting it onto its screen then keeps its
// title bar and borders on the screen too.

class QWidget;

namespace qora::ui {

// Each time `window` is shown, FitOnScreen runs on it with its frame known.
void FitOnScreenWhenShown(QWidget* window);

}  // namespace qora::ui
