// What the two-way window gives to a paper: its table on the clipboard in both forms, and its
// mosaic kept beside the results.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "plots/mosaic_view.h"
#include "tests/support/fake_host.h"
#include "tests/support/gui_test.h"
#include "tests/twoway/table_maker.h"
#include "twoway/examine_two_way.h"

namespace qora {
namespace {

using test::Find;

class TwoWayExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A listed at a1, B the rows, C the columns.
    std::vector<int32_t> counts;
    for (int32_t k = 1; k <= 12; ++k) counts.push_back(k * k % 13);
    host.table.ConTable =
        test::MakeTable({{"A", {"a1", "a2"}}, {"B", {"b1", "b2"}}, {"C", {"c1", "c2", "c3"}}}, counts);
    window = std::make_unique<TExamineTwoWay>(host);
    window->show();
  }

  test::FakeHost host;
  std::unique_ptr<TExamineTwoWay> window;
};

TEST_F(TwoWayExportTest, CopyPutsTheWholeTableWithTitlesAndTotalsAsTextAndHtml) {
  auto* grid = Find<QTableView>(window.get(), QStringLiteral("TableGrid"));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  grid->setFocus();
  QApplication::clipboard()->clear();
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  // Cells (a1, b, c) are counts 1, 12, 3 and 9, 10, 4 of k * k mod 13.
  EXPECT_EQ(data->text(), QStringLiteral("B:\tc1\tc2\tc3\tTotals\r\n"
                                         "b1\t1\t12\t3\t16\r\n"
                                         "b2\t9\t10\t4\t23\r\n"
                                         "Totals\t10\t22\t7\t39\r\n"));
  ASSERT_TRUE(data->hasHtml());
  const QString html = data->html();
  EXPECT_TRUE(html.contains(QStringLiteral("<thead>\r\n<tr><th>B:</th><th style=\"text-align:right\">c1</th>")))
      << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("<tr><td>Totals</td><td style=\"text-align:right\">10</td>")));
}

TEST_F(TwoWayExportTest, AddPictureToResultsHandsTheMosaicToTheResults) {
  Find<QToolButton>(window.get(), QStringLiteral("ShowMosaic"))->click();
  auto* view = window->findChild<MosaicView*>(QStringLiteral("MosaicView"));
  ASSERT_NE(view, nullptr);
  Find<QAction>(window.get(), QStringLiteral("ActAddMosaicToResults"))->trigger();
  ASSERT_EQ(host.pictures.size(), 1u);
  EXPECT_EQ(host.pictures[0].title, QStringLiteral("Mosaic of ") + QString::fromStdString(view->table().Title));
  EXPECT_EQ(QImage::fromData(host.pictures[0].png, "PNG").size(), view->PictureSize());
  EXPECT_TRUE(host.pictures[0].svg.contains("<svg"));
  EXPECT_TRUE(host.results.isEmpty()) << "the line that marks the picture is the results window's to write";
}

}  // namespace
}  // namespace qora
