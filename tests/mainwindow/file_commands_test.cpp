// Open, Save, Save As and the log file, as the main window runs them.

#include "tests/mainwindow/main_window_fixture.h"

#include "results/results_window.h"
#include "tests/support/grid_access.h"
#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTableView>

namespace qora::test {
namespace {

using ui::Answer;

// The file is opened without the Text flag, so the CR LF ends in the test data reach the disk
// unchanged, and old contents are cut off first. A failed ASSERT leaves only this helper; the
// calling test runs on.
void WriteText(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

// A file that cannot be opened reads as empty, just like an empty file. Compare the result with a
// text that is not empty, or check separately that the file exists.
QByteArray ReadText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two factors, Sex and Vote, with a structural zero in the last cell.
const QByteArray VoteFile =
    "QORA Data File, saved 12/14/2018 10:30:00\r\n6\t2\t2\t3\r\nS\tSex\tMale\tFemale\r\n"
    "V\tVote\tYes\tNo\tMaybe\r\n12\t15\r\n7\t9\r\n3\t-1\r\n";

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test
// body. What stands above it has already run by then.
#define REQUIRE_TABLE_FILES()                                                   \
  if (!TableFilesAvailable()) GTEST_SKIP() << "needs the real table-file reader and writer"

// The empty name scripted here is what a canceled file dialog answers. The command must stop after
// that one dialog and leave the caption without a file name.
TEST_F(MainWindowTest, OpenDialogAsksForAQoraDataFile) {
  auto window = Start();
  ScriptedDialogs dialogs;
  dialogs.expectOpenFile(QString());
  Action(*window, "FileOpen1")->trigger();
  ASSERT_EQ(dialogs.shown().size(), 1U);
  const ui::FileDialogRequest& request = dialogs.shown()[0].request;
  EXPECT_EQ(request.title, QStringLiteral("Open QORA data file"));
  EXPECT_EQ(request.defaultSuffix, QStringLiteral("txt"));
  // Case files come as .txt, .tsv or .tab; all are listed at first sight.
  const QString firstFilter = request.filter.section(QStringLiteral(";;"), 0, 0);
  for (const char* pattern : {"*.txt", "*.qdf", "*.tsv", "*.tab"}) {
    EXPECT_TRUE(firstFilter.contains(QLatin1String(pattern))) << pattern;
  }
  EXPECT_EQ(window->windowTitle(), QStringLiteral("QORA4 - "));
}

TEST_F(MainWindowTest, OpeningAFileReplacesTheTableAndSetsTheAnalysisFlags) {
  REQUIRE_TABLE_FILES();
  const QString path = TempPath(QStringLiteral("vote.qdf"));
  WriteText(path, VoteFile);
  auto window = Start();
  window->show();
  ScriptedDialogs dialogs;
  dialogs.expectOpenFile(path);
  Action(*window, "FileOpen1")->trigger();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("QORA4 - vote.qdf"));
  EXPECT_EQ(window->tableFileName(), path);
  const TCurrentTable& current = window->current();
  EXPECT_FALSE(current.DataModified);
  EXPECT_TRUE(current.TwoWayDataChanged && current.ModelsDataChanged);
  auto* grid = Find<QTableView>(window.get(), QStringLiteral("TableGrid"));
  ASSERT_EQ(Rows(grid), 2);
  ASSERT_EQ(Cols(grid), 3);
  // The file's last count is -1, the mark of a structural zero, which the grid shows as a star and
  // not as a number.
  EXPECT_EQ(GridText(grid, 1, 2), QStringLiteral("*"));
  EXPECT_EQ(GridText(grid, 0, 1), QStringLiteral("7"));
  // isHidden() looks at the widget's own state; isVisible() would also be false if merely a parent
  // were hidden.
  EXPECT_TRUE(Find<QComboBox>(window.get(), QStringLiteral("ComboBox3"))->isHidden());
  auto* recent = Action(*window, "LastFile1");
  EXPECT_TRUE(recent->isVisible());
  EXPECT_EQ(recent->text(), QStringLiteral("vote.qdf"));
  // Opening also moves the current directory of the whole process to the file's folder.
  EXPECT_EQ(QDir::current(), QDir(Folder()));

  // The recent-file item opens the file again, after the offer to save.
  window->current().ConTable.OBS[1] = 99;
  // Writing to OBS directly raises no flag. Without MarkChanged() the table would not count as
  // modified and the question scripted next would not come.
  window->current().MarkChanged();
  dialogs.expectConfirm(Answer::No);
  // No file dialog is scripted here: the item already knows its file, so the save question is the
  // only dialog.
  recent->trigger();
  EXPECT_EQ(window->current().ConTable.OBS[1], 12);
  EXPECT_FALSE(window->current().DataModified);
  EXPECT_FALSE(Action(*window, "LastFile2")->isVisible()) << "the newest file again changes no list";
}

// This test also runs where the real reader is not available, so it asks only for some error text
// and not for its wording.
TEST_F(MainWindowTest, AFileThatCannotBeReadLeavesEverythingAsItWas) {
  const QString path = TempPath(QStringLiteral("notes.qdf"));
  WriteText(path, "shopping list\r\n");
  auto window = Start();
  // A count of 17 tells the kept table from a freshly made default one, which has three factors as
  // well. DataModified is not raised, so no save question is scripted below.
  window->current().ConTable.OBS[3] = 17;
  window->ShowConTable();
  ScriptedDialogs dialogs;
  dialogs.expectOpenFile(path);
  dialogs.expectMessage();
  Action(*window, "FileOpen1")->trigger();
  EXPECT_FALSE(dialogs.lastText().isEmpty());
  EXPECT_EQ(window->current().ConTable.NFactors, 3);
  EXPECT_EQ(window->current().ConTable.OBS[3], 17);
  EXPECT_FALSE(window->current().TwoWayDataChanged);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("QORA4 - "));
  EXPECT_FALSE(Action(*window, "LastFile1")->isVisible());
  // overrideCursor() is null only when each setOverrideCursor() has been matched by a restore, so
  // this catches a failed read that returns without restoring the pointer.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy pointer ends with the read";
}

// A file named on the command line opens as the Open command would open it.
TEST_F(MainWindowTest, TheStartFileOpensAsTheOpenCommandWould) {
  REQUIRE_TABLE_FILES();
  // The file lies in a subfolder so that the check of the current directory at the end can tell
  // the file's folder from the test folder.
  QDir(Folder()).mkdir(QStringLiteral("tables"));
  const QString path = TempPath(QStringLiteral("tables/vote.qdf"));
  WriteText(path, VoteFile);
  auto window = Start();
  window->show();
  ScriptedDialogs dialogs;
  window->OpenStartFile(path);
  EXPECT_TRUE(dialogs.shown().empty());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("QORA4 - vote.qdf"));
  EXPECT_EQ(window->current().ConTable.NCells, 6);
  EXPECT_EQ(Action(*window, "LastFile1")->text(), QStringLiteral("vote.qdf"));
  EXPECT_EQ(QDir::current(), QDir(TempPath(QStringLiteral("tables"))));
}

