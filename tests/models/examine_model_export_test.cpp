// What the examine-model window gives to a paper: its table on the clipboard in both forms,
// and its mosaic kept beside the results.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>

#include "models/examine_model.h"
#include "models/model_workspace.h"
#include "tests/models/model_test_tables.h"
#include "tests/support/fake_host.h"
#include "tests/support/gui_test.h"

namespace qora {
namespace {

using test::Find;

TEST(ExamineModelExportTest, CopyTakesTheTableAsShownAndAddPictureReachesTheResults) {
  test::FakeHost host;
  // A (rows) by B (columns): A1 3, 4, 7 and A2 9, 1, 2.
  host.table.ConTable = test::MakeTable({2, 3}, {3, 9, 4, 1, 7, 2});
  ModelWorkspace models;
  models.ResetModels(host.table.ConTable);
  models.FitModel(1, host.config);  // the saturated model
  TExamineModel examine(host, models);
  examine.setWindowTitle(QStringLiteral("Model - [BA]"));
  examine.show();
  auto* copy = Find<QAction>(Find<QTableView>(&examine, QStringLiteral("TableGrid")), QStringLiteral("CopyTable"));

  Find<QRadioButton>(&examine, QStringLiteral("DisplaySelected0"))->click();
  copy->trigger();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  EXPECT_EQ(data->text(), QStringLiteral("A:\tB1\tB2\tB3\tTotals\r\nA1\t3\t4\t7\t14\r\nA2\t9\t1\t2\t12\r\nTotals\t12\t5\t9\t26\r\n"));
  EXPECT_TRUE(data->html().contains(QStringLiteral("<th>A:</th>")));

  // The residuals have no totals, so none are copied.
  Find<QRadioButton>(&examine, QStringLiteral("DisplaySelected3"))->click();
  copy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().count(QStringLiteral("\r\n")), 3);
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("A:\tB1\tB2\tB3\r\n")));

  Find<QToolButton>(&examine, QStringLiteral("ShowMosaic"))->click();
  Find<QAction>(&examine, QStringLiteral("ActAddMosaicToResults"))->trigger();
  ASSERT_EQ(host.pictures.size(), 1u);
  EXPECT_TRUE(host.pictures[0].title.startsWith(QStringLiteral("Mosaic of "))) << host.pictures[0].title.toStdString();
  EXPECT_FALSE(host.pictures[0].png.isEmpty());
}

}  // namespace
}  // namespace qora
