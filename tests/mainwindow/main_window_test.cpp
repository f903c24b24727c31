// Start-up, settings store, recent files, closing and the commands that open dialogs.

#include "tests/mainwindow/main_window_fixture.h"

#include "core/stat_text.h"
#include "results/results_window.h"
#include "ui/screen_fit.h"
#include "ui/settings_store.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/grid_access.h"
#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/mainwindow/url_catcher.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <unistd.h>

namespace qora::test {
namespace {

using ui::Answer;

QStringList VisibleRecentFiles(TQORAMain& window) {
  QStringList captions;
  for (int i = 1; i <= 5; ++i) {
    QAction* item = window.findChild<QAction*>(QStringLiteral("LastFile%1").arg(i));
    if (item != nullptr && item->isVisible()) captions << item->text();
  }
  return captions;
}

TEST_F(MainWindowTest, FirstRunStartsWithDefaultsAndTheDefaultTable) {
  auto window = Start();
  window->show();
  const TQoraSettings& s = window->settings();
  EXPECT_EQ(s.ConvergeIndex, 0);
  EXPECT_DOUBLE_EQ(s.Converge, 0.01);
  EXPECT_EQ(s.MaxIterIndex, 2);
  EXPECT_EQ(s.MaxIterations, 50);
  EXPECT_EQ(std::tuple(s.DigitsG2, s.DigitsRaw, s.DigitsAdj), std::tuple(1, 0, 2));
  EXPECT_EQ(s.DecSepIndex, 0);
  EXPECT_EQ(DecimalSeparator(), s.HostDecSep);
  EXPECT_FALSE(s.WriteLog);
  EXPECT_EQ(QDir::currentPath(), QDir::homePath()) << "no stored folder: the user's home";
  EXPECT_TRUE(VisibleRecentFiles(*window).isEmpty());
  EXPECT_EQ(window->font().family(), QStringLiteral("MS Sans Serif"));
  EXPECT_EQ(window->font().pointSize(), 10);
  EXPECT_EQ(window->results()->textFont().pointSize(), 10);
  // The results window follows the main window at the next turn of the event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->results()->isVisible(); }));

  EXPECT_EQ(window->windowTitle(), QStringLiteral("QORA4 - "));
  const TCurrentTable& table = window->current();
  EXPECT_FALSE(table.DataModified || table.TwoWayDataChanged || table.ModelsDataChanged);
  auto* grid = Find<QTableView>(window.get(), QStringLiteral("TableGrid"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(Header(grid, Qt::Horizontal, 0), QStringLiteral("C1"));
  EXPECT_EQ(Header(grid, Qt::Horizontal, 1), QStringLiteral("C2"));
  EXPECT_EQ(Header(grid, Qt::Vertical, 0), QStringLiteral("B1"));
  EXPECT_EQ(Header(grid, Qt::Vertical, 1), QStringLiteral("B2"));
  EXPECT_EQ(Find<QLabel>(window.get(), QStringLiteral("Label1"))->text(), QStringLiteral("| C   Grand total = 0"));
  EXPECT_EQ(Find<QLabel>(window.get(), QStringLiteral("Label2"))->text(), QStringLiteral("B"));
  EXPECT_EQ(Find<QLabel>(window.get(), QStringLiteral("Label3"))->text(), QStringLiteral("A"));
  auto* list = Find<QComboBox>(window.get(), QStringLiteral("ComboBox3"));
  EXPECT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentText(), QStringLiteral("A1"));
  EXPECT_TRUE(Find<QLabel>(window.get(), QStringLiteral("Label4"))->isHidden());
  EXPECT_TRUE(Find<QComboBox>(window.get(), QStringLiteral("ComboBox4"))->isHidden());
  EXPECT_EQ(window->width(), 570);
  EXPECT_EQ(window->height() - window->menuBar()->sizeHint().height() - window->statusBar()->sizeHint().height(), 236);
  EXPECT_TRUE(window->close());
}

TEST_F(MainWindowTest, AWideTableKeepsTheWindowWhollyOnTheScreen) {
  auto window = Start();
  window->show();
  window->current().ConTable = MakeTable({6, 30});
  window->ShowConTable();
  const QRect screen = window->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(window->frameGeometry())) << "the row totals stay in sight";
  EXPECT_TRUE(screen.contains(window->results()->frameGeometry()));
}

// The results window is placed when the main window first shows; a start file then makes the
// main window taller, and the results must move off it again.
TEST_F(MainWindowTest, TheResultsWindowLeavesRoomForTheStartFilesTable) {
  auto window = Start();
  window->show();
  ScriptedDialogs dialogs;
  window->OpenStartFile(QStringLiteral(QORA_EXAMPLES_DIR "/hair-eye.txt"));
  ASSERT_EQ(window->current().ConTable.NLevels[1], 4);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->results()->isVisible(); }));
  const QRect screen = window->screen()->availableGeometry();
  EXPECT_FALSE(window->results()->frameGeometry().intersects(window->frameGeometry()));
  EXPECT_TRUE(screen.contains(window->results()->frameGeometry()));
  EXPECT_TRUE(screen.contains(window->frameGeometry()));
}

