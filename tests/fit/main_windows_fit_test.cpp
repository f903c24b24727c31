// The main window, the results window and the windows the main window opens fit a 1024 x 768
// screen with nothing cut off, at the usual font and at small and large ones.

#include "tests/fit/window_fit.h"
#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"

#include "mainwindow/qora_main.h"
#include "results/results_window.h"
#include "ui/settings_store.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qora::test {
namespace {

// Factor names and their level names; counts follow the cell number.
using Factors = std::vector<std::pair<std::string, std::vector<std::string>>>;

TConTableRec TableOf(const Factors& factors, int32_t countStep) {
  TConTableRec table;
  table.NFactors = static_cast<int32_t>(factors.size());
  table.NCells = 1;
  for (std::size_t f = 1; f <= factors.size(); ++f) {
    const auto& [name, levels] = factors[f - 1];
    table.FactorNames[f] = name;
    table.FactorIDs[f] = name.substr(0, 1);
    table.NLevels[f] = static_cast<int32_t>(levels.size());
    table.LevelNames[f].assign(1, std::string());
    for (const std::string& level : levels) table.LevelNames[f].push_back(level);
    table.NCells *= table.NLevels[f];
  }
  table.OBS.assign(static_cast<std::size_t>(table.NCells) + 1, 0);
  for (int32_t k = 1; k <= table.NCells; ++k) {
    table.OBS[static_cast<std::size_t>(k)] = static_cast<int32_t>(int64_t{k} * countStep % 1000000);
  }
  return table;
}

std::vector<std::string> Numbered(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

// Hair and eye colours by sex: the names of a real table, small enough to show whole.
TConTableRec HairEyeSex() {
  return TableOf({{"Sex", {"Male", "Female"}},
                  {"Hair", {"Black", "Brown", "Red", "Blond"}},
                  {"Eye", {"Brown", "Blue", "Hazel", "Green"}}},
                 7);
}

// Four factors, two columns under a long column factor name: the narrowest window of the four.
TConTableRec ClassSexAgeSurvived() {
  return TableOf({{"Class", {"1st", "2nd", "3rd", "Crew"}},
                  {"Sex", {"Male", "Female"}},
                  {"Age", {"Child", "Adult"}},
                  {"Survived", {"No", "Yes"}}},
                 7);
}

// Seven factors, each slice list shown, and a slice that needs both scroll bars.
TConTableRec LargeSevenFactors() {
  Factors factors;
  for (const char* name : {"Region", "Season", "Weekday", "Weather", "Channel"}) factors.push_back({name, Numbered("Level", 2)});
  factors.push_back({"Customer_group", Numbered("Group_", 60)});
  factors.push_back({"Product", Numbered("Productname", 40)});
  return TableOf(factors, 99991);
}

QSettings* OpenStore() {
  return new QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(SettingsOrganization),
                       QString::fromLatin1(SettingsApplication));
}

// As the user sees them after a start: the main window drawn, and the results window that
// follows it drawn too.
void ShowWithResults(TQORAMain& window) {
  window.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.results()->isVisible(); }));
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window.results()));
}

// Font points; 0 leaves the program's own default font.
class MainWindowsFit : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    std::unique_ptr<QSettings> store(OpenStore());
    store->clear();
    if (GetParam() > 0) {
      font_.emplace(GetParam());
      // The main window takes its stored font, as after the font command.
      store->setValue(QStringLiteral("MainFontSize"), QString::number(GetParam()));
    }
    store->sync();
  }
  void TearDown() override { std::unique_ptr<QSettings>(OpenStore())->clear(); }

  std::unique_ptr<TQORAMain> StartWith(const TConTableRec& table) {
    auto window = std::make_unique<TQORAMain>();
    ShowWithResults(*window);
    window->current().ConTable = table;
    window->ShowConTable();
    return window;
  }

  static void Trigger(QWidget* window, const char* action) {
    QAction* found = window->findChild<QAction*>(QString::fromLatin1(action));
    ASSERT_NE(found, nullptr) << action;
    found->trigger();
  }

  // Opens a modal dialog by its command and checks it while it is shown.
  static void ExpectDialogFits(QWidget* window, const char* action, const QString& dialogName) {
    bool checked = false;
    WhenModalNamed(dialogName, [&](QWidget* dialog) {
      ExpectFits(dialog);
      checked = true;
      static_cast<QDialog*>(dialog)->reject();
    });
    Trigger(window, action);
    EXPECT_TRUE(checked) << dialogName.toStdString();
  }

 private:
  std::optional<AppFont> font_;
};