TEST_F(MainWindowTest, AMissingStartFileIsReportedAndNothingChanges) {
  auto window = Start();
  window->show();
  // QDir::current() returns a value holding the path of this moment, so a later change of
  // directory would show in the comparison at the end.
  const QDir before = QDir::current();
  ScriptedDialogs dialogs;
  dialogs.expectMessage();
  window->OpenStartFile(TempPath(QStringLiteral("gone.qdf")));
  EXPECT_EQ(dialogs.lastText(), QStringLiteral("gone.qdf not found."));
  EXPECT_EQ(window->current().ConTable.NFactors, 3);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("QORA4 - "));
  EXPECT_FALSE(Action(*window, "LastFile1")->isVisible());
  EXPECT_EQ(QDir::current(), before);
}

// Neither pass gets as far as reading the file, so the real reader is not required. The script
// follows the order of the command: the file is chosen first, and only then comes the question
// about the modified table.
TEST_F(MainWindowTest, OpeningOverAModifiedTableAsksAndCancelKeepsIt) {
  const QString path = TempPath(QStringLiteral("vote.qdf"));
  WriteText(path, VoteFile);
  auto window = Start();
  window->current().MarkChanged();
  ScriptedDialogs dialogs;
  dialogs.expectOpenFile(path);
  dialogs.expectConfirm(Answer::Cancel);
  Action(*window, "FileOpen1")->trigger();
  EXPECT_EQ(window->current().ConTable.NFactors, 3);
  EXPECT_TRUE(window->current().DataModified);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("QORA4 - "));

  // Yes, then no save: the table the user wanted kept is not replaced.
  dialogs.expectOpenFile(path);
  dialogs.expectConfirm(Answer::Yes);
  dialogs.expectSaveFile(QString());
  Action(*window, "FileOpen1")->trigger();
  EXPECT_EQ(window->current().ConTable.NFactors, 3);
  EXPECT_TRUE(window->current().DataModified);
}