TEST(ScreenFitTest, WindowsAreLimitedToTheScreenAndTheResultsGoWhereThereIsRoom) {
  const QRect screen(0, 0, 1024, 768);
  EXPECT_EQ(ui::FitRect({90, 30, 1600, 400}, screen), QRect(0, 30, 1024, 400));
  EXPECT_EQ(ui::FitRect({900, 700, 300, 200}, screen), QRect(724, 568, 300, 200));
  EXPECT_EQ(ui::FitRect({-50, -20, 300, 900}, screen), QRect(0, 0, 300, 768));
  EXPECT_EQ(ui::FitRect({10, 10, 300, 200}, screen), QRect(10, 10, 300, 200)) << "a window that fits stays";

  const QSize results(592, 446);
  EXPECT_EQ(ui::BesideOrBelow({0, 0, 400, 300}, results, screen), QRect(QPoint(400, 0), results));
  EXPECT_EQ(ui::BesideOrBelow({90, 30, 570, 290}, results, screen), QRect(QPoint(90, 320), results));
  EXPECT_TRUE(screen.contains(ui::BesideOrBelow({0, 0, 1024, 600}, results, screen))) << "no room: on the screen";

  // A strip too small for the whole window takes it smaller rather than let it cover the other.
  const QSize smallest(320, 200);
  EXPECT_EQ(ui::BesideOrBelow({90, 30, 732, 346}, results, screen, smallest), QRect(90, 376, 592, 392));
  EXPECT_EQ(ui::BesideOrBelow({0, 0, 600, 700}, results, screen, smallest), QRect(600, 0, 424, 446));
  EXPECT_TRUE(ui::BesideOrBelow({0, 0, 900, 700}, results, screen, smallest).intersects({0, 0, 900, 700}))
      << "strips smaller than the smallest size: covering is the only way left";

  // Content wider than the screen shows a horizontal bar, which needs height; that may in turn
  // call for a vertical bar.
  const QSize room(1000, 700);
  EXPECT_EQ(ui::WithScrollBarRoom({800, 600}, room, 16), QSize(800, 600)) << "fits: no bars";
  EXPECT_EQ(ui::WithScrollBarRoom({1500, 400}, room, 16), QSize(1500, 416));
  EXPECT_EQ(ui::WithScrollBarRoom({600, 900}, room, 16), QSize(616, 900));
  EXPECT_EQ(ui::WithScrollBarRoom({1500, 690}, room, 16), QSize(1516, 706)) << "the bar's height needs the other";
  EXPECT_EQ(ui::WithScrollBarRoom({990, 900}, room, 16), QSize(1006, 916));
}

struct StoredCase {
  const char* name;
  const char* value;
  std::function<bool(const TQoraSettings&)> holds;
  const char* what;
};

