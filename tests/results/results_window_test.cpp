#include "results/results_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include "tests/support/file_size_limit.h"
#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"
#include "ui/date_time_text.h"

namespace qora {
namespace {

using test::Find;
using test::ScriptedDialogs;
using ui::Answer;

QByteArray ReadBytes(const QString& fileName) {
  QFile file(fileName);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
  return file.readAll();
}

void WriteBytes(const QString& fileName, const QByteArray& bytes) {
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class ResultsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    window_.show();
    memo_ = Find<QPlainTextEdit>(&window_, QStringLiteral("Memo1"));
  }

  QString pathOf(const QString& name) const { return folder_.filePath(name); }

  // The window holding exactly `lines` (the header replaced), marked modified.
  void setLines(const QString& lines) {
    memo_->setPlainText(lines);
    memo_->document()->setModified(true);
  }

  void select(int from, int to) {
    QTextCursor cursor(memo_->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    memo_->setTextCursor(cursor);
  }

  QString selected() const { return memo_->textCursor().selectedText(); }
  int selectionStart() const { return memo_->textCursor().selectionStart(); }

  void trigger(const char* action) { Find<QAction>(&window_, QString::fromLatin1(action))->trigger(); }

  QTemporaryDir folder_;
  TResults window_;
  QPlainTextEdit* memo_ = nullptr;
};

TEST_F(ResultsWindowTest, StartsWithTheHeaderLineUnmodified) {
  EXPECT_EQ(window_.objectName(), QStringLiteral("Results"));
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("QORA Results"));
  EXPECT_TRUE(window_.text().startsWith(QStringLiteral("QORA4, Qorvane, ")));
  EXPECT_FALSE(window_.text().contains(QLatin1Char('\n')));
  EXPECT_FALSE(window_.isModified());
}

TEST_F(ResultsWindowTest, AppendAddsWholeLinesAtTheEndAndLeavesTheSelection) {
  const QString header = window_.text();
  select(0, 4);
  EXPECT_FALSE(window_.AddResultsLine(QStringLiteral("a\tb")));
  EXPECT_FALSE(window_.AddResultsLine(QString()));
  EXPECT_FALSE(window_.AddResultsLine(QStringLiteral("c")));
  EXPECT_EQ(window_.text(), header + QStringLiteral("\na\tb\n\nc"));
  EXPECT_TRUE(window_.isModified());
  EXPECT_EQ(selected(), QStringLiteral("QORA"));
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("QORA Results"));
}

TEST_F(ResultsWindowTest, AppendedLinesAreNotUndone) {
  QTest::keyClicks(memo_, QStringLiteral("x"));
  window_.AddResultsLine(QStringLiteral("result"));
  trigger("EditUndo1");
  EXPECT_TRUE(window_.text().endsWith(QStringLiteral("\nresult")));
}

TEST_F(ResultsWindowTest, FreshWindowAsksOnlyExitAndNoKeepsItOpen) {
  QSignalSpy exits(&window_, &TResults::exitRequested);
  const QString before = window_.text();
  {
    ScriptedDialogs script;
    script.expectConfirm(Answer::No);
    window_.close();
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("Exit QORA?")});
  }
  EXPECT_TRUE(window_.isVisible());
  EXPECT_EQ(window_.text(), before);
  EXPECT_EQ(exits.count(), 0);

  ScriptedDialogs script;
  script.expectConfirm(Answer::Yes);
  trigger("FileExit1");
  EXPECT_EQ(exits.count(), 1);
  EXPECT_TRUE(window_.isVisible());
}

TEST_F(ResultsWindowTest, ExitOffersToSaveFirstAndCancelStopsThere) {
  window_.AddResultsLine(QStringLiteral("x"));
  QSignalSpy exits(&window_, &TResults::exitRequested);
  ScriptedDialogs script;
  script.expectConfirm(Answer::Cancel);
  window_.close();
  EXPECT_EQ(script.texts(), QStringList{QStringLiteral("Save results to a text file?")});
  EXPECT_EQ(exits.count(), 0);
  EXPECT_TRUE(window_.isModified());
}

