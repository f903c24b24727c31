// Help > User guide, and the guide's walk-through followed on the real windows: the numbers
// the guide quotes are checked here, so a change that alters one of them shows up at once.

#include "tests/mainwindow/main_window_fixture.h"

#include "mainwindow/user_guide.h"
#include "tests/support/grid_access.h"
#include "tests/support/gui_test.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTextBrowser>
#include <QUrl>

namespace qora::test {
namespace {

QWidget* OpenWindow(const QString& name) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == name && window->isVisible()) return window;
  }
  return nullptr;
}

QStringList Row(QTableView* grid, int row, int columns, int first = 0) {
  QStringList texts;
  for (int c = first; c < first + columns; ++c) texts << GridText(grid, row, c);
  return texts;
}

QStringList Split(const char* cells) { return QString::fromUtf8(cells).split(QLatin1Char('|')); }

void ClickRadio(QWidget* window, const char* group, const char* text) {
  for (auto* button : Find<QGroupBox>(window, QString::fromLatin1(group))->findChildren<QRadioButton*>()) {
    if (button->text() == QString::fromLatin1(text)) {
      button->click();
      return;
    }
  }
  FAIL() << "no radio button " << text << " in " << group;
}

QStringList StatisticTexts(QWidget* twoWay) {
  QStringList texts;
  for (const char* name : {"LabelXSquare", "LabelGsquare", "LabelOddsRatio", "LabelYulesQ"})
    texts << Find<QLabel>(twoWay, QString::fromLatin1(name))->text();
  return texts;
}

class UserGuideTest : public MainWindowTest {
 protected:
  // Opens the specify-models window, makes every model and computes their statistics; the
  // models grid, or null when the window did not open.
  static QTableView* AllModelsComputed(TQORAMain& window) {
    Action(window, "RunSpecifyModels")->trigger();
    QWidget* models = OpenWindow(QStringLiteral("MakeModels"));
    if (models == nullptr) return nullptr;
    Find<QAction>(models, QStringLiteral("ActMakeAll"))->trigger();
    Find<QAction>(models, QStringLiteral("ComputeModelStats"))->trigger();
    return Find<QTableView>(models, QStringLiteral("ModelGrid"));
  }

  void TearDown() override {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() == QStringLiteral("ExamineTwoWay") || window->objectName() == QStringLiteral("MakeModels"))
        window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MainWindowTest::TearDown();
  }
};

TEST_F(UserGuideTest, HelpShowsTheGuideRenderedWithItsPicturesInOneWindow) {
  auto window = Start();
  window->show();
  QAction* help = Action(*window, "HelpUserGuide");
  EXPECT_EQ(help->shortcut(), QKeySequence(QKeySequence::HelpContents));
  help->trigger();
  QWidget* guide = OpenWindow(QStringLiteral("UserGuide"));
  ASSERT_NE(guide, nullptr);
  const QTextBrowser* browser = Find<QTextBrowser>(guide, QStringLiteral("GuideBrowser"));
  const QString text = browser->toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("A walk-through")));
  EXPECT_FALSE(text.contains(QStringLiteral("## "))) << "the Markdown is rendered, not shown as source";

  // Every picture the guide names is built into the program.
  QFile source(QStringLiteral(":/guide/user-guide.md"));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QRegularExpression picture(QStringLiteral(R"re((?:!\[[^\]]*\]\(|<img src=")([^)"]+))re"));
  int pictures = 0;
  for (const auto& match : picture.globalMatch(QString::fromUtf8(source.readAll()))) {
    ++pictures;
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/guide/") + match.captured(1))) << match.captured(1).toStdString();
  }
  EXPECT_GT(pictures, 0);

  help->trigger();
  int shown = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) shown += w->objectName() == QStringLiteral("UserGuide") && w->isVisible();
  EXPECT_EQ(shown, 1) << "a second command brings the open guide forward";
}