TEST_F(MainWindowTest, StoredValuesAreReadAndBadOnesGiveTheirDefaults) {
  const std::vector<StoredCase> cases{
      {"MaxIterIndex", "1", [](const TQoraSettings& s) { return s.MaxIterations == 25; }, "25 iterations"},
      {"MaxIterIndex", "3", [](const TQoraSettings& s) { return s.MaxIterations == 100; }, "100 iterations"},
      {"MaxIterIndex", "4", [](const TQoraSettings& s) { return s.MaxIterIndex == 2 && s.MaxIterations == 50; }, "default"},
      {"MaxIterIndex", "-1", [](const TQoraSettings& s) { return s.MaxIterations == 50; }, "default"},
      {"ConvergeIndex", "2", [](const TQoraSettings& s) { return s.Converge == 0.10; }, "0.10"},
      {"ConvergeIndex", "3", [](const TQoraSettings& s) { return s.ConvergeIndex == 0 && s.Converge == 0.01; }, "default"},
      {"ConvergeIndex", "one", [](const TQoraSettings& s) { return s.Converge == 0.01; }, "default"},
      {"DigitsG2", "4", [](const TQoraSettings& s) { return s.DigitsG2 == 4; }, "4"},
      {"DigitsG2", "2x", [](const TQoraSettings& s) { return s.DigitsG2 == 1; }, "default"},
      {"DigitsRaw", "9", [](const TQoraSettings& s) { return s.DigitsRaw == 0; }, "default"},
      {"DigitsAdj", "", [](const TQoraSettings& s) { return s.DigitsAdj == 2; }, "default"},
      {"DecSepIndex", "7", [](const TQoraSettings& s) { return s.DecSepIndex == 0; }, "default"},
      {"WriteLog", "1", [](const TQoraSettings& s) { return s.WriteLog; }, "on"},
      {"WriteLog", "yes", [](const TQoraSettings& s) { return !s.WriteLog; }, "off"},
      {"ExactDf", "1", [](const TQoraSettings& s) { return s.ExactDf && !s.InfoCriteria && !s.FisherExact; }, "on"},
      {"InfoCriteria", "1", [](const TQoraSettings& s) { return s.InfoCriteria; }, "on"},
      {"FisherExact", "1", [](const TQoraSettings& s) { return s.FisherExact; }, "on"},
      {"FisherExact", "2", [](const TQoraSettings& s) { return !s.FisherExact; }, "off"},
      {"AssociationMeasures", "1",
       [](const TQoraSettings& s) { return s.AssociationMeasures && !s.ResidualPValues && !s.ExactPValues; }, "on"},
      {"ResidualPValues", "1", [](const TQoraSettings& s) { return s.ResidualPValues; }, "on"},
      {"StratifiedTests", "1", [](const TQoraSettings& s) { return s.StratifiedTests; }, "on"},
      {"SquareTableTests", "1", [](const TQoraSettings& s) { return s.SquareTableTests; }, "on"},
      {"ExactPValues", "1", [](const TQoraSettings& s) { return s.ExactPValues && !s.SquareTableTests; }, "on"},
      {"ExactPValues", "on", [](const TQoraSettings& s) { return !s.ExactPValues; }, "off"},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value + " gives " + c.what);
    SetUp();
    Store(QString::fromLatin1(c.name), QString::fromLatin1(c.value));
    auto window = Start();
    EXPECT_TRUE(c.holds(window->settings()));
  }
}

