/*
 * Measures the widgets of a shown window and reports as text what is cut off. ClippedParts walks
 * the window and its visible descendants and hands each widget to the checks that suit its kind;
 * these append their findings to one shared list, so a single run reports several faults together.
 * Text widgets are compared with the size from Needed, while table views are measured cell by cell
 * against their column widths and row heights. ExpectFits settles the layout first, since the
 * geometries mean little before that, and then turns the findings and the result of OffScreen into
 * test failures. AppFont changes the font of the whole application, so it affects the measures of
 * windows that follow that font.
 */
#include "tests/fit/window_fit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <sstream>

namespace qora::test {
namespace {

// Shown cells and sections checked per view: enough for every window at any font, and bounded
// for a grid of millions of cells.
constexpr int MaxShownLines = 200;

// Gives names such as "Counts (QTableView)". The tests search for this form in the findings, so a
// change here must be made there too.
std::string Name(const QWidget* widget) {
  std::string name = widget->objectName().toStdString();
  if (name.empty()) name = "unnamed";
  return name + " (" + widget->metaObject()->className() + ")";
}

std::string Size(QSize size) { return std::to_string(size.width()) + " x " + std::to_string(size.height()); }

bool IsTextWidget(const QWidget* widget) {
  // QAbstractButton also covers check boxes, radio buttons and tool buttons. A kind added here
  // needs its own branch in Needed, or it is measured by its minimum size hint alone.
  return qobject_cast<const QLabel*>(widget) != nullptr || qobject_cast<const QAbstractButton*>(widget) != nullptr ||
         qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
         qobject_cast<const QComboBox*>(widget) != nullptr;
}

// The size the widget's own text needs, or an empty size when it has nothing to show.
QSize Needed(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    // A default QSize is -1 x -1 and counts as empty, which makes CheckTextWidget skip the widget.
    if (label->text().isEmpty()) return {};
    // A wrapped label trades width for height, so its height is asked for at the width it has now;
    // the plain size hint would assume some other width.
    if (label->wordWrap()) return {label->minimumSizeHint().width(), label->heightForWidth(label->width())};
    return label->sizeHint();
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    if (button->text().isEmpty() && button->icon().isNull()) return {};
    // A tool button may show only its icon; its text is then a tip, not a caption.
    const auto* tool = qobject_cast<const QToolButton*>(widget);
    // Measuring the hidden text here would report a tool button that shows its icon in full.
    if (tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) {
      return tool->iconSize();
    }
    const QSize hint = button->sizeHint();
    if (qobject_cast<const QPushButton*>(widget) == nullptr) return hint;
    // The style widens a captioned push button to a minimum it likes; only the caption's own
    // room counts as cut off.
    const QStyle* style = button->style();
    // The style gives the frame and margin for one side, hence the doubling.
    const int frame = 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    const int margin = 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    // The ampersand marks the shortcut letter and is not drawn as a character, so it must not add
    // to the width.
    int caption = button->fontMetrics().horizontalAdvance(QString(button->text()).remove(QLatin1Char('&'))) + margin + frame;
    if (!button->icon().isNull()) caption += button->iconSize().width() + 4;
    // The smaller width wins. With a hint of 80 and a caption that needs 28 with its margins, a
    // button 60 wide passes; measured by the hint it would be reported.
    return {std::min(hint.width(), caption), hint.height()};
  }
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
    // The text field inside the frame must hold the longest item, whatever is selected now.
    QStyleOptionComboBox option;
    // initFrom copies what a plain QWidget knows, such as its rectangle and font, so whether the
    // combo box is editable has to be set by hand before the style is asked for the field.
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    int widest = 0;
    for (int i = 0; i < std::min(combo->count(), MaxShownLines); ++i) {
      widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
    }
    // Adding the frame back lets the caller compare whole widgets. If a box of 60 x 25 has a field
    // of 36 x 19, the frame is 24 x 6; an item 150 wide then needs 150 + 2 + 24 = 176, and 60 is
    // too narrow.
    const QSize frame = combo->size() - field.size();
    return QSize(widest + 2, combo->fontMetrics().height()) + frame;
  }
  // An entry field cuts its text only when the text's line is taller than the room inside its
  // frame; the width it needs is what its own hint asks for.
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
    const QMargins margins = edit->textMargins();
    const int frame = edit->hasFrame() ? 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
    return {edit->minimumSizeHint().width(), edit->fontMetrics().height() + frame + margins.top() + margins.bottom()};
  }
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) {
    // The hint's height is left out, as for the entry field above: a spin box lower than its hint
    // passes while a line of text still fits inside the frame.
    const int frame = 2 * spin->style()->pixelMetric(QStyle::PM_SpinBoxFrameWidth, nullptr, spin);
    return {spin->minimumSizeHint().width(), spin->fontMetrics().height() + frame};
  }
  return widget->minimumSizeHint();
}