// Yes to the offer, then no save: whatever asked must not go on, or the results are lost.
TEST_F(ResultsWindowTest, YesThenCancelledOrFailedSaveKeepsEverything) {
  window_.AddResultsLine(QStringLiteral("unsaved"));
  const QString before = window_.text();
  const QString existing = pathOf(QStringLiteral("other.txt"));
  WriteBytes(existing, "other\r\n");
  QSignalSpy exits(&window_, &TResults::exitRequested);
  ScriptedDialogs script;

  script.expectConfirm(Answer::Yes);
  script.expectSaveFile(QString());
  EXPECT_FALSE(window_.SaveModifiedMemoOK());

  script.expectConfirm(Answer::Yes);
  script.expectSaveFile(QString());
  window_.ClearWindowExecute();

  script.expectConfirm(Answer::Yes);
  script.expectSaveFile(QString());
  window_.close();

  script.expectOpenFile(existing);
  script.expectConfirm(Answer::Yes);
  script.expectSaveFile(folder_.path());  // a folder: the save fails
  script.expectMessage();
  trigger("FileOpen1");

  EXPECT_TRUE(script.allAnswered());
  EXPECT_EQ(window_.text(), before);
  EXPECT_TRUE(window_.isModified());
  EXPECT_EQ(window_.resultsFileName(), QString());
  EXPECT_EQ(exits.count(), 0);
}

TEST_F(ResultsWindowTest, NoDropsTheChangesAndLetsTheCallerGoOn) {
  window_.AddResultsLine(QStringLiteral("x"));
  ScriptedDialogs script;
  script.expectConfirm(Answer::No);
  EXPECT_TRUE(window_.SaveModifiedMemoOK());
  EXPECT_FALSE(window_.isModified());
  EXPECT_TRUE(window_.SaveModifiedMemoOK());  // nothing left to ask about
}

TEST_F(ResultsWindowTest, SaveWritesUtf8CrLfWithoutMarkAndOpenReadsItBack) {
  setLines(QStringLiteral("G\u00b2\t12,5\n\nend"));
  const QString fileName = pathOf(QStringLiteral("run.txt"));
  ScriptedDialogs script;
  script.expectSaveFile(fileName);
  trigger("FileSave1");  // no name yet: Save As
  EXPECT_EQ(ReadBytes(fileName), QByteArray("G\xc2\xb2\t12,5\r\n\r\nend\r\n"));
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("QORA results - run.txt"));
  EXPECT_EQ(window_.resultsFileName(), fileName);
  EXPECT_FALSE(window_.isModified());

  trigger("FileSave1");  // unchanged: writes nothing and asks nothing
  EXPECT_EQ(script.shown().size(), 1u);

  window_.AddResultsLine(QStringLiteral("more"));
  trigger("FileSave1");  // a name is known: written straight away
  EXPECT_EQ(ReadBytes(fileName), QByteArray("G\xc2\xb2\t12,5\r\n\r\nend\r\nmore\r\n"));

  window_.ClearWindowExecute();
  EXPECT_EQ(window_.text(), QString());
  script.expectOpenFile(fileName);
  trigger("FileOpen1");
  EXPECT_EQ(window_.text(), QStringLiteral("G\u00b2\t12,5\n\nend\nmore"));
  EXPECT_FALSE(window_.isModified());
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("QORA results - run.txt"));
}