TEST_F(MainWindowTest, StoredSeparatorFolderAndFontsApplyAtStartUp) {
  Store(QStringLiteral("DecSepIndex"), QStringLiteral("2"));
  Store(QStringLiteral("DataDirectory"), Folder());
  Store(QStringLiteral("MainFontSize"), QStringLiteral("14"));
  Store(QStringLiteral("ResuFontName"), QStringLiteral("DejaVu Sans Mono"));
  Store(QStringLiteral("ResuFontSize"), QStringLiteral("huge"));
  QDir::setCurrent(QDir::tempPath());
  auto window = Start();
  EXPECT_EQ(DecimalSeparator(), ',');
  EXPECT_EQ(QDir::current(), QDir(Folder()));
  EXPECT_EQ(window->font().pointSize(), 14);
  EXPECT_EQ(window->results()->textFont().family(), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_EQ(window->results()->textFont().pointSize(), 10);
  SetDecimalSeparator('.');
}

TEST_F(MainWindowTest, MissingStoredFolderFallsBackToHome) {
  Store(QStringLiteral("DataDirectory"), TempPath(QStringLiteral("no/such/folder")));
  auto window = Start();
  EXPECT_EQ(QDir::currentPath(), QDir::homePath());
}

TEST_F(MainWindowTest, SettingsWrittenAtExitAreReadAtTheNextStart) {
  Store(QStringLiteral("MaxIterIndex"), QStringLiteral("3"));
  Store(QStringLiteral("DigitsAdj"), QStringLiteral("4"));
  Store(QStringLiteral("WriteLog"), QStringLiteral("1"));
  Store(QStringLiteral("InfoCriteria"), QStringLiteral("1"));
  Store(QStringLiteral("StratifiedTests"), QStringLiteral("1"));
  {
    ScriptedDialogs dialogs;
    auto window = Start();
    window->show();
    QDir::setCurrent(Folder());  // as a file dialog would
    window->AddLastFile(TempPath(QStringLiteral("a.qdf")));
    window->AddLastFile(TempPath(QStringLiteral("b.txt")));
    dialogs.expectFont(QFont(QStringLiteral("DejaVu Sans"), 13));
    Action(*window, "RunChangeFont")->trigger();
    EXPECT_EQ(window->font().pointSize(), 13);
    EXPECT_TRUE(window->close());
  }
  EXPECT_EQ(Stored(QStringLiteral("MaxIterIndex")), QStringLiteral("3"));
  EXPECT_EQ(Stored(QStringLiteral("WriteLog")), QStringLiteral("1"));
  EXPECT_EQ(Stored(QStringLiteral("ConvergeIndex")), QStringLiteral("0"));
  EXPECT_EQ(Stored(QStringLiteral("InfoCriteria")), QStringLiteral("1"));
  EXPECT_EQ(Stored(QStringLiteral("ExactDf")), QStringLiteral("0"));
  EXPECT_EQ(Stored(QStringLiteral("StratifiedTests")), QStringLiteral("1"));
  EXPECT_EQ(Stored(QStringLiteral("ExactPValues")), QStringLiteral("0"));
  EXPECT_EQ(Stored(QStringLiteral("LastFile1")), TempPath(QStringLiteral("b.txt")));

  QDir::setCurrent(QDir::tempPath());
  auto again = Start();
  EXPECT_EQ(again->settings().MaxIterations, 100);
  EXPECT_EQ(again->settings().DigitsAdj, 4);
  EXPECT_TRUE(again->settings().WriteLog);
  EXPECT_TRUE(again->settings().InfoCriteria);
  EXPECT_TRUE(again->settings().StratifiedTests);
  EXPECT_EQ(QDir::current(), QDir(Folder())) << "the folder in force at exit is restored";
  EXPECT_EQ(VisibleRecentFiles(*again), (QStringList{QStringLiteral("b.txt"), QStringLiteral("a.qdf")}));
  EXPECT_EQ(again->font().family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(again->font().pointSize(), 13);
}

QString StoreFile() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(SettingsOrganization),
                   QString::fromLatin1(SettingsApplication))
      .fileName();
}

QByteArray FileBytes(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(MainWindowTest, StoredTextsComeBackAsWrittenAndOtherEntriesStay) {
  const QString odd = QStringLiteral(" @a;b,c=d \"q\" \\x1 \u00e9\U0001F600\t7 ");
  Store(QStringLiteral("FutureOption"), QStringLiteral("kept, as it was"));
  {
    QSettings store(StoreFile(), QSettings::IniFormat);
    store.setValue(QStringLiteral("Window/Size"), QStringLiteral("640x480"));
  }
  TStoredSettings stored = ReadStoredSettings(Folder());
  stored.dataDirectory = odd;
  stored.lastFiles[0] = QStringLiteral("/data/R&D, 2019; \"final\".qdf");
  stored.mainFontName = QStringLiteral("@Font");
  ASSERT_EQ(WriteStoredSettings(stored), QString());
  const TStoredSettings read = ReadStoredSettings(Folder());
  EXPECT_EQ(read.dataDirectory, odd);
  EXPECT_EQ(read.lastFiles[0], stored.lastFiles[0]);
  EXPECT_EQ(read.mainFontName, QStringLiteral("@Font"));
  EXPECT_EQ(Stored(QStringLiteral("FutureOption")), QStringLiteral("kept, as it was"));
  EXPECT_EQ(Stored(QStringLiteral("Window/Size")), QStringLiteral("640x480"));
}

struct StoreFailure {
  const char* name;
  bool readOnlyFolder;  // else a full disk
};

void PrintTo(const StoreFailure& f, std::ostream* os) { *os << f.name; }

class SettingsNotWritten : public MainWindowTest, public ::testing::WithParamInterface<StoreFailure> {};

TEST_P(SettingsNotWritten, AreReportedOnceNamingTheFileAndTheOldStoreStays) {
  if (GetParam().readOnlyFolder && geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  Store(QStringLiteral("DigitsAdj"), QStringLiteral("4"));
  const QString store = StoreFile();
  const QByteArray before = FileBytes(store);
  auto window = Start();
  window->settings().DigitsAdj = 3;
  ScriptedDialogs dialogs;
  dialogs.expectMessage();
  const QString folder = QFileInfo(store).absolutePath();
  if (GetParam().readOnlyFolder) {
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_TRUE(window->close());
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  } else {
    const FileSizeLimit limit(static_cast<rlim_t>(before.size()));
    EXPECT_TRUE(window->close());
  }
  ASSERT_EQ(dialogs.shown().size(), 1U);
  EXPECT_EQ(dialogs.shown()[0].messageKind, ui::MsgKind::Error);
  EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("Cannot save ") + QFileInfo(store).fileName() +
                                            QStringLiteral(" in ") + folder + QStringLiteral(": ")))
      << dialogs.lastText().toStdString();
  EXPECT_EQ(FileBytes(store), before);
}