void CheckTextWidget(const QWidget* widget, std::vector<std::string>& found) {
  const QSize needed = Needed(widget);
  if (needed.isEmpty()) return;
  // One dimension too small is enough for a finding, and an exact fit passes.
  if (widget->width() < needed.width() || widget->height() < needed.height()) {
    found.push_back(Name(widget) + ": " + Size(widget->size()) + " shows what needs " + Size(needed));
  }
}

// A scroll area holds a viewport, and the viewport holds the contents, so the area is the
// grandparent of the widget. Other children of the area, such as its scroll bars, do not match and
// must still lie inside their parent.
bool InScrollViewport(const QWidget* widget) {
  const QWidget* parent = widget->parentWidget();
  const auto* area = parent == nullptr ? nullptr : qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
  return area != nullptr && area->viewport() == parent;
}

void CheckInsideParent(const QWidget* widget, std::vector<std::string>& found) {
  if (widget->isWindow() || InScrollViewport(widget)) return;
  const QWidget* parent = widget->parentWidget();
  // geometry() is in the parent's coordinates and the parent's rect() starts at 0,0, so the two
  // compare directly. A child that just touches the edge is still inside.
  if (parent == nullptr || parent->rect().contains(widget->geometry())) return;
  const QRect box = widget->geometry();
  found.push_back(Name(widget) + " at " + std::to_string(box.x()) + "," + std::to_string(box.y()) + " " +
                  Size(box.size()) + " sticks out of " + Name(parent) + " of " + Size(parent->size()));
}

// Looks at direct children alone, because their geometries share one coordinate system. Text
// widgets deeper down are compared when ClippedParts reaches their own parent.
void CheckSiblingsApart(const QWidget* parent, const QWidget* window, std::vector<std::string>& found) {
  std::vector<const QWidget*> texts;
  for (const QObject* child : parent->children()) {
    const auto* widget = qobject_cast<const QWidget*>(child);
    // isVisibleTo leaves out widgets hidden on purpose, such as those on a tab page that is not
    // current, which may share their place with shown ones.
    if (widget != nullptr && !widget->isWindow() && widget->isVisibleTo(window) && IsTextWidget(widget)) texts.push_back(widget);
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    // Starting at i + 1 takes each pair once and keeps a widget from being compared with itself.
    // Rectangles that merely touch do not intersect.
    for (size_t j = i + 1; j < texts.size(); ++j) {
      if (texts[i]->geometry().intersects(texts[j]->geometry())) {
        found.push_back(Name(texts[i]) + " overlaps " + Name(texts[j]));
      }
    }
  }
}

void CheckSpill(const QWidget* widget, std::vector<std::string>& found) {
  // Qt gives its extension buttons these object names, and finding them by name is what this check
  // rests on. The button becomes visible when some items have no room in the bar.
  const char* extension = qobject_cast<const QToolBar*>(widget) != nullptr   ? "qt_toolbar_ext_button"
                          : qobject_cast<const QMenuBar*>(widget) != nullptr ? "qt_menubar_ext_button"
                                                                               : nullptr;
  if (extension != nullptr) {
    const auto* button = widget->findChild<QWidget*>(QLatin1String(extension), Qt::FindDirectChildrenOnly);
    if (button != nullptr && button->isVisible()) found.push_back(Name(widget) + " spills items into its extension");
  }
  if (const auto* tabs = qobject_cast<const QTabBar*>(widget)) {
    for (int i = 0; i < tabs->count(); ++i) {
      // A tab that is scrolled away or runs past the end has a rectangle that is not wholly inside
      // the bar. Tabs made invisible by the program are passed over.
      if (tabs->isTabVisible(i) && !tabs->rect().contains(tabs->tabRect(i))) {
        found.push_back(Name(widget) + " hides tab \"" + tabs->tabText(i).toStdString() + "\"");
      }
    }
  }
}

