// The fit checks themselves: each kind of cut-off part is found, and a window laid out by its
// size hints passes at small and large fonts on the 1024 x 768 screen.

#include "tests/fit/window_fit.h"
#include "tests/support/gui_test.h"
#include "ui/screen_fit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <functional>
#include <memory>

namespace qora::test {
namespace {

// A view does not own its model, so the model is given the same parent as the view and goes when
// that parent is destroyed. The items belong to the model. The object name is the one the expected
// findings below begin with.
QTableView* CountView(QWidget* parent, int rows, int columns, const QString& text) {
  auto* model = new QStandardItemModel(rows, columns, parent);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) model->setItem(r, c, new QStandardItem(text));
  }
  auto* view = new QTableView(parent);
  view->setObjectName(QStringLiteral("Counts"));
  view->setModel(model);
  return view;
}

// The controls are made without a parent, and addRow hands them to the window that owns the form.
// No sizes are set by hand, so the form follows the size hints at whatever font is in force.
std::unique_ptr<QWidget> LaidOut() {
  auto window = std::make_unique<QWidget>();
  auto* form = new QFormLayout(window.get());
  auto* levels = new QComboBox;
  levels->addItems({QStringLiteral("Black"), QStringLiteral("Brown"), QStringLiteral("Red"), QStringLiteral("Blond")});
  form->addRow(QStringLiteral("# of levels"), new QLineEdit(QStringLiteral("4")));
  form->addRow(QStringLiteral("Level names..."), levels);
  form->addRow(new QCheckBox(QStringLiteral("Remember the last folder")));
  form->addRow(new QPushButton(QStringLiteral("Examine the selected model")));
  QTableView* view = CountView(window.get(), 4, 3, QStringLiteral("1234"));
  // Columns start at a default width that takes no account of their text, so they are fitted to
  // the cells and headers before the view is checked.
  view->resizeColumnsToContents();
  view->resizeRowsToContents();
  form->addRow(view);
  return window;
}

// The window has no layout, so the controls stay exactly where `fill` puts them, inside or beyond
// the 300 x 200 area.
std::unique_ptr<QWidget> FixedAt(std::function<void(QWidget*)> fill) {
  auto window = std::make_unique<QWidget>();
  window->resize(300, 200);
  fill(window.get());
  return window;
}

// A control named `name`, placed by hand at `geometry` as fixed-pixel forms place them.
void Place(QWidget* control, const char* name, const QRect& geometry) {
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(geometry);
}

void Show(QWidget* window) {
  window->show();
  // A failure here leaves Show but not the calling test, which goes on to its own checks.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ui::FitOnScreen(window);
}

class LaidOutWindowFit : public ::testing::TestWithParam<int> {};

TEST_P(LaidOutWindowFit, NothingIsCutOffAndTheWindowIsOnTheScreen) {
  // The font comes before the window so that the controls are built with it, and as the first
  // local it is also the last to go.
  AppFont font(GetParam());
  std::unique_ptr<QWidget> window = LaidOut();
  Show(window.get());
  ExpectFits(window.get());
}

INSTANTIATE_TEST_SUITE_P(Fonts, LaidOutWindowFit, ::testing::Values(8, 20));

