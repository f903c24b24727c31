// The two-way window's mosaic page: it follows the table on show and leaves the window as it
// was when taken away again.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTest>

#include <memory>

#include "plots/mosaic_view.h"
#include "tests/support/fake_host.h"
#include "tests/support/grid_access.h"
#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/twoway/table_maker.h"
#include "twoway/examine_two_way.h"

namespace qora {
namespace {

using test::Find;

class TwoWayMosaicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<int32_t> counts;
    for (int32_t k = 1; k <= 12; ++k) counts.push_back(k * k % 13);
    host.table.ConTable =
        test::MakeTable({{"A", {"a1", "a2"}}, {"B", {"b1", "b2"}}, {"C", {"c1", "c2", "c3"}}}, counts);
    window = std::make_unique<TExamineTwoWay>(host);
    window->show();
  }

  QTableView* Grid() { return Find<QTableView>(window.get(), QStringLiteral("TableGrid")); }
  QToolButton* Toggle() { return Find<QToolButton>(window.get(), QStringLiteral("ShowMosaic")); }
  MosaicView* View() { return window->findChild<MosaicView*>(QStringLiteral("MosaicView")); }
  void Click(const char* name) { Find<QAbstractButton>(window.get(), QString::fromLatin1(name))->click(); }

  // The mosaic's counts against the grid's joint frequencies, cell by cell.
  void ExpectMosaicMatchesGrid() {
    const MosaicTable& mosaic = View()->table();
    ASSERT_EQ(mosaic.NRows, test::Rows(Grid()) - 1);
    ASSERT_EQ(mosaic.NCols, test::Cols(Grid()) - 1);
    for (int r = 0; r < mosaic.NRows; ++r) {
      for (int c = 0; c < mosaic.NCols; ++c) {
        const int64_t observed = mosaic.Observed[mosaic.CellAt(r, c)];
        EXPECT_EQ(observed < 0 ? QStringLiteral("*") : QString::number(observed), test::GridText(Grid(), r + 1, c + 1))
            << r << "," << c;
      }
    }
  }

  test::FakeHost host;
  std::unique_ptr<TExamineTwoWay> window;
};

TEST_F(TwoWayMosaicTest, ToggleAddsTheMosaicPageAndTakesItAwayAgain) {
  QWidget* gridParent = Grid()->parentWidget();
  const QSize before = window->size();
  EXPECT_EQ(View(), nullptr) << "no mosaic until asked for";
  EXPECT_EQ(window->findChild<QTabWidget*>(), nullptr);

  Toggle()->click();
  ASSERT_NE(View(), nullptr);
  auto* pages = Find<QTabWidget>(window.get(), QStringLiteral("MosaicPages"));
  EXPECT_EQ(pages->tabText(0), QStringLiteral("Table"));
  EXPECT_EQ(pages->tabText(1), QStringLiteral("Mosaic"));
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_EQ(View()->table().Title.rfind("B | C, A=a1, independence, G\u00B2 = ", 0), 0u) << View()->table().Title;
  EXPECT_TRUE(View()->table().Title.ends_with(", df = 2"));
  ExpectMosaicMatchesGrid();
  EXPECT_GE(View()->width(), View()->minimumSizeHint().width());

  Toggle()->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(View(), nullptr);
  EXPECT_EQ(window->findChild<QTabWidget*>(), nullptr);
  EXPECT_EQ(Grid()->parentWidget(), gridParent);
  EXPECT_TRUE(Grid()->isVisible());
  EXPECT_EQ(window->size(), before);
}