TEST_P(MainWindowsFit, ASmallTableShowsWholeInTheMainAndResultsWindows) {
  ScriptedDialogs dialogs;
  auto window = StartWith(ClassSexAgeSurvived());
  ExpectFits(window.get());
  const auto* grid = Find<QTableView>(window.get(), QStringLiteral("TableGrid"));
  EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0) << "a small slice needs no scrolling";
  EXPECT_EQ(grid->verticalScrollBar()->maximum(), 0);
  const auto* label1 = Find<QLabel>(window.get(), QStringLiteral("Label1"));
  EXPECT_LT(label1->heightForWidth(label1->width()), 2 * label1->fontMetrics().height()) << "the grand total stays on the factor's line";
  ExpectFits(window->results());
  EXPECT_FALSE(window->results()->frameGeometry().intersects(window->frameGeometry()))
      << "the results stay beside or below the main window";
}

TEST_P(MainWindowsFit, ALargeTableScrollsInAWindowOnTheScreen) {
  ScriptedDialogs dialogs;
  auto window = StartWith(LargeSevenFactors());
  ExpectFits(window.get());
  ExpectFits(window->results());
  // Typing a count wider than the columns widens them.
  window->current().ConTable.OBS[1] = 2000000000;
  window->FillSlice();
  ExpectFits(window.get());
}

TEST_P(MainWindowsFit, TheDialogsAndWindowsOfTheMainWindowFit) {
  ScriptedDialogs dialogs;
  auto window = StartWith(HairEyeSex());
  ExpectDialogFits(window.get(), "HelpAbout", QStringLiteral("AboutQORA"));
  ExpectDialogFits(window.get(), "RunQoraOptions", QStringLiteral("QORAOptions"));

  Trigger(window.get(), "HelpUserGuide");
  auto* guide = qobject_cast<QWidget*>(window->findChild<QWidget*>(QStringLiteral("UserGuide")));
  ASSERT_NE(guide, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(guide));
  ExpectFits(guide);

  TResults* results = window->results();
  for (const auto& [action, name] : {std::pair{"SearchFind1", "FindDialog1"}, std::pair{"SearchReplace1", "ReplaceDialog1"}}) {
    Trigger(results, action);
    auto* dialog = results->findChild<QDialog*>(QString::fromLatin1(name));
    ASSERT_NE(dialog, nullptr) << name;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    ExpectFits(dialog);
    dialog->close();
  }
}

// Choosing a larger font while the program runs makes the main window grow to it.
TEST(MainWindowFontCommand, ALargerFontChosenLaterFitsToo) {
  std::unique_ptr<QSettings>(OpenStore())->clear();
  TQORAMain window;
  ShowWithResults(window);
  window.current().ConTable = HairEyeSex();
  window.ShowConTable();
  ScriptedDialogs dialogs;
  QFont large = window.font();
  large.setPointSize(20);
  dialogs.expectFont(large);
  window.findChild<QAction*>(QStringLiteral("RunChangeFont"))->trigger();
  EXPECT_EQ(window.font().pointSize(), 20);
  ExpectFits(&window);
  std::unique_ptr<QSettings>(OpenStore())->clear();
}

INSTANTIATE_TEST_SUITE_P(Fonts, MainWindowsFit, ::testing::Values(0, 8, 20),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("default_font") : std::to_string(info.param) + "_pt";
                         });

}  // namespace
}  // namespace qora::test