TEST(WindowFitScreen, TheTestsRunOnA1024By768Screen) {
  // Positions in these tests count on this size: the window moved to 900,600 further down would be
  // inside a larger screen.
  EXPECT_EQ(QApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
}

// `build` is a function and not a finished window because widgets need a running application,
// which the test has when it calls this, while the list of cases may be made earlier. `what` ends
// up in the test's name, so it must be unique and hold just letters, digits and underscores.
struct CutCase {
  const char* what;
  std::function<std::unique_ptr<QWidget>()> build;
  // A piece of the finding to search for. It stops before the numbers that depend on the font,
  // such as the size a text needs.
  const char* expected;
};

class CutOffPart : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutOffPart, IsFoundAndNamed) {
  std::unique_ptr<QWidget> window = GetParam().build();
  Show(window.get());
  std::string all;
  for (const std::string& part : ClippedParts(window.get())) all += part + "\n";
  // A search rather than a comparison, as one window may give several findings. On failure the
  // whole list is printed.
  EXPECT_NE(all.find(GetParam().expected), std::string::npos) << all;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CutOffPart,
    ::testing::Values(
        CutCase{"narrow_label",
                [] {
                  // The numbers in braces are x, y, width and height; 30 pixels are too few for
                  // the text at its usual size.
                  return FixedAt([](QWidget* w) {
                    Place(new QLabel(QStringLiteral("Level names..."), w), "LevelNames", {10, 10, 30, 21});
                  });
                },
                "LevelNames (QLabel): 30 x 21 shows what needs"},
        CutCase{"low_button",
                [] {
                  // The width of 150 leaves room for the caption, so it is the height of 6 that is
                  // too small for a line of text.
                  return FixedAt([](QWidget* w) {
                    Place(new QPushButton(QStringLiteral("Examine"), w), "Examine", {10, 10, 150, 6});
                  });
                },
                "Examine (QPushButton): 150 x 6"},
        CutCase{"outside_parent",
                [] {
                  // The right edge comes to 260 + 90 = 350 in a window 300 wide, while the bottom,
                  // 170 + 30 = 200, just fits. One side is enough.
                  return FixedAt([](QWidget* w) {
                    Place(new QPushButton(QStringLiteral("OK"), w), "OK", {260, 170, 90, 30});
                  });
                },
                "OK (QPushButton) at 260,170 90 x 30 sticks out of"},
        CutCase{"overlapping_labels",
                [] {
                  // The first label covers x from 10 to 129 and the second starts at 100, so they
                  // share 30 pixels. The finding names them in the order in which they were
                  // created.
                  return FixedAt([](QWidget* w) {
                    Place(new QLabel(QStringLiteral("# of"), w), "Count", {10, 10, 120, 21});
                    Place(new QLabel(QStringLiteral("Names"), w), "Names", {100, 10, 120, 21});
                  });
                },
                "Count (QLabel) overlaps Names (QLabel)"},
        CutCase{"combo_item",
                [] {
                  // The short item "A" is the selected one and would fit in the box. The finding
                  // comes from the longer second item, which shows that unselected items are
                  // measured too.
                  return FixedAt([](QWidget* w) {
                    auto* combo = new QComboBox(w);
                    combo->addItems({QStringLiteral("A"), QStringLiteral("A rather long level name")});
                    Place(combo, "ComboBox1", {10, 10, 60, 25});
                  });
                },
                "ComboBox1 (QComboBox): 60 x 25"},
        CutCase{"tool_bar_spill",
                [] {
                  // The actions have no icons, so the bar shows their captions, and three of these
                  // do not fit in a width of 200. The bar then shows its extension button, which
                  // CheckSpill looks for.
                  auto window = std::make_unique<QMainWindow>();
                  auto* bar = window->addToolBar(QStringLiteral("Tools"));
                  bar->setObjectName(QStringLiteral("ModelTools"));
                  for (const char* text : {"Examine the selected model", "Compute model stats", "Make all models"}) {
                    bar->addAction(QString::fromUtf8(text));
                  }
                  window->setCentralWidget(new QWidget);
                  window->resize(200, 150);
                  return std::unique_ptr<QWidget>(std::move(window));
                },
                "ModelTools (QToolBar) spills"},
        CutCase{"narrow_cell",
                [] {
                  return FixedAt([](QWidget* w) {
                    // The columns are 30 wide, too narrow for twelve digits. The expected text
                    // ends at "30 x" because the row height varies with font and style.
                    QTableView* view = CountView(w, 2, 2, QStringLiteral("123456789012"));
                    view->horizontalHeader()->setDefaultSectionSize(30);
                    view->setGeometry(0, 0, 300, 200);
                  });
                },
                "Counts (QTableView) cell 0,0 \"123456789012\": 30 x"},
        CutCase{"narrow_header",
                [] {
                  return FixedAt([](QWidget* w) {
                    QTableView* view = CountView(w, 2, 2, QStringLiteral("1"));
                    // The labels are set through QStandardItemModel, and the cast holds because
                    // CountView makes its model of that class. The cells contain a single digit,
                    // so the long header is what lacks room.
                    static_cast<QStandardItemModel*>(view->model())->setHorizontalHeaderLabels({QStringLiteral("Blond and more"), QStringLiteral("B")});
                    view->horizontalHeader()->setDefaultSectionSize(30);
                    view->setGeometry(0, 0, 300, 200);
                  });
                },
                "Counts (QTableView) column header \"Blond and more\""},
        CutCase{"rows_out_of_reach",
                [] {
                  return FixedAt([](QWidget* w) {
                    // Forty rows in a view 200 high would have to be 5 pixels each to fit. With
                    // its own bar switched off and no other scrolling view in the window, nothing
                    // can reach the lower rows.
                    QTableView* view = CountView(w, 40, 1, QStringLiteral("1"));
                    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                    view->setGeometry(0, 0, 300, 200);
                  });
                },
                "Counts (QTableView) cuts off rows with no scroll bar"}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.what); });

TEST(WindowOffScreen, IsSaidUntilTheWindowIsFittedOntoTheScreen) {
  QWidget window;
  window.resize(400, 300);
  // The window would reach 900 + 400 = 1300 across and 600 + 300 = 900 down, past the screen's
  // 1024 and 768. The same window is checked before and after the fitting, so the test covers both
  // answers of OffScreen.
  window.move(900, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_NE(OffScreen(&window), "");
  ui::FitOnScreen(&window);
  EXPECT_EQ(OffScreen(&window), "");
}

}  // namespace
}  // namespace qora::test
