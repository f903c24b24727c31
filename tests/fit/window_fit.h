#pragma once
// Checks that a shown window fits its screen and that nothing in it is cut off: the measures a
// user would take with a ruler, done on widget geometries against their size hints.

#include <QFont>

#include <string>
#include <vector>

class QWidget;

namespace qora::test {

// What is cut off in `window`, one entry per part, naming the widget and what is cut:
// - a visible label, button, check or radio box, line edit, spin box or combo box smaller than
//   the text it shows needs;
// - a visible child sticking out of its parent (the contents of scroll areas excepted);
// - text widgets of one parent overlapping each other;
// - a tool bar or menu bar whose items spill into its extension button, a tab bar that hides tabs;
// - an item view whose shown cells or headers need more than their column or row, or one that
//   cuts off rows or columns with no scroll bar to reach them.
// Empty when nothing is cut off.
std::vector<std::string> ClippedParts(QWidget* window);

// Empty when the window's frame lies inside the available geometry of its screen, else where
// it sticks out.
std::string OffScreen(QWidget* window);

// The application font at `points` for the object's lifetime; build windows after it. Windows
// given the main window's font follow it where the host hands out the application font (the
// tests' stand-in host does); the main window itself, and what it opens, take the stored
// "MainFontSize" instead, as after the font command.
class AppFont {
 public:
  explicit AppFont(int points);
  ~AppFont();
  AppFont(const AppFont&) = delete;
  AppFont& operator=(const AppFont&) = delete;

 private:
  QFont saved_;
};

// Lets pending layouts settle, then expects `window` on its screen with nothing cut off.
void ExpectFits(QWidget* window);

}  // namespace qora::test