// The text of one cell or section as the view would paint it, and the room it needs.
QSize TextRoom(const QFontMetrics& metrics, const QString& text) {
  // The empty rectangle sets no limit, and without a word wrap flag the text breaks at its own
  // line breaks only, so a text of two lines needs the height of both.
  return metrics.boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, text).size();
}

QFontMetrics FontOf(const QAbstractItemModel* model, const QModelIndex& index, const QWidget* view) {
  // A model may set a font for single cells, for example a bold one that runs wider than the
  // view's font; measuring with the view's font would miss the cut.
  const QVariant font = model->data(index, Qt::FontRole);
  return font.isValid() ? QFontMetrics(font.value<QFont>()) : view->fontMetrics();
}

void CheckHeader(const QHeaderView* header, const QTableView* view, std::vector<std::string>& found) {
  if (!header->isVisible()) return;
  const QAbstractItemModel* model = view->model();
  const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  const bool across = header->orientation() == Qt::Horizontal;
  // visualIndexAt gives the first section in sight when the header is scrolled, and -1 when there
  // is none there, which max turns into 0.
  const int first = std::max(0, header->visualIndexAt(0));
  const int count = header->count();
  for (int visual = first; visual < std::min(count, first + MaxShownLines); ++visual) {
    // The loop runs in the order on the screen, while the model and the size calls take logical
    // indexes. The two differ once sections have been moved.
    const int section = header->logicalIndex(visual);
    if (header->isSectionHidden(section) || header->sectionViewportPosition(section) > header->length()) continue;
    const QString text = model->headerData(section, header->orientation(), Qt::DisplayRole).toString();
    if (text.isEmpty()) continue;
    const QSize room = TextRoom(header->fontMetrics(), text);
    // A section's size runs along the header: it is a width in the column header and a height in
    // the row header. The other dimension is that of the header itself.
    const QSize has = across ? QSize(header->sectionSize(section), header->height()) : QSize(header->width(), header->sectionSize(section));
    if (has.width() < room.width() + margin || has.height() < room.height()) {
      found.push_back(Name(view) + (across ? " column" : " row") + " header \"" + text.toStdString() + "\": " +
                      Size(has) + " shows what needs " + Size(room + QSize(margin, 0)));
    }
  }
}

// A view may leave its scroll bar hidden when it scrolls with a neighbour that shows one (the
// totals beside a count grid); only a view with nothing to scroll it by cuts its content off.
bool ScrolledByNeighbour(const QAbstractScrollArea* view, Qt::Orientation orientation, const QWidget* window) {
  for (const QAbstractScrollArea* other : window->findChildren<QAbstractScrollArea*>()) {
    if (other == view || !other->isVisibleTo(window)) continue;
    const QScrollBar* bar = orientation == Qt::Vertical ? other->verticalScrollBar() : other->horizontalScrollBar();
    // A range above 0 shows that the bar really scrolls something; a bar that is visible but has
    // nowhere to go does not count.
    if (bar->isVisibleTo(window) && bar->maximum() > 0) return true;
  }
  return false;
}