TEST_F(ResultsWindowTest, OpenReadsByteOrderMarksAndAnyLineEnd) {
  const QString text = QStringLiteral("\u03c7\u00b2\tp\n.047");
  const struct {
    const char* name;
    QByteArray bytes;
  } files[] = {
      {"utf8-bom.txt", QByteArray("\xef\xbb\xbf") + text.toUtf8().replace("\n", "\r\n") + "\r\n"},
      {"utf16le.txt", QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(
                          QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n")))},
      {"utf16be.txt", QStringEncoder(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom)(text)},
      {"lf-only.txt", text.toUtf8() + "\n"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const QString fileName = pathOf(QString::fromLatin1(file.name));
    WriteBytes(fileName, file.bytes);
    ScriptedDialogs script;
    EXPECT_TRUE(window_.OpenResultsFile(fileName));
    EXPECT_EQ(window_.text(), text);
  }
}

TEST_F(ResultsWindowTest, UnreadableFileIsRefusedAndTheTextStays) {
  window_.AddResultsLine(QStringLiteral("kept"));
  const QString before = window_.text();
  ScriptedDialogs script;
  script.expectConfirm(Answer::No);
  script.expectMessage();
  EXPECT_FALSE(window_.OpenResultsFile(pathOf(QStringLiteral("missing.txt"))));
  EXPECT_EQ(script.shown().back().messageKind, ui::MsgKind::Error);
  EXPECT_EQ(window_.text(), before);
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("QORA Results"));
}

TEST_F(ResultsWindowTest, FailedSaveKeepsTheOldFileAndTheModifiedFlag) {
  const QString fileName = pathOf(QStringLiteral("kept.txt"));
  setLines(QStringLiteral("first"));
  ScriptedDialogs script;
  script.expectSaveFile(fileName);
  trigger("FileSaveAs1");
  const QByteArray saved = ReadBytes(fileName);

  window_.AddResultsLine(QStringLiteral("second"));
  const QString folder = pathOf(QStringLiteral("folder"));
  ASSERT_TRUE(QDir().mkdir(folder));
  script.expectSaveFile(folder);
  script.expectMessage();
  trigger("FileSaveAs1");
  EXPECT_EQ(script.shown().back().messageKind, ui::MsgKind::Error);
  EXPECT_TRUE(script.lastText().contains(QStringLiteral("folder")));
  EXPECT_TRUE(window_.isModified());
  EXPECT_EQ(window_.resultsFileName(), fileName);
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("QORA results - kept.txt"));
  EXPECT_EQ(ReadBytes(fileName), saved);
  EXPECT_TRUE(QFileInfo(folder).isDir());

  // The question now names the file.
  script.expectConfirm(Answer::Cancel);
  EXPECT_FALSE(window_.SaveModifiedMemoOK());
  EXPECT_EQ(script.lastText(), QStringLiteral("kept.txt has been modified. Save? (yes lets you rename)"));
}

TEST_F(ResultsWindowTest, SaveOntoAFullDiskIsReportedAndLosesNothing) {
  const QString fileName = pathOf(QStringLiteral("run.txt"));
  WriteBytes(fileName, "old results\r\n");
  setLines(QStringLiteral("G2\t12.5\nmore results than the disk can take"));
  ScriptedDialogs script;
  script.expectSaveFile(fileName);
  script.expectMessage();
  {
    const test::FileSizeLimit limit(12);
    trigger("FileSaveAs1");
  }
  EXPECT_EQ(script.shown().back().messageKind, ui::MsgKind::Error);
  EXPECT_EQ(script.lastText(), QStringLiteral("Cannot save run.txt in ") + folder_.path() + QStringLiteral(": File too large."));
  EXPECT_EQ(ReadBytes(fileName), QByteArray("old results\r\n"));
  EXPECT_TRUE(window_.isModified());
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("QORA Results"));
  EXPECT_EQ(window_.resultsFileName(), QString());
  EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("run.txt")});
}