TEST_F(MainWindowTest, SaveWithoutANameRunsSaveAs) {
  auto window = Start();
  ScriptedDialogs dialogs;
  dialogs.expectSaveFile(QString());
  Action(*window, "FileSave1")->trigger();
  ASSERT_EQ(dialogs.shown().size(), 1U);
  EXPECT_EQ(dialogs.shown()[0].request.title, QStringLiteral("Save QORA data file"));
  EXPECT_EQ(dialogs.shown()[0].request.defaultSuffix, QStringLiteral("txt"));
}

TEST_F(MainWindowTest, SavingReportsTheSaveAndClearsOnlyDataModified) {
  REQUIRE_TABLE_FILES();
  auto window = Start();
  window->show();
  window->current().ConTable.OBS[2] = StructuralZero;
  window->current().ConTable.OBS[5] = 31;
  window->current().MarkChanged();
  // MarkChanged() raised both analysis flags; lowering one leaves them different. A save that set
  // both or cleared both would then fail one of the two checks below.
  window->current().TwoWayDataChanged = false;
  const QString path = TempPath(QStringLiteral("vote.qdf"));
  ScriptedDialogs dialogs;
  dialogs.expectSaveFile(path);
  Action(*window, "FileSaveAs1")->trigger();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("QORA4 - vote.qdf"));
  EXPECT_FALSE(window->current().DataModified);
  EXPECT_FALSE(window->current().TwoWayDataChanged) << "a save leaves the analysis flags alone";
  EXPECT_TRUE(window->current().ModelsDataChanged);
  EXPECT_EQ(Action(*window, "LastFile1")->text(), QStringLiteral("vote.qdf"));
  ASSERT_EQ(window->logLines().size(), 1);
  EXPECT_TRUE(window->logLines()[0].startsWith(QStringLiteral("vote.qdf file edited, ")));
  EXPECT_TRUE(window->results()->text().endsWith(window->logLines()[0]));

  // Save writes to the same name without asking; the file reads back as saved.
  Action(*window, "FileSave1")->trigger();
  EXPECT_EQ(window->logLines().size(), 2);
  // The table in memory is replaced first, so the structural zero and the 31 checked below can
  // come only from the file. DataModified is still false after the save, so opening asks nothing.
  window->current().ConTable = MakeDefaultTable();
  dialogs.expectOpenFile(path);
  Action(*window, "FileOpen1")->trigger();
  EXPECT_EQ(window->current().ConTable.OBS[2], StructuralZero);
  EXPECT_EQ(window->current().ConTable.OBS[5], 31);
}