void CheckTableView(const QTableView* view, const QWidget* window, std::vector<std::string>& found) {
  const QAbstractItemModel* model = view->model();
  if (model == nullptr) return;
  CheckHeader(view->horizontalHeader(), view, found);
  CheckHeader(view->verticalHeader(), view, found);
  const QRect shown = view->viewport()->rect();
  // As in CheckHeader, -1 from an empty view becomes 0, and the loops below then end at once or
  // start with the first row and column.
  const int top = std::max(0, view->rowAt(0));
  const int left = std::max(0, view->columnAt(0));
  // Room that the item delegate keeps free on both sides of the text: a style margin of 2 gives 2
  // * (2 + 1) = 6 pixels.
  const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
  for (int row = top; row < std::min(model->rowCount(), top + MaxShownLines); ++row) {
    // Rows below the viewport are not painted, so the loop ends here and a long table costs no
    // more than its shown part.
    if (view->rowViewportPosition(row) > shown.bottom()) break;
    for (int column = left; column < std::min(model->columnCount(), left + MaxShownLines); ++column) {
      if (view->columnViewportPosition(column) > shown.right()) break;
      const QModelIndex index = model->index(row, column);
      const QString text = model->data(index, Qt::DisplayRole).toString();
      if (text.isEmpty() || view->isRowHidden(row) || view->isColumnHidden(column)) continue;
      const QSize room = TextRoom(FontOf(model, index, view), text);
      if (view->columnWidth(column) < room.width() + margin || view->rowHeight(row) < room.height()) {
        found.push_back(Name(view) + " cell " + std::to_string(row) + "," + std::to_string(column) + " \"" +
                        text.toStdString() + "\": " + Size(QSize(view->columnWidth(column), view->rowHeight(row))) +
                        " shows what needs " + Size(room + QSize(margin, 0)));
      }
    }
  }
  const struct {
    const QScrollBar* bar;
    Qt::Orientation orientation;
    const char* what;
  } directions[] = {{view->verticalScrollBar(), Qt::Vertical, " cuts off rows"},
                    {view->horizontalScrollBar(), Qt::Horizontal, " cuts off columns"}};
  for (const auto& direction : directions) {
    // A maximum above 0 means that content lies beyond the viewport, and the view keeps this range
    // even when its bar is switched off.
    if (direction.bar->maximum() > 0 && !direction.bar->isVisibleTo(window) &&
        !ScrolledByNeighbour(view, direction.orientation, window)) {
      found.push_back(Name(view) + direction.what + " with no scroll bar to reach them");
    }
  }
}

}  // namespace

std::vector<std::string> ClippedParts(QWidget* window) {
  std::vector<std::string> found;
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  // findChildren returns descendants and not the window itself, which must be in the list so that
  // the controls placed directly on it are compared with each other.
  widgets.prepend(window);
  for (const QWidget* widget : widgets) {
    // Child dialogs are windows of their own and are not judged as parts of this one.
    if (widget != window && (widget->isWindow() || !widget->isVisibleTo(window))) continue;
    if (IsTextWidget(widget)) CheckTextWidget(widget, found);
    if (widget != window) CheckInsideParent(widget, found);
    CheckSiblingsApart(widget, window, found);
    CheckSpill(widget, found);
    if (const auto* view = qobject_cast<const QTableView*>(widget)) CheckTableView(view, window, found);
  }
  return found;
}

std::string OffScreen(QWidget* window) {
  const QScreen* screen = window->screen();
  if (screen == nullptr) return Name(window) + " is on no screen";
  const QRect available = screen->availableGeometry();
  // The frame includes the title bar and borders, so a window whose contents fit may still be
  // reported.
  const QRect frame = window->frameGeometry();
  if (available.contains(frame)) return {};
  std::ostringstream text;
  text << Name(window) << " frame " << frame.x() << "," << frame.y() << " " << Size(frame.size())
       << " is not inside the screen's " << available.x() << "," << available.y() << " " << Size(available.size());
  return text.str();
}

// The old font is saved before anything is changed, and the new one starts as its copy, so the
// family and style stay and the point size alone differs.
AppFont::AppFont(int points) : saved_(QApplication::font()) {
  QFont font = saved_;
  font.setPointSize(points);
  QApplication::setFont(font);
}

// Objects that overlap in time must end in reverse order, as locals do, or an earlier font is put
// back too soon.
AppFont::~AppFont() { QApplication::setFont(saved_); }

void ExpectFits(QWidget* window) {
  // Layout requests are sent first, so that widgets take their new sizes; the events this causes
  // are then handled before anything is measured.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::processEvents();
  std::string all;
  for (const std::string& part : ClippedParts(window)) all += "\n  " + part;
  // Comparing the joined text with an empty string makes a failure print the whole list, one part
  // to a line. The check for the screen follows even if this one fails.
  EXPECT_EQ(all, "") << "cut off in " << Name(window) << " at " << QApplication::font().pointSize() << " pt";
  EXPECT_EQ(OffScreen(window), "") << "at " << QApplication::font().pointSize() << " pt";
}

}  // namespace qora::test