INSTANTIATE_TEST_SUITE_P(Store, SettingsNotWritten,
                         ::testing::Values(StoreFailure{"on_a_full_disk", false},
                                           StoreFailure{"in_a_read_only_folder", true}));

TEST_F(MainWindowTest, RecentFilesKeepRepeatsAndIgnoreTheNewestAgain) {
  auto window = Start();
  const QString a = TempPath(QStringLiteral("a.qdf"));
  const QString b = TempPath(QStringLiteral("b.qdf"));
  for (const QString& name : {a, b, a}) window->AddLastFile(name);
  const QStringList expected{QStringLiteral("a.qdf"), QStringLiteral("b.qdf"), QStringLiteral("a.qdf")};
  EXPECT_EQ(VisibleRecentFiles(*window), expected);
  window->AddLastFile(a);
  EXPECT_EQ(VisibleRecentFiles(*window), expected);
}

TEST_F(MainWindowTest, ARecentFileNameIsShownAsItIsWithoutAShortcut) {
  auto window = Start();
  window->AddLastFile(TempPath(QStringLiteral("R&D survey.qdf")));
  const QString caption = VisibleRecentFiles(*window).value(0);
  EXPECT_TRUE(QKeySequence::mnemonic(caption).isEmpty()) << caption.toStdString();
  EXPECT_EQ(QString(caption).replace(QStringLiteral("&&"), QStringLiteral("&")), QStringLiteral("R&D survey.qdf"));
}

TEST_F(MainWindowTest, ARecentFileThatIsGoneIsReportedAndKept) {
  Store(QStringLiteral("LastFile1"), TempPath(QStringLiteral("gone.qdf")));
  auto window = Start();
  ScriptedDialogs dialogs;
  dialogs.expectMessage();
  Action(*window, "LastFile1")->trigger();
  ASSERT_EQ(dialogs.shown().size(), 1U);
  EXPECT_EQ(dialogs.shown()[0].messageKind, ui::MsgKind::Error);
  EXPECT_EQ(dialogs.lastText(), QStringLiteral("gone.qdf not found."));
  EXPECT_EQ(VisibleRecentFiles(*window), QStringList{QStringLiteral("gone.qdf")});
  EXPECT_EQ(window->windowTitle(), QStringLiteral("QORA4 - "));
}

// ---- closing with a modified table ----

TEST_F(MainWindowTest, CloseAsksAboutAModifiedTableAndCancelKeepsRunning) {
  auto window = Start();
  window->show();
  window->current().MarkChanged();
  ScriptedDialogs dialogs;
  dialogs.expectConfirm(Answer::Cancel);
  EXPECT_FALSE(window->close());
  EXPECT_EQ(dialogs.lastText(), QStringLiteral("Do you want to save the data to a file?"));
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->current().DataModified);
  EXPECT_TRUE(Stored(QStringLiteral("MaxIterIndex")).isEmpty()) << "nothing is written while the program runs on";

  dialogs.expectConfirm(Answer::No);
  EXPECT_TRUE(window->close());
  EXPECT_EQ(Stored(QStringLiteral("MaxIterIndex")), QStringLiteral("2"));
}

