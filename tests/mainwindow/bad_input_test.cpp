// Files that are not what they claim, opened through the main window, and saves that fail:
// each ends in one error box naming the file and the problem, and the table, its name, its
// flags, the recent files and the results stay exactly as they were.

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "results/results_window.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/grid_access.h"
#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"

namespace qora::test {
namespace {

using ui::Answer;

QByteArray Fixture(const char* name) {
  QFile file(QString::fromLatin1(QORA_FIXTURES_DIR) + QLatin1Char('/') + QString::fromLatin1(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ---- the malformed files ----

struct BadFile {
  std::string label;  // the case's name in the test list
  QString fileName;   // its extension picks the reader
  std::function<QByteArray()> bytes;
  // Text the refusal names (the box, and for case files the results too); empty when the
  // file is in fact a readable table.
  QString problem;
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.label; }

const QByteArray QdfHeader = "QORA Data File, saved 12/14/2018 10:30:00\r\n";
const QByteArray VoteFactorLines = "S\tSex\tMale\tFemale\r\nV\tVote\tYes\tNo\tMaybe\r\n";
const QByteArray VoteCountLines = "12\t15\r\n7\t9\r\n3\t-1\r\n";

// The vote table with another line of sizes.
QByteArray QdfWithSizes(const QByteArray& sizes) {
  return QdfHeader + sizes + "\r\n" + VoteFactorLines + VoteCountLines;
}

QByteArray CaseFile(const QByteArray& header, const QByteArray& dataLines) { return header + "\r\n" + dataLines; }

// The fixture cut after each of its lines in turn; problems[k] is what the file of its
// first k lines is refused for, or empty where those lines still make a table.
std::vector<BadFile> Truncations(const char* fixture, const char* extension, const std::vector<QString>& problems) {
  std::vector<BadFile> cases;
  for (std::size_t k = 0; k < problems.size(); ++k) {
    const std::string stem = std::string(fixture).substr(0, std::string(fixture).find('.'));
    cases.push_back({stem + "_first_" + std::to_string(k) + "_lines",
                     QStringLiteral("cut%1.%2").arg(k).arg(QLatin1String(extension)),
                     [fixture, k] {
                       const QByteArray whole = Fixture(fixture);
                       qsizetype end = 0;
                       for (std::size_t line = 0; line < k; ++line) end = whole.indexOf('\n', end) + 1;
                       return whole.left(end);
                     },
                     problems[k]});
  }
  return cases;
}

// Bytes of a fixed pseudo-random sequence; `lowest` 1 keeps NUL out, so that the readers'
// own checks meet them rather than the NUL test.
QByteArray RandomBytes(int size, int lowest) {
  std::mt19937 generator(20261215);
  QByteArray bytes(size, '\0');
  for (char& byte : bytes)
    byte = static_cast<char>(lowest + static_cast<int>(generator() % static_cast<unsigned>(256 - lowest)));
  return bytes;
}

QByteArray Utf16WithoutMark(const QByteArray& text) {
  const QString decoded = QString::fromUtf8(text);
  return QByteArray(reinterpret_cast<const char*>(decoded.utf16()), decoded.size() * 2);
}

// One case per person, each its own level of the first factor, spread over the levels of
// the second.
QByteArray ManyLevels(int persons, int groups) {
  QByteArray text = "ID\tPerson\tGroup\tcount\r\n";
  text.reserve(persons * 26);
  for (int i = 1; i <= persons; ++i) {
    const QByteArray number = QByteArray::number(i);
    text += number + "\tp" + number + "\tg" + QByteArray::number(i % groups) + "\t1\r\n";
  }
  return text;
}

std::vector<BadFile> BadFiles() {
  std::vector<BadFile> cases = Truncations(
      "vote.qdf", "qdf",
      {QStringLiteral("cut0.qdf is not an QORA data file"), QStringLiteral("line 2: the line of sizes is missing"),
       QStringLiteral("line 3: the line of factor 1 is missing"),
       QStringLiteral("line 4: the line of factor 2 is missing"),
       QStringLiteral("the file ends after 0 of its 6 counts"), QStringLiteral("the file ends after 2 of its 6 counts"),
       QStringLiteral("the file ends after 4 of its 6 counts")});
  const QString twoLevels = QStringLiteral("More than 1 levels needed for factor %1.");
  for (BadFile& c : Truncations(
           "vote_raw_cases.txt", "txt",
           {QStringLiteral("Import file has too few lines."), QStringLiteral("Import file has too few lines."),
            twoLevels.arg(1), twoLevels.arg(2), twoLevels.arg(2), QString(), QString(), QString(), QString()})) {
    cases.push_back(std::move(c));
  }

  const auto add = [&cases](std::string label, const char* fileName, std::function<QByteArray()> bytes,
                            const char* problem) {
    cases.push_back({std::move(label), QString::fromLatin1(fileName), std::move(bytes), QString::fromUtf8(problem)});
  };
  // Sizes that do not fit the rest of the file or the rules of a table.
  add("cells_not_the_product", "cells.qdf", [] { return QdfWithSizes("7\t2\t2\t3"); },
      "line 2: the number of cells is 7, but the level counts make 6.");
  add("one_factor", "one.qdf", [] { return QdfWithSizes("2\t1\t2"); }, "line 2: the number of factors is 1");
  add("eight_factors", "eight.qdf", [] { return QdfWithSizes("256\t8\t2\t2\t2\t2\t2\t2\t2\t2"); },
      "line 2: the number of factors is 8");
  add("one_level", "level.qdf", [] { return QdfWithSizes("3\t2\t1\t3"); },
      "line 2: the number of levels of factor 1 is 1; every factor needs at least 2.");
  add("case_file_one_factor", "one.txt", [] { return CaseFile("ID\tSex\tcount", "1\tMale\t3\r\n2\tFemale\t4\r\n"); },
      "Increase # of tabs per line to 3 or more in line 1.");
  add("case_file_eight_factors", "eight.txt",
      [] { return CaseFile("ID\tA\tB\tC\tD\tE\tF\tG\tH\tcount", "1\ta\tb\tc\td\te\tf\tg\th\t1\r\n"); },
      "Reduce # of tabs per line to 8 or fewer.");
  add("case_file_one_level", "level.txt",
      [] { return CaseFile("ID\tSex\tVote\tcount", "1\tMale\tYes\t3\r\n2\tFemale\tYes\t4\r\n"); },
      "More than 1 levels needed for factor 2.");

  // Sizes far beyond any table, which must be refused before room is made for them.
  add("cells_beyond_32_bits", "wide.qdf", [] { return QdfWithSizes("0\t2\t100000\t100000"); },
      "line 2: the level counts make more than 2147483647 cells.");
  add("cells_beyond_the_limit", "large.qdf", [] { return QdfWithSizes("20000000\t2\t4000\t5000"); },
      "line 2: the level counts make 20000000 cells; a table has at most 10000000.");
  add("cell_count_2147483647_with_three_counts", "claims.qdf",
      [] { return QdfHeader + "2147483647\t2\t2\t3\r\n" + VoteFactorLines + "12\t15\t7\r\n"; },
      "line 2: the number of cells is 2147483647, but the level counts make 6.");
  add("ten_million_cells_with_three_counts", "sparse.qdf",
      [] {
        QByteArray text = QdfHeader + "10000000\t7\t10\t10\t10\t10\t10\t10\t10\r\n";
        for (const char* factor : {"A", "B", "C", "D", "E", "F", "G"}) {
          text += QByteArray(factor) + '\t' + factor;
          for (int level = 1; level <= 10; ++level) text += '\t' + QByteArray(factor) + QByteArray::number(level);
          text += "\r\n";
        }
        return text + "1\t2\t3\r\n";
      },
      "the file ends after 3 of its 10000000 counts.");
  // A million levels of one factor by 11 of the other: far beyond the cells a table may have.
  add("case_file_a_million_levels", "persons.txt", [] { return ManyLevels(1'000'000, 11); },
      "persons.txt: the levels found make a table of more than 10000000 cells");

  // Not text at all.
  add("random_bytes", "random.qdf", [] { return RandomBytes(65536, 1); }, "random.qdf is not an QORA data file");
  // A CR ends a line as an LF does, so the first line is a short one.
  add("case_file_random_bytes", "random.txt", [] { return RandomBytes(65536, 1); },
      "Increase # of tabs per line to 3 or more in line 1.");
  add("nul_bytes", "zeros.qdf", [] { return QByteArray(4096, '\0'); }, "zeros.qdf, line 1: holds a NUL character");
  add("case_file_nul_bytes", "zeros.txt", [] { return QByteArray(4096, '\0'); },
      "zeros.txt, line 1: holds a NUL character");
  add("nul_inside_a_name", "nul.qdf",
      [] {
        static constexpr char sexLine[] = "S\tSex\tMa\0le\tFemale\r\n";
        return QdfHeader + "6\t2\t2\t3\r\n" + QByteArray(sexLine, sizeof sexLine - 1) + "V\tVote\tYes\tNo\tMaybe\r\n" +
               VoteCountLines;
      },
      "nul.qdf, line 3: holds a NUL character");
  add("utf16_without_mark", "wide16.qdf", [] { return Utf16WithoutMark(Fixture("vote.qdf")); },
      "wide16.qdf, line 1: holds a NUL character");
  add("case_file_utf16_without_mark", "wide16.txt", [] { return Utf16WithoutMark(Fixture("vote.txt")); },
      "wide16.txt, line 1: holds a NUL character");

  // Lines of millions of characters; the messages quote only the start of them.
  add("header_of_five_million_characters", "long.qdf",
      [] { return QByteArray(5'000'000, 'x') + "\r\n6\t2\t2\t3\r\n" + VoteFactorLines + VoteCountLines; },
      "long.qdf is not an QORA data file");
  add("header_words_in_five_million_characters", "longvalid.qdf",
      [] {
        return "QORA Data File" + QByteArray(5'000'000, '-') + "\r\n6\t2\t2\t3\r\n" + VoteFactorLines + VoteCountLines;
      },
      nullptr);
  add("count_of_five_million_digits", "digits.qdf",
      [] {
        return QdfHeader + "6\t2\t2\t3\r\n" + VoteFactorLines + QByteArray(5'000'000, '7') +
               "\t15\r\n7\t9\r\n3\t-1\r\n";
      },
      "line 5: the count of cell 1, \"7777777777");
  add("cell_count_of_five_million_digits", "sizes.qdf",
      [] { return QdfWithSizes(QByteArray(5'000'000, '6') + "\t2\t2\t3"); }, "line 2: the number of cells \"66666666");
  add("case_file_header_of_five_million_characters", "long.txt",
      [] { return CaseFile(QByteArray(5'000'000, 'x'), "1\tMale\tYes\t3\r\n"); },
      "Increase # of tabs per line to 3 or more in line 1.");
  add("case_file_count_of_five_million_digits", "digits.txt",
      [] {
        return CaseFile("ID\tSex\tVote\tcount",
                        "1\tMale\tYes\t" + QByteArray(5'000'000, '7') + "\r\n2\tFemale\tNo\t1\r\n");
      },
      "7777... on line 2 is outside the range of counts");
  // Readable, and large enough that a grid built in quadratic time would hold the window up
  // for minutes.
  add("case_file_of_100000_levels", "rows.txt", [] { return ManyLevels(100'000, 2); }, nullptr);
  return cases;
}

// Everything a refused open must leave alone.
struct WindowState {
  TCurrentTable current;
  QString fileName;
  QString caption;
  QStringList recentFiles;
  QString results;

  explicit WindowState(TQORAMain& window)
      : current(window.current()),
        fileName(window.tableFileName()),
        caption(window.windowTitle()),
        results(window.results()->text()) {
    for (int i = 1; i <= 5; ++i) {
      const QAction* item = window.findChild<QAction*>(QStringLiteral("LastFile%1").arg(i));
      recentFiles << (item->isVisible() ? item->text() : QString());
    }
  }
};

void ExpectSameTable(const TConTableRec& actual, const TConTableRec& expected) {
  EXPECT_EQ(actual.NFactors, expected.NFactors);
  EXPECT_EQ(actual.FactorNames, expected.FactorNames);
  EXPECT_EQ(actual.FactorIDs, expected.FactorIDs);
  EXPECT_EQ(actual.NLevels, expected.NLevels);
  EXPECT_EQ(actual.LevelNames, expected.LevelNames);
  EXPECT_EQ(actual.NCells, expected.NCells);
  EXPECT_EQ(actual.OBS, expected.OBS);
}

void ExpectUnchanged(TQORAMain& window, const WindowState& before, bool resultsToo) {
  const WindowState after(window);
  ExpectSameTable(after.current.ConTable, before.current.ConTable);
  EXPECT_EQ(after.current.DataModified, before.current.DataModified);
  EXPECT_EQ(after.current.TwoWayDataChanged, before.current.TwoWayDataChanged);
  EXPECT_EQ(after.current.ModelsDataChanged, before.current.ModelsDataChanged);
  EXPECT_EQ(after.fileName, before.fileName);
  EXPECT_EQ(after.caption, before.caption);
  EXPECT_EQ(after.recentFiles, before.recentFiles);
  if (resultsToo) {
    EXPECT_EQ(after.results, before.results);
  }
}

// A window whose table came from a file and then got unsaved changes, with the two
// analysis flags set apart, so that any flag an open touches shows.
class BadInputTest : public MainWindowTest {
 protected:
  std::unique_ptr<TQORAMain> StartWithChangedTable() {
    const QString start = TempPath(QStringLiteral("start.qdf"));
    WriteBytes(start, Fixture("vote.qdf"));
    auto window = Start();
    window->show();
    window->OpenDataFile(start);
    window->current().ConTable.OBS[2] = 40;
    window->current().MarkChanged();
    window->current().TwoWayDataChanged = false;
    window->ShowConTable();
    return window;
  }
};

class MalformedFiles : public BadInputTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(MalformedFiles, AreRefusedWithOneMessageAndChangeNothing) {
  if (!TableFilesAvailable()) GTEST_SKIP() << "needs the real table-file reader";
  const BadFile& bad = GetParam();
  const QString path = TempPath(bad.fileName);
  WriteBytes(path, bad.bytes());
  auto window = StartWithChangedTable();
  const WindowState before(*window);

  ScriptedDialogs dialogs;
  dialogs.expectOpenFile(path);
  dialogs.expectConfirm(Answer::No);  // the changed table need not be saved first
  if (!bad.problem.isEmpty()) dialogs.expectMessage();
  Action(*window, "FileOpen1")->trigger();

  if (bad.problem.isEmpty()) {
    EXPECT_EQ(dialogs.shown().size(), 2U) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("QORA4 - ") + bad.fileName) << "a readable table is opened";
    EXPECT_FALSE(window->current().DataModified);
    const TConTableRec& table = window->current().ConTable;
    const auto rowFactor = static_cast<std::size_t>(table.NFactors - 1);
    auto* grid = Find<QTableView>(window.get(), QStringLiteral("TableGrid"));
    ASSERT_EQ(Rows(grid), table.NLevels[rowFactor]);
    EXPECT_EQ(Header(grid, Qt::Vertical, Rows(grid) - 1),
              QString::fromStdString(table.LevelNames[rowFactor].back()));
    return;
  }
  ASSERT_EQ(dialogs.shown().size(), 3U);
  const ScriptedDialogs::Shown& box = dialogs.shown()[2];
  EXPECT_EQ(box.messageKind, ui::MsgKind::Error);
  EXPECT_TRUE(box.text.contains(bad.fileName)) << box.text.toStdString();
  EXPECT_TRUE(box.text.contains(bad.problem)) << box.text.toStdString();
  EXPECT_LT(box.text.size(), 500) << "a message quotes only the start of a long text";

  const bool caseFile = !bad.fileName.endsWith(QStringLiteral(".qdf"));
  ExpectUnchanged(*window, before, !caseFile);
  if (caseFile) {
    // The import lists its problems in the results, then its closing line.
    const QString results = window->results()->text();
    ASSERT_TRUE(results.startsWith(before.results));
    const QString added = results.mid(before.results.size());
    EXPECT_TRUE(added.contains(bad.problem)) << added.left(300).toStdString();
    EXPECT_TRUE(added.endsWith(QStringLiteral("\n***Errors found, file not imported.")))
        << added.right(300).toStdString();
    EXPECT_LT(added.size(), 2000);
  }
}

INSTANTIATE_TEST_SUITE_P(OpenCommand, MalformedFiles, ::testing::ValuesIn(BadFiles()),
                         [](const ::testing::TestParamInfo<BadFile>& info) { return info.param.label; });

// ---- saves that fail ----

struct FailingSave {
  std::string label;
  // Prepares the folder and gives the path the save dialog answers with.
  std::function<QString(const QString& folder)> target;
  bool needsPermissions = false;  // the superuser writes anywhere
  bool diskFull = false;          // no file may grow beyond a few bytes while saving
};

void PrintTo(const FailingSave& c, std::ostream* os) { *os << c.label; }

const QByteArray OldFile = "QORA Data File, the one that was here\r\n";

std::vector<FailingSave> FailingSaves() {
  return {
      {"onto_a_folder",
       [](const QString& folder) {
         QDir(folder).mkdir(QStringLiteral("vote.qdf"));
         WriteBytes(folder + QStringLiteral("/vote.qdf/inside.qdf"), OldFile);
         return folder + QStringLiteral("/vote.qdf");
       }},
      {"into_a_missing_folder", [](const QString& folder) { return folder + QStringLiteral("/gone/vote.qdf"); }},
      {"onto_a_file_when_the_disk_fills_up",
       [](const QString& folder) {
         WriteBytes(folder + QStringLiteral("/vote.qdf"), OldFile);
         return folder + QStringLiteral("/vote.qdf");
       },
       false, true},
      {"into_a_read_only_folder",
       [](const QString& folder) {
         QDir(folder).mkdir(QStringLiteral("locked"));
         const QString file = folder + QStringLiteral("/locked/vote.txt");
         WriteBytes(file, OldFile);
         QFile::setPermissions(folder + QStringLiteral("/locked"), QFile::ReadOwner | QFile::ExeOwner);
         return file;
       },
       true},
  };
}

class FailedSaves : public BadInputTest, public ::testing::WithParamInterface<FailingSave> {};

TEST_P(FailedSaves, KeepTheOldFileAndTheTableMarkedModified) {
  if (GetParam().needsPermissions && geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  if (!TableFilesAvailable()) GTEST_SKIP() << "needs the real table-file writer";
  auto window = StartWithChangedTable();
  const WindowState before(*window);
  const QString path = GetParam().target(Folder());
  const QString folder = QFileInfo(path).absolutePath();
  const auto entries = [&folder] {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  };
  const QStringList filesBefore = entries();
  const QString kept = QFileInfo(path).isDir() ? path + QStringLiteral("/inside.qdf") : path;
  const bool hadFile = QFileInfo(kept).isFile();

  ScriptedDialogs dialogs;
  dialogs.expectSaveFile(path);
  dialogs.expectMessage();
  {
    std::optional<FileSizeLimit> limit;
    if (GetParam().diskFull) limit.emplace(OldFile.size());
    Action(*window, "FileSaveAs1")->trigger();
  }
  const QStringList filesAfter = entries();
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  ASSERT_EQ(dialogs.shown().size(), 2U);
  EXPECT_EQ(dialogs.shown()[1].messageKind, ui::MsgKind::Error);
  EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("Cannot save ") + QFileInfo(path).fileName()))
      << dialogs.lastText().toStdString();
  ExpectUnchanged(*window, before, true);
  EXPECT_TRUE(window->current().DataModified);
  EXPECT_TRUE(window->logLines().isEmpty());
  if (hadFile) {
    EXPECT_EQ(ReadBytes(kept), OldFile) << "the file that was there is untouched";
  }
  EXPECT_EQ(filesAfter, filesBefore) << "no temporary file is left behind";
}

INSTANTIATE_TEST_SUITE_P(SaveAsCommand, FailedSaves, ::testing::ValuesIn(FailingSaves()),
                         [](const ::testing::TestParamInfo<FailingSave>& info) { return info.param.label; });

}  // namespace
}  // namespace qora::test
