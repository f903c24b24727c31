// The examine-model window's mosaic page follows the slice and names the model and its fit.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include "models/examine_model.h"
#include "models/make_models.h"
#include "models/model_workspace.h"
#include "plots/mosaic_view.h"
#include "tests/models/model_test_tables.h"
#include "tests/support/fake_host.h"
#include "tests/support/grid_access.h"
#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"

namespace qora {
namespace {

using test::Find;

TEST(ExamineModelMosaicTest, FollowsTheSliceAndNamesTheModel) {
  test::FakeHost host;
  host.table.ConTable = test::MakeTable({2, 2, 3}, {3, 9, 4, 1, 7, 2, 8, 6, 5, -1, 4, 12});
  ModelWorkspace models;
  models.ResetModels(host.table.ConTable);
  models.FitModel(1, host.config);  // the saturated model
  TExamineModel examine(host, models);
  examine.setWindowTitle(QStringLiteral("Model - [CBA]"));
  examine.show();
  Find<QRadioButton>(&examine, QStringLiteral("DisplaySelected0"))->click();
  auto* grid = Find<QTableView>(&examine, QStringLiteral("TableGrid"));
  auto expectMosaicMatchesGrid = [&](const MosaicTable& mosaic) {
    ASSERT_EQ(mosaic.NRows, test::Rows(grid) - 1);
    ASSERT_EQ(mosaic.NCols, test::Cols(grid) - 1);
    for (int r = 0; r < mosaic.NRows; ++r) {
      for (int c = 0; c < mosaic.NCols; ++c) {
        const int64_t o = mosaic.Observed[mosaic.CellAt(r, c)];
        EXPECT_EQ(o < 0 ? QStringLiteral("*") : QString::number(o), test::GridText(grid, r + 1, c + 1)) << r << "," << c;
        // The saturated model fits every count.
        if (o >= 0) {
          EXPECT_DOUBLE_EQ(mosaic.Expected[mosaic.CellAt(r, c)], static_cast<double>(o));
        }
      }
    }
  };

  EXPECT_EQ(examine.findChild<MosaicView*>(), nullptr);
  Find<QToolButton>(&examine, QStringLiteral("ShowMosaic"))->click();
  auto* view = examine.findChild<MosaicView*>(QStringLiteral("MosaicView"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(examine.findChild<QComboBox*>(QStringLiteral("MosaicResidualKind")), nullptr)
      << "this window shows standardized residuals only";
  const std::string slice1 = ", " + models.ModelsCopy.FactorNames[1] + "=" + models.ModelsCopy.LevelNames[1][1] + ",";
  EXPECT_NE(view->table().Title.find(slice1 + " model [CBA], G\u00B2 = 0.0"), std::string::npos) << view->table().Title;
  expectMosaicMatchesGrid(view->table());

  examine.SetModelDf(0);
  EXPECT_TRUE(view->table().Title.ends_with("G\u00B2 = 0.0, df = 0")) << view->table().Title;

  Find<QPushButton>(&examine, QStringLiteral("JumpNext"))->click();
  const std::string slice2 = ", " + models.ModelsCopy.FactorNames[1] + "=" + models.ModelsCopy.LevelNames[1][2] + ",";
  EXPECT_NE(view->table().Title.find(slice2), std::string::npos) << view->table().Title;
  expectMosaicMatchesGrid(view->table());

  Find<QToolButton>(&examine, QStringLiteral("ShowMosaic"))->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(examine.findChild<MosaicView*>(), nullptr);
  EXPECT_EQ(examine.findChild<QTabWidget*>(), nullptr);
  EXPECT_TRUE(grid->isVisible());
}

// Opened from the model grid after the model's statistics are computed, the title carries
// the grid's G² and df.
TEST(ExamineModelMosaicTest, TitleCarriesTheGridsStatistics) {
  test::ScriptedDialogs boxes;
  test::FakeHost host;
  host.table.ConTable = test::MakeTable({2, 2, 2}, {20, 5, 8, 30, 12, 25, 40, 10});
  TMakeModels window(host);
  Find<QAction>(&window, QStringLiteral("ActMakeAll"))->trigger();
  Find<QAction>(&window, QStringLiteral("ComputeModelStats"))->trigger();
  auto* grid = Find<QTableView>(&window, QStringLiteral("ModelGrid"));
  test::SetCurrentCell(grid, 2, 1);
  const QString g2 = test::GridText(grid, 2, ColG2);
  const QString df = test::GridText(grid, 2, ColDf);
  ASSERT_FALSE(df.isEmpty());
  std::string title;
  test::WhenModal([&](QWidget* modal) {
    Find<QToolButton>(modal, QStringLiteral("ShowMosaic"))->click();
    title = modal->findChild<MosaicView*>(QStringLiteral("MosaicView"))->table().Title;
  });
  Find<QAction>(&window, QStringLiteral("ActExamineModel"))->trigger();
  EXPECT_TRUE(QString::fromStdString(title).endsWith(QStringLiteral(", G\u00B2 = ") + g2 + QStringLiteral(", df = ") + df))
      << title;
  EXPECT_NE(title.find(" model ["), std::string::npos) << title;
}

}  // namespace
}  // namespace qora