TEST_F(ResultsWindowTest, AFileOpenedWithAMarkIsSavedBackInItsEncoding) {
  for (const QStringConverter::Encoding encoding :
       {QStringConverter::Utf16LE, QStringConverter::Utf16BE, QStringConverter::Utf8}) {
    SCOPED_TRACE(static_cast<int>(encoding));
    const QString fileName = pathOf(QStringLiteral("marked.txt"));
    QStringEncoder marked(encoding, QStringConverter::Flag::WriteBom);
    WriteBytes(fileName, marked(QStringLiteral("\u03c7\u00b2\t3.1\r\n")));
    ScriptedDialogs script;
    ASSERT_TRUE(window_.OpenResultsFile(fileName));
    window_.AddResultsLine(QStringLiteral("edited"));
    trigger("FileSave1");
    QStringEncoder expected(encoding, QStringConverter::Flag::WriteBom);
    EXPECT_EQ(ReadBytes(fileName), QByteArray(expected(QStringLiteral("\u03c7\u00b2\t3.1\r\nedited\r\n"))));
  }
  window_.ClearWindowExecute();
  window_.AddResultsLine(QStringLiteral("fresh"));
  const QString fresh = pathOf(QStringLiteral("fresh.txt"));
  ScriptedDialogs script;
  script.expectSaveFile(fresh);
  trigger("FileSave1");
  EXPECT_EQ(ReadBytes(fresh), QByteArray("fresh\r\n")) << "after Clear, UTF-8 without a mark again";
}

TEST(ResultsHeaderTest, ShowsTheTimeAsTheSaveLinesDo) {
  const QString before = ui::DateTimeText();
  const TResults window;
  const QString after = ui::DateTimeText();
  const QString header = window.text();
  EXPECT_TRUE(header == QStringLiteral("QORA4, Qorvane, ") + before || header == QStringLiteral("QORA4, Qorvane, ") + after)
      << header.toStdString();
}

TEST_F(ResultsWindowTest, SaveAsDialogStartsOnTheResultsFile) {
  const QString fileName = pathOf(QStringLiteral("a.txt"));
  setLines(QStringLiteral("x"));
  ScriptedDialogs script;
  script.expectSaveFile(fileName);
  trigger("FileSaveAs1");
  script.expectSaveFile(QString());
  trigger("FileSaveAs1");
  const auto& request = script.shown().back().request;
  EXPECT_EQ(request.title, QStringLiteral("Save results text file"));
  EXPECT_EQ(request.fileName, fileName);
  EXPECT_EQ(request.defaultSuffix, QStringLiteral("txt"));
}

TEST_F(ResultsWindowTest, ClearOnUnchangedTextAsksNothing) {
  ScriptedDialogs script;
  window_.ClearWindowExecute();
  EXPECT_EQ(window_.text(), QString());
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("QORA results"));
  EXPECT_FALSE(window_.isModified());
  window_.AddResultsLine(QStringLiteral("first"));
  EXPECT_EQ(window_.text(), QStringLiteral("first"));
}