// Section 2 of the guide, step by step, on the sample table it names.
TEST_F(UserGuideTest, WalkThroughShowsTheNumbersTheGuideQuotes) {
  auto window = Start();
  window->show();
  window->OpenStartFile(QStringLiteral(QORA_EXAMPLES_DIR "/berkeley.txt"));
  auto* mainGrid = Find<QTableView>(window.get(), QStringLiteral("TableGrid"));
  EXPECT_EQ(Row(mainGrid, 0, 2), Split("512|313"));
  EXPECT_EQ(Row(mainGrid, 1, 2), Split("89|19"));

  Action(*window, "RunShowTwoWay")->trigger();
  QWidget* twoWay = OpenWindow(QStringLiteral("ExamineTwoWay"));
  ASSERT_NE(twoWay, nullptr);
  EXPECT_EQ(StatisticTexts(twoWay), Split("X²(1, N = 933) = 17.2, p=<.01|G²(1, N = 933) = 19.1, p=<.01|"
                                          "odds ratio = 0.35 [0.21, 0.58]|Yule's Q = -.48"));

  ClickRadio(twoWay, "ChangeRCPL", "Yes, change");
  ClickRadio(twoWay, "RadioGroup1", "pool");
  ClickRadio(twoWay, "ChangeRCPL", "OK, continue");
  auto* twoWayGrid = Find<QTableView>(twoWay, QStringLiteral("TableGrid"));
  // This grid holds the level names in its row 0 and column 0.
  EXPECT_EQ(Row(twoWayGrid, 1, 3), Split("Male|1198|1493"));
  EXPECT_EQ(Row(twoWayGrid, 2, 3), Split("Female|557|1278"));
  EXPECT_EQ(StatisticTexts(twoWay), Split("X²(1, N = 4526) = 92.2, p=<.01|G²(1, N = 4526) = 93.4, p=<.01|"
                                          "odds ratio = 1.84 [1.62, 2.09]|Yule's Q = .30"));
  ClickRadio(twoWay, "DisplaySelectedBox", "adjusted residual (z)");
  EXPECT_EQ(Row(twoWayGrid, 1, 2, 1), Split("9.60|-9.60"));
  EXPECT_EQ(Row(twoWayGrid, 2, 2, 1), Split("-9.60|9.60"));

  QTableView* modelGrid = AllModelsComputed(*window);
  ASSERT_NE(modelGrid, nullptr);
  const char* const rows[] = {
      "1.|AGD|0.0|0|1.00|--|||",
      "2.|AG AD GD |20.2|5|<.01|AGD |20.2|5|<.01",
      "3.|AD GD |21.7|6|<.01|AG |1.5|1|.21",
      "4.|GD A |877.1|11|<.01|AD |855.3|5|<.01",
      "5.|A G D |2097.7|16|<.01|GD |1220.6|5|<.01",
      "6.|G D |2327.7|17|<.01|A |230.0|1|<.01",
      "7.|D |2490.6|18|<.01|G |162.9|1|<.01",
      "8.|0|2650.1|23|<.01|D |159.5|5|<.01",
  };
  for (int r = 1; r <= 8; ++r) EXPECT_EQ(Row(modelGrid, r, 9), Split(rows[r - 1])) << "row " << r;
}

// The guide says that the Titanic table's models whose margins hold empty cells are marked M.
TEST_F(UserGuideTest, TitanicModelsWithEmptyMarginsAreMarked) {
  auto window = Start();
  window->show();
  window->OpenStartFile(QStringLiteral(QORA_EXAMPLES_DIR "/titanic.txt"));
  ASSERT_EQ(window->current().ConTable.NCells, 32);
  QTableView* modelGrid = AllModelsComputed(*window);
  ASSERT_NE(modelGrid, nullptr);
  EXPECT_TRUE(GridText(modelGrid, 2, 0).endsWith(QLatin1Char('M'))) << GridText(modelGrid, 2, 0).toStdString();
}

}  // namespace
}  // namespace qora::test