TEST_F(MainWindowTest, LogLinesAreAppendedAtExitOnlyWhenLoggingIsOn) {
  REQUIRE_TABLE_FILES();
  const QString log = TempPath(QStringLiteral("~QORAlog.txt"));
  for (const bool logging : {false, true}) {
    SCOPED_TRACE(logging ? "logging on" : "logging off");
    SetUp();
    QFile::remove(log);
    // The earlier line shows whether the log is appended to or overwritten.
    WriteText(log, "earlier run\r\n");
    Store(QStringLiteral("DataDirectory"), Folder());
    // The settings are stored before Start(), so that the new window finds them.
    Store(QStringLiteral("WriteLog"), logging ? QStringLiteral("1") : QStringLiteral("0"));
    auto window = Start();
    window->show();
    ScriptedDialogs dialogs;
    dialogs.expectSaveFile(TempPath(QStringLiteral("one.qdf")));
    Action(*window, "FileSaveAs1")->trigger();
    dialogs.expectSaveFile(TempPath(QStringLiteral("two.qdf")));
    Action(*window, "FileSaveAs1")->trigger();
    // The lines are taken before the window closes because the expected log is built from them.
    // Their wording is not repeated here.
    const QStringList lines = window->logLines();
    ASSERT_EQ(lines.size(), 2);
    dialogs.expectConfirm(Answer::No);  // the save lines made the results unsaved
    EXPECT_TRUE(window->close());
    // Two saves make two lines. With logging on the file holds three, the earlier one first, each
    // ended by CR LF; with logging off it still holds just the earlier one.
    const QByteArray expected =
        logging ? "earlier run\r\n" + lines[0].toUtf8() + "\r\n" + lines[1].toUtf8() + "\r\n" : "earlier run\r\n";
    EXPECT_EQ(ReadText(log), expected);
  }
}

TEST_F(MainWindowTest, ANamedTableIsOfferedByNameAndYesSavesBeforeClosing) {
  auto window = Start();
  window->show();
  const QString path = TempPath(QStringLiteral("vote.qdf"));
  // Only the name is set; no such file exists yet. The question must quote the name without its
  // folder, and the file found at the end can come only from the save.
  window->setTableFileName(path);
  window->current().MarkChanged();
  ScriptedDialogs dialogs;
  dialogs.expectConfirm(Answer::Cancel);
  EXPECT_FALSE(window->close());
  EXPECT_EQ(dialogs.lastText(),
            QStringLiteral("vote.qdf has been modified. Do you want to save it (yes lets you rename)?"));

  // The skip stands here and not at the top because the Cancel half above writes no file and can
  // run without the real writer.
  REQUIRE_TABLE_FILES();
  dialogs.expectConfirm(Answer::Yes);
  dialogs.expectSaveFile(path);
  dialogs.expectConfirm(Answer::No);  // then the results, which now hold the save line
  EXPECT_TRUE(window->close());
  // shown() keeps counting through the test: 0 is the canceled question, 1 the question answered
  // Yes, 2 the save dialog.
  EXPECT_EQ(dialogs.shown()[2].request.fileName, path) << "the save dialog opens on the current name";
  EXPECT_TRUE(QFile::exists(path));
}

// Logging is on, but no save has made a line, so closing must not even create an empty log.
// Nothing is modified either, hence no scripted dialogs.
TEST_F(MainWindowTest, ARunWithoutSavesLeavesTheLogAlone) {
  Store(QStringLiteral("WriteLog"), QStringLiteral("1"));
  Store(QStringLiteral("DataDirectory"), Folder());
  auto window = Start();
  window->show();
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(QFile::exists(TempPath(QStringLiteral("~QORAlog.txt"))));
}

TEST_F(MainWindowTest, ALogThatCannotBeWrittenIsReportedAndTheProgramStillEnds) {
  REQUIRE_TABLE_FILES();
  Store(QStringLiteral("WriteLog"), QStringLiteral("1"));
  Store(QStringLiteral("DataDirectory"), Folder());
  // A folder of that name cannot be opened for writing by any user, so the failure also happens
  // for the superuser, whom file permissions would not stop.
  ASSERT_TRUE(QDir(Folder()).mkdir(QStringLiteral("~QORAlog.txt")));  // a folder where the log should be
  auto window = Start();
  window->show();
  ScriptedDialogs dialogs;
  dialogs.expectSaveFile(TempPath(QStringLiteral("one.qdf")));
  Action(*window, "FileSaveAs1")->trigger();
  // Closing first asks about the results, which hold the save line, and then reports the log
  // error. The error is therefore the last dialog shown, and close() must still return true.
  dialogs.expectConfirm(Answer::No);
  dialogs.expectMessage();
  EXPECT_TRUE(window->close());
  EXPECT_EQ(dialogs.shown().back().messageKind, ui::MsgKind::Error);
  EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("~QORAlog.txt")));
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace qora::test