TEST_F(ResultsWindowTest, DoubleClickTogglesWordWrap) {
  EXPECT_EQ(memo_->lineWrapMode(), QPlainTextEdit::NoWrap);
  QTest::mouseDClick(memo_->viewport(), Qt::LeftButton);
  EXPECT_EQ(memo_->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(memo_->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QTest::mouseDClick(memo_->viewport(), Qt::LeftButton);
  EXPECT_EQ(memo_->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(memo_->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(ResultsWindowTest, FontCommandAppliesTheChosenFontOnly) {
  QFont chosen(QStringLiteral("DejaVu Sans Mono"), 14);
  ScriptedDialogs script;
  script.expectFont(chosen);
  trigger("ChangeFont1");
  EXPECT_EQ(window_.textFont().pointSize(), 14);
  script.expectFont(std::nullopt);
  trigger("ChangeFont1");
  EXPECT_EQ(window_.textFont().pointSize(), 14);
}

TEST_F(ResultsWindowTest, DeleteRemovesTheSelection) {
  setLines(QStringLiteral("abcdef"));
  select(1, 3);
  trigger("EditDelete1");
  EXPECT_EQ(window_.text(), QStringLiteral("adef"));
}

struct FindCase {
  const char* name;
  const char16_t* lines;
  int selectFrom;
  int selectTo;
  const char16_t* find;
  bool wholeWord;
  int expectedStart;  // -1: not found
};

class ResultsFindTest : public ResultsWindowTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(ResultsFindTest, SelectsTheNextOccurrenceOrSaysNotFound) {
  const FindCase& c = GetParam();
  setLines(QString::fromUtf16(c.lines));
  select(c.selectFrom, c.selectTo);
  const QString find = QString::fromUtf16(c.find);
  ScriptedDialogs script;
  if (c.expectedStart < 0) script.expectMessage();
  EXPECT_EQ(window_.FindAndSelect(find, c.wholeWord), c.expectedStart >= 0);
  if (c.expectedStart >= 0) {
    EXPECT_EQ(selectionStart(), c.expectedStart);
    EXPECT_EQ(selected(), find);
  } else {
    EXPECT_EQ(script.lastText(), QLatin1Char('\'') + find + QStringLiteral("' not found."));
    EXPECT_EQ(selectionStart(), c.selectFrom);
  }
}

const FindCase kFindCases[] = {
    {"FromTheCaret", u"log x log", 0, 0, u"log", false, 0},
    {"AfterTheSelection", u"log x log", 0, 3, u"log", false, 6},
    {"CaseSensitive", u"Log log", 0, 0, u"log", false, 4},
    {"CaretAtTheEndDoesNotWrap", u"log", 3, 3, u"log", false, -1},
    {"WholeWordSkipsLogs", u"logs log-linear", 0, 0, u"log", true, 5},
    {"WholeWordDigitBoundary", u"logs\nlog2", 0, 0, u"log", true, 5},
    {"WholeWordNothingButLogs", u"logs blogs", 0, 0, u"log", true, -1},
    {"AcrossLineBreaks", u"ab\ncd\nab", 1, 1, u"ab", false, 6},
    {"EmptyFindText", u"abc", 0, 0, u"", false, -1},
};

INSTANTIATE_TEST_SUITE_P(Cases, ResultsFindTest, ::testing::ValuesIn(kFindCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResultsWindowTest, FindNextTwiceFindsTheSecondOccurrence) {
  setLines(QStringLiteral("one\ntwo one\none"));
  select(0, 0);
  ScriptedDialogs script;
  window_.FindAndSelect(QStringLiteral("one"), false);
  window_.FindAndSelect(QStringLiteral("one"), false);
  EXPECT_EQ(selectionStart(), 8);
  window_.FindAndSelect(QStringLiteral("one"), false);
  EXPECT_EQ(selectionStart(), 12);
  script.expectMessage();
  window_.FindAndSelect(QStringLiteral("one"), false);
  EXPECT_EQ(selectionStart(), 12);
}

TEST_F(ResultsWindowTest, ReplaceTakesTheSelectedOccurrenceFirst) {
  setLines(QStringLiteral("a b a b"));
  select(4, 5);  // the second "a", as Find Next leaves it
  ScriptedDialogs script;
  script.expectMessage();
  EXPECT_EQ(window_.ReplaceDialog1Replace(QStringLiteral("a"), QStringLiteral("XY"), false, false), 1);
  EXPECT_EQ(window_.text(), QStringLiteral("a b XY b"));
  EXPECT_EQ(script.lastText(), QStringLiteral("1 replacement made."));
  EXPECT_EQ(memo_->textCursor().position(), 6);
  EXPECT_FALSE(memo_->textCursor().hasSelection());
}

TEST_F(ResultsWindowTest, ReplaceAllEndsAfterOnePassAndRestoresTheSelectionAsNumbers) {
  setLines(QStringLiteral("a\na a"));
  select(0, 1);
  ScriptedDialogs script;
  script.expectMessage();
  EXPECT_EQ(window_.ReplaceDialog1Replace(QStringLiteral("a"), QStringLiteral("aa"), false, true), 3);
  EXPECT_EQ(window_.text(), QStringLiteral("aa\naa aa"));
  EXPECT_EQ(script.lastText(), QStringLiteral("3 replacements made."));
  EXPECT_EQ(selectionStart(), 0);
  EXPECT_EQ(selected(), QStringLiteral("a"));
  EXPECT_TRUE(window_.isModified());
}

TEST_F(ResultsWindowTest, ReplaceAllRestoresTheSelectionAsCrLfNumbers) {
  // "a\na\na" selected whole is 7 characters with CR LF breaks; in the changed text those
  // 7 characters are "bbbb", a break and one "b".
  setLines(QStringLiteral("a\na\na"));
  select(0, 5);
  ScriptedDialogs script;
  script.expectMessage();
  EXPECT_EQ(window_.ReplaceDialog1Replace(QStringLiteral("a"), QStringLiteral("bbbb"), false, true), 3);
  EXPECT_EQ(window_.text(), QStringLiteral("bbbb\nbbbb\nbbbb"));
  EXPECT_EQ(selectionStart(), 0);
  EXPECT_EQ(memo_->textCursor().selectionEnd(), 6);

  script.expectMessage();
  EXPECT_EQ(window_.ReplaceDialog1Replace(QStringLiteral("x"), QStringLiteral("y"), false, true), 0);
  EXPECT_EQ(script.lastText(), QStringLiteral("'x' not found."));
  EXPECT_EQ(window_.text(), QStringLiteral("bbbb\nbbbb\nbbbb"));
}

TEST_F(ResultsWindowTest, ReplaceDialogDrivesTheWindow) {
  setLines(QStringLiteral("log logs log"));
  select(0, 0);
  ScriptedDialogs script;
  trigger("SearchReplace1");
  auto* dialog = Find<QWidget>(&window_, QStringLiteral("ReplaceDialog1"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isModal());
  QTest::keyClicks(Find<QLineEdit>(dialog, QStringLiteral("FindText")), QStringLiteral("log"));
  QTest::keyClicks(Find<QLineEdit>(dialog, QStringLiteral("ReplaceText")), QStringLiteral("ln"));
  Find<QCheckBox>(dialog, QStringLiteral("WholeWord"))->setChecked(true);
  Find<QPushButton>(dialog, QStringLiteral("FindNext"))->click();
  Find<QPushButton>(dialog, QStringLiteral("FindNext"))->click();
  EXPECT_EQ(selectionStart(), 9);
  script.expectMessage();
  Find<QPushButton>(dialog, QStringLiteral("Replace"))->click();
  EXPECT_EQ(window_.text(), QStringLiteral("log logs ln"));
  select(0, 0);
  script.expectMessage();
  Find<QPushButton>(dialog, QStringLiteral("ReplaceAll"))->click();
  EXPECT_EQ(window_.text(), QStringLiteral("ln logs ln"));
  EXPECT_EQ(script.lastText(), QStringLiteral("1 replacement made."));

  trigger("SearchFind1");
  auto* find = Find<QWidget>(&window_, QStringLiteral("FindDialog1"));
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(find->findChild<QLineEdit*>(QStringLiteral("ReplaceText")), nullptr);
}

}  // namespace
}  // namespace qora

namespace qora {
namespace {

TEST_F(ResultsWindowTest, CtrlDelDeletesTheSelectionNotTheNextWord) {
  window_.activateWindow();
  memo_->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  setLines(QStringLiteral("abc def ghi"));
  QSignalSpy deletes(Find<QAction>(&window_, QStringLiteral("EditDelete1")), &QAction::triggered);
  select(4, 5);
  QTest::keyClick(memo_, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(window_.text(), QStringLiteral("abc ef ghi"));
  select(4, 4);
  QTest::keyClick(memo_, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(window_.text(), QStringLiteral("abc ef ghi"));
  EXPECT_EQ(deletes.count(), 2);
}

}  // namespace
}  // namespace qora
