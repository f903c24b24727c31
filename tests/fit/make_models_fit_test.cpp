// The specify-models window at small and large fonts on a 1024 x 768 screen: its tool bar, its
// help lines and every model row show, with a small table and with one whose rows must scroll.

#include <gtest/gtest.h>

#include <QAction>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <memory>

#include "models/make_models.h"
#include "tests/fit/window_fit.h"
#include "tests/models/model_test_tables.h"
#include "tests/support/fake_host.h"
#include "tests/support/gui_test.h"

namespace qora {
namespace {

using test::Find;

class MakeModelsFit : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (GetParam() > 0) font = std::make_unique<test::AppFont>(GetParam());
  }
  void ShowComputedModels(const TConTableRec& table) {
    host.table.ConTable = table;
    host.fileName = QStringLiteral("survey.qdf");
    window = std::make_unique<TMakeModels>(host);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The statistics come after the window opened, as the user asks for them there.
    Find<QAction>(window.get(), QStringLiteral("ActMakeAll"))->trigger();
    Find<QAction>(window.get(), QStringLiteral("ComputeModelStats"))->trigger();
    test::ExpectFits(window.get());
  }

  std::unique_ptr<test::AppFont> font;
  test::FakeHost host;
  std::unique_ptr<TMakeModels> window;
};

TEST_P(MakeModelsFit, ThreeFactorTable) {
  ShowComputedModels(test::MakeTable({2, 2, 2}, {20, 5, 8, 30, 12, 25, 40, 10}));
  // The window widened for the statistics, as the screen has room for all of them.
  EXPECT_EQ(Find<QTableView>(window.get(), QStringLiteral("ModelGrid"))->horizontalScrollBar()->maximum(), 0);
}

TEST_P(MakeModelsFit, SevenFactorTableWhoseRowsScroll) {
  std::vector<int32_t> counts(128);
  for (size_t c = 0; c < counts.size(); ++c) counts[c] = static_cast<int32_t>(1 + c % 7);
  ShowComputedModels(test::MakeTable({2, 2, 2, 2, 2, 2, 2}, counts));
}

INSTANTIATE_TEST_SUITE_P(Fonts, MakeModelsFit, testing::Values(0, 8, 20),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("DefaultFont") : std::to_string(info.param) + "pt";
                         });

}  // namespace
}  // namespace qora