TEST_F(TwoWayMosaicTest, FollowsSteppingRolesAndStructuralZeroClicks) {
  Toggle()->click();
  Click("JumpNext");
  EXPECT_NE(View()->table().Title.find("A=a2"), std::string::npos) << View()->table().Title;
  ExpectMosaicMatchesGrid();

  // A as the row factor, B listed.
  Find<QGroupBox>(window.get(), QStringLiteral("ChangeRCPL"))->findChildren<QRadioButton*>().at(0)->click();
  Find<QGroupBox>(window.get(), QStringLiteral("RadioGroup1"))->findChildren<QRadioButton*>().at(0)->click();
  Find<QGroupBox>(window.get(), QStringLiteral("RadioGroup2"))->findChildren<QRadioButton*>().at(3)->click();
  Find<QGroupBox>(window.get(), QStringLiteral("ChangeRCPL"))->findChildren<QRadioButton*>().at(1)->click();
  EXPECT_EQ(View()->table().RowFactor, "A");
  EXPECT_NE(View()->table().Title.find("B=b1"), std::string::npos) << View()->table().Title;
  ExpectMosaicMatchesGrid();

  // A structural zero clicked on the table page shows at once on the mosaic page.
  Find<QTabWidget>(window.get(), QStringLiteral("MosaicPages"))->setCurrentIndex(0);
  window->findChild<QAction*>(QStringLiteral("ActAllowCellClick"))->trigger();
  const QPoint cell = test::CellRect(Grid(), 2, 3).center();
  QTest::mousePress(Grid()->viewport(), Qt::LeftButton, {}, cell);
  QTest::mouseRelease(Grid()->viewport(), Qt::LeftButton, {}, cell);
  EXPECT_EQ(View()->table().Observed[View()->table().CellAt(1, 2)], -1);
  EXPECT_NE(View()->table().Title.find("quasi-independence"), std::string::npos) << View()->table().Title;
  ExpectMosaicMatchesGrid();
  EXPECT_TRUE(Toggle()->isEnabled()) << "the picture changes no counts";

  window->findChild<QAction*>(QStringLiteral("ActResotreData"))->trigger();
  EXPECT_NE(View()->table().Title.find(", independence"), std::string::npos) << View()->table().Title;
  ExpectMosaicMatchesGrid();
}

TEST_F(TwoWayMosaicTest, ShadesByAdjustedResidualsWhenChosen) {
  Toggle()->click();
  EXPECT_EQ(View()->table().Kind, MosaicResidualKind::Pearson);
  Find<QComboBox>(window.get(), QStringLiteral("MosaicResidualKind"))->setCurrentIndex(1);
  const MosaicTable& mosaic = View()->table();
  EXPECT_EQ(mosaic.Kind, MosaicResidualKind::Adjusted);
  const TPooledTable& pooled = window->pooledTable();
  for (int r = 0; r < mosaic.NRows; ++r) {
    for (int c = 0; c < mosaic.NCols; ++c) {
      EXPECT_DOUBLE_EQ(mosaic.Residual[mosaic.CellAt(r, c)],
                       pooled.Adjusted[static_cast<size_t>(r) + 1][static_cast<size_t>(c) + 1]);
    }
  }
  // The choice stays for the next table.
  Click("JumpNext");
  EXPECT_EQ(View()->table().Kind, MosaicResidualKind::Adjusted);
}

// A table whose tiles would be specks is not drawn: the page says why, and nothing is
// exported or copied.
TEST(TwoWayMosaicLimitTest, TooManyCellsShowAMessageInstead) {
  test::ScriptedDialogs boxes;
  test::FakeHost host;
  std::vector<std::vector<int32_t>> rows(201, std::vector<int32_t>(200, 1));
  host.table.ConTable = test::MakeTwoWay(rows);
  TExamineTwoWay window(host);
  window.show();
  Find<QToolButton>(&window, QStringLiteral("ShowMosaic"))->click();
  auto* view = window.findChild<MosaicView*>(QStringLiteral("MosaicView"));
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->hasTable());
  EXPECT_EQ(view->message(), QStringLiteral("A mosaic is drawn for at most 40000 cells; this table has 40200."));
  auto* page = window.findChild<MosaicPage*>();
  EXPECT_FALSE(page->SavePicturePng()) << "no file dialog: nothing to save";
}

}  // namespace
}  // namespace qora