TEST_F(MainWindowTest, TheResultsAreOfferedAfterTheTableAndOnlyIfTheTableQuestionLetsGo) {
  auto window = Start();
  window->show();
  window->current().MarkChanged();
  window->addResultsLine(QStringLiteral("unsaved results"));
  ScriptedDialogs dialogs;
  dialogs.expectConfirm(Answer::Cancel);
  EXPECT_FALSE(window->close());
  EXPECT_EQ(dialogs.shown().size(), 1U);

  dialogs.expectConfirm(Answer::No);
  dialogs.expectConfirm(Answer::Cancel);
  EXPECT_FALSE(window->close());
  EXPECT_EQ(dialogs.texts().mid(1), (QStringList{QStringLiteral("Do you want to save the data to a file?"),
                                                 QStringLiteral("Save results to a text file?")}));
  EXPECT_TRUE(window->isVisible());

  dialogs.expectConfirm(Answer::No);
  dialogs.expectConfirm(Answer::No);
  EXPECT_TRUE(window->close());
}

TEST_F(MainWindowTest, YesThenCancelledSaveStopsTheClose) {
  auto window = Start();
  window->show();
  window->current().MarkChanged();
  ScriptedDialogs dialogs;
  dialogs.expectConfirm(Answer::Yes);
  dialogs.expectSaveFile(QString());
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->current().DataModified);
  ASSERT_EQ(dialogs.shown().size(), 2U);
  EXPECT_EQ(dialogs.shown()[1].text, QStringLiteral("Save QORA data file"));
}

TEST_F(MainWindowTest, YesThenFailedSaveStopsTheCloseAndChangesNothing) {
  auto window = Start();
  window->show();
  window->current().MarkChanged();
  const QString resultsBefore = window->results()->text();
  ScriptedDialogs dialogs;
  dialogs.expectConfirm(Answer::Yes);
  dialogs.expectSaveFile(TempPath(QStringLiteral("no/such/folder/t.qdf")));
  dialogs.expectMessage();
  EXPECT_FALSE(window->close());
  EXPECT_EQ(dialogs.shown().back().messageKind, ui::MsgKind::Error);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->current().DataModified);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("QORA4 - "));
  EXPECT_TRUE(VisibleRecentFiles(*window).isEmpty());
  EXPECT_EQ(window->results()->text(), resultsBefore);
  EXPECT_TRUE(window->logLines().isEmpty());
}

TEST_F(MainWindowTest, TheResultsWindowsExitClosesTheProgram) {
  auto window = Start();
  window->show();
  emit window->results()->exitRequested();
  EXPECT_FALSE(window->isVisible());
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->results()->isVisible()) << "nor does it come up after the program closed";
  EXPECT_EQ(Stored(QStringLiteral("DigitsG2")), QStringLiteral("1"));
}

TEST_F(MainWindowTest, ExitCommandRunsTheSameQuestions) {
  auto window = Start();
  window->show();
  window->current().MarkChanged();
  ScriptedDialogs dialogs;
  dialogs.expectConfirm(Answer::Cancel);
  Action(*window, "FileExit1")->trigger();
  EXPECT_TRUE(window->isVisible());
}

// ---- commands, menus and dialogs ----

TEST_F(MainWindowTest, CommandsCarryTheirCaptionsHintsAndShortcuts) {
  auto window = Start();
  const struct {
    const char* name;
    const char* caption;
    const char* hint;
    QKeySequence shortcut;
    bool enabled;
  } commands[] = {
      {"FileOpen1", "&Open...", "Open an existing data file...", QKeySequence(QStringLiteral("Ctrl+O")), true},
      {"FileSave1", "&Save", "Save the current table", QKeySequence(QStringLiteral("Ctrl+S")), true},
      {"FileSaveAs1", "Save &As...", "Save the current table As...", QKeySequence(QStringLiteral("Ctrl+Shift+S")), true},
      {"FileExit1", "E&xit", "Exit QORA", QKeySequence(QStringLiteral("Ctrl+Alt+X")), true},
      {"EditUndo", "Undo", "Undo", QKeySequence(QStringLiteral("Ctrl+Z")), false},
      {"EditRedo", "Redo", "Redo", QKeySequence(QStringLiteral("Ctrl+Shift+Z")), false},
      {"EditCut", "Cut", "Cut", QKeySequence(QStringLiteral("Ctrl+X")), true},
      {"EditCopy", "Copy", "Copy", QKeySequence(QStringLiteral("Ctrl+C")), true},
      {"EditPaste", "Paste", "Paste", QKeySequence(QStringLiteral("Ctrl+V")), true},
      {"EditDelete", "Delete", "Delete", QKeySequence(QStringLiteral("Ctrl+Del")), true},
      {"EditSelectAll", "Select all", "Select all", QKeySequence(QStringLiteral("Ctrl+A")), true},
      {"RunNewTable", "&Define a new table", "Define a new table", {}, true},
      {"RunModifyTable", "&Modify this table", "Modify this table", {}, true},
      {"RunShowTwoWay", "Examine as &two-way tables", "Examine as two-way tables", {}, true},
      {"RunSpecifyModels", "Specify &log-linear models", "Specify log-linear models", {}, true},
      {"RunChangeFont", "Change QORA &font...", "Change QORA font...", {}, true},
      {"RunQoraOptions", "Change QORA &options", "Change QORA options", {}, true},
      {"HelpAbout", "Info about QORA", "Info about QORA", {}, true},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    QAction* action = Action(*window, c.name);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QString::fromLatin1(c.caption));
    EXPECT_EQ(action->toolTip(), QString::fromLatin1(c.hint));
    EXPECT_EQ(action->shortcut(), c.shortcut);
    EXPECT_EQ(action->isEnabled(), c.enabled);
  }
  for (const char* button : {"ToolButtonOpen", "ToolButtonSave", "ToolButtonSaveAs", "ToolButtonDefineTable",
                             "ToolButtonModifyTable", "ToolButtonExamineTwoWay", "ToolButtonMakeModels",
                             "ToolButtonAbout"}) {
    EXPECT_NE(window->findChild<QWidget*>(QString::fromLatin1(button)), nullptr) << button;
  }
  QStringList menus;
  for (QAction* menu : window->menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&Run"),
                                QStringLiteral("&Help")}));
}

TEST_F(MainWindowTest, AboutBoxSendsMailThroughTheSystem) {
  auto window = Start();
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
  QString title;
  WhenModal([&](QWidget* about) {
    title = about->windowTitle();
    auto* email = Find<QLabel>(about, QStringLiteral("EmailLabel"));
    if (email == nullptr) return;
    EXPECT_EQ(email->toolTip(), QStringLiteral("Click here to send mail"));
    QTest::mouseClick(email, Qt::LeftButton);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toString(), QStringLiteral("mailto:") + email->text());
    QTest::mouseClick(Find<QPushButton>(about, QStringLiteral("OKButton")), Qt::LeftButton);
    EXPECT_FALSE(about->isVisible());
  });
  Action(*window, "HelpAbout")->trigger();
  QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
  EXPECT_EQ(title, QStringLiteral("About QORA 3.0"));
}

TEST_F(MainWindowTest, OptionsCommandOpensTheOptionsDialogModally) {
  auto window = Start();
  bool opened = false;
  WhenModal([&](QWidget* dialog) { opened = qobject_cast<QDialog*>(dialog) != nullptr; });
  Action(*window, "RunQoraOptions")->trigger();
  EXPECT_TRUE(opened);
}

TEST_F(MainWindowTest, FocusOpenFormFindsOnlyAVisibleWindowOfThatName) {
  auto window = Start();
  QWidget analysis;
  analysis.setObjectName(QStringLiteral("ExamineTwoWay"));
  EXPECT_FALSE(window->FocusOpenForm(QStringLiteral("ExamineTwoWay")));
  analysis.show();
  EXPECT_TRUE(window->FocusOpenForm(QStringLiteral("ExamineTwoWay")));
  EXPECT_FALSE(window->FocusOpenForm(QStringLiteral("MakeModels")));
}

TEST_F(MainWindowTest, FontCommandCancelledKeepsTheFont) {
  auto window = Start();
  const QFont before = window->font();
  ScriptedDialogs dialogs;
  dialogs.expectFont(std::nullopt);
  Action(*window, "RunChangeFont")->trigger();
  EXPECT_EQ(window->font(), before);
}

}  // namespace
}  // namespace qora::test
