#include "core/case_file.h"
#include "core/data_file.h"
#include "core/naming.h"
#include "core/table_files.h"
#include "tests/core/temp_folder.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace qora {
namespace {

using testing_support::Fixture;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;
using test::FileSizeLimit;

const std::string VoteDate = "12/14/2018 10:30:00";

// Sex (Male, Female) by Vote (Yes, No, Maybe) with (Female, Maybe) a structural zero.
TConTableRec VoteTable() {
  TConTableRec t;
  t.NFactors = 2;
  t.FactorNames[1] = "Sex";
  t.FactorNames[2] = "Vote";
  t.FactorIDs[1] = "S";
  t.FactorIDs[2] = "V";
  t.NLevels[1] = 2;
  t.NLevels[2] = 3;
  t.LevelNames[1] = {"", "Male", "Female"};
  t.LevelNames[2] = {"", "Yes", "No", "Maybe"};
  t.NCells = 6;
  t.OBS = {0, 12, 15, 7, 9, 3, -1};
  return t;
}

// Compares what a table means: the entries beyond its factors and entry 0 carry nothing.
void ExpectSameTable(const TConTableRec& actual, const TConTableRec& expected) {
  ASSERT_EQ(actual.NFactors, expected.NFactors);
  for (int i = 1; i <= expected.NFactors; ++i) {
    EXPECT_EQ(actual.FactorIDs[i], expected.FactorIDs[i]) << "factor " << i;
    EXPECT_EQ(actual.FactorNames[i], expected.FactorNames[i]) << "factor " << i;
    ASSERT_EQ(actual.NLevels[i], expected.NLevels[i]) << "factor " << i;
    ASSERT_EQ(actual.LevelNames[i].size(), expected.LevelNames[i].size()) << "factor " << i;
    for (size_t l = 1; l < expected.LevelNames[i].size(); ++l) {
      EXPECT_EQ(actual.LevelNames[i][l], expected.LevelNames[i][l]) << "factor " << i << " level " << l;
    }
  }
  ASSERT_EQ(actual.NCells, expected.NCells);
  ASSERT_EQ(actual.OBS.size(), expected.OBS.size());
  for (size_t k = 1; k < expected.OBS.size(); ++k) EXPECT_EQ(actual.OBS[k], expected.OBS[k]) << "cell " << k;
}

std::vector<std::string> NoResults;
const ResultsSink CollectResults = [](const std::string& line) {
  NoResults.push_back(line);
  return false;
};

class ReadsTheVoteTable : public ::testing::TestWithParam<std::string> {};

TEST_P(ReadsTheVoteTable, InEveryFormTheReaderAccepts) {
  TConTableRec table = MakeDefaultTable();
  NoResults.clear();
  const FileOutcome outcome = OpenTableFile(table, Fixture(GetParam()), CollectResults);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_TRUE(outcome.message.empty());
  EXPECT_TRUE(NoResults.empty());
  ExpectSameTable(table, VoteTable());
}

INSTANTIATE_TEST_SUITE_P(DataFiles, ReadsTheVoteTable,
                         ::testing::Values("vote.qdf", "vote_blanks.qdf", "vote_one_count_line.qdf",
                                           "vote_copy_header.qdf", "vote_empty_line.qdf", "vote_lf_only.qdf",
                                           "vote_utf8_bom.qdf", "vote_utf16le.qdf", "vote_utf16be.qdf",
                                           "vote_fixed_columns.qdf", "vote_trailing_blank_lines.qdf"));

struct LineEndCase {
  std::string fixture;
  std::vector<std::string> ends;  // used in turn, line by line
};

void PrintTo(const LineEndCase& c, std::ostream* os) {
  *os << c.fixture;
  for (const std::string& end : c.ends) *os << (end == "\r" ? " CR" : end == "\n" ? " LF" : " CRLF");
}

class ReadsAnyLineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(ReadsAnyLineEnds, CrLfAndCrLfMixed) {
  TempFolder folder;
  const std::string original = ReadBytes(Fixture(GetParam().fixture));
  std::string text;
  size_t line = 0;
  for (size_t from = 0, end; (end = original.find("\r\n", from)) != std::string::npos; from = end + 2) {
    text += original.substr(from, end - from) + GetParam().ends[line++ % GetParam().ends.size()];
  }
  const std::string file = folder.File(GetParam().fixture);
  WriteBytes(file, text);
  TConTableRec table = MakeDefaultTable();
  NoResults.clear();
  const FileOutcome outcome = OpenTableFile(table, file, CollectResults);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_TRUE(NoResults.empty());
  if (IsDataFileName(file)) {
    ExpectSameTable(table, VoteTable());
  } else {
    EXPECT_EQ(table.LevelNames[1], (std::vector<std::string>{"", "Male", "Female"}));
    EXPECT_EQ(table.OBS, (dynInteger{0, 12, 15, 7, 0}));
  }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, ReadsAnyLineEnds,
                         ::testing::Values(LineEndCase{"vote.qdf", {"\r"}}, LineEndCase{"vote.qdf", {"\n"}},
                                           LineEndCase{"vote.qdf", {"\r", "\n", "\r\n"}},
                                           LineEndCase{"vote.txt", {"\r"}}, LineEndCase{"vote.txt", {"\n"}},
                                           LineEndCase{"vote.txt", {"\r\n", "\r", "\n"}}));

struct EncodingCase {
  std::string fixture;
  std::string firstLevel;  // of factor 1 for a case file, factor 2 for a data file
  std::string note;        // the results line, when the file is not read as UTF-8
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.fixture; }

class DecidesTheEncodingForTheWholeFile : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(DecidesTheEncodingForTheWholeFile, AndNamesItWhenNotUtf8) {
  TConTableRec table = MakeDefaultTable();
  NoResults.clear();
  const FileOutcome outcome = OpenTableFile(table, Fixture(GetParam().fixture), CollectResults);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_EQ(table.LevelNames[IsDataFileName(GetParam().fixture) ? 2 : 1][1], GetParam().firstLevel);
  EXPECT_EQ(NoResults, GetParam().note.empty() ? std::vector<std::string>{} : std::vector{GetParam().note});
}

const std::string Maennlich = "M\xC3\xA4nnlich";
const std::string MaennlichMisread = "M\xC3\x83\xC2\xA4nnlich";  // its UTF-8 bytes read as Windows-1252

INSTANTIATE_TEST_SUITE_P(
    BothLayouts, DecidesTheEncodingForTheWholeFile,
    ::testing::Values(
        EncodingCase{"vote.txt", "Male", ""}, EncodingCase{"vote_utf16le.txt", Maennlich, ""},
        EncodingCase{"vote_cp1252.txt", Maennlich,
                     "vote_cp1252.txt: read as Windows-1252 text, since line 2 is not valid UTF-8."},
        // One name in both encodings: the file is read in one, so the user sees why there are two levels.
        EncodingCase{"vote_mixed_encodings.txt", MaennlichMisread,
                     "vote_mixed_encodings.txt: read as Windows-1252 text, since line 4 is not valid UTF-8."},
        EncodingCase{"vote_cp1252_label.txt", MaennlichMisread,
                     "vote_cp1252_label.txt: read as Windows-1252 text, since line 3 is not valid UTF-8."},
        EncodingCase{"vote.qdf", "Yes", ""},
        EncodingCase{"vote_cp1252.qdf", "Yes", "vote_cp1252.qdf: read as Windows-1252 text, since line 4 is not valid UTF-8."}));

TEST(ReadDataFileTest, MixedEncodingsGiveTwoLevelsNamedApart) {
  TConTableRec table = MakeDefaultTable();
  ASSERT_TRUE(OpenTableFile(table, Fixture("vote_mixed_encodings.txt"), CollectResults).ok);
  EXPECT_EQ(table.LevelNames[1], (std::vector<std::string>{"", MaennlichMisread, "Weiblich", Maennlich}));
  EXPECT_EQ(table.OBS, (dynInteger{0, 12, 0, 5, 0, 3, 0}));
}

TEST(ReadDataFileTest, TakesAnOlder8BitFileAsWindows1252) {
  TConTableRec table = MakeDefaultTable();
  ASSERT_TRUE(ReadDataFile(table, Fixture("vote_cp1252.qdf")).ok);
  EXPECT_EQ(table.FactorNames[2], "R\xC3\xA9ponse");
}

TEST(ReadDataFileTest, FixedColumnNamesKeepNoBlanks) {
  TempFolder folder;
  const std::string file = folder.File("old.qdf");
  // Inner blanks in a fixed-column field would split the name when the table is saved again.
  WriteBytes(file, "QORA Data File\r\n4\t2\t2\t2\r\nSSex     \tMy folk   Others\r\nV\tVote\tYes\tNo\r\n1\t2\r\n3\t4\r\n");
  TConTableRec table = MakeDefaultTable();
  const FileOutcome outcome = ReadDataFile(table, file);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_EQ(table.FactorNames[1], "Sex");
  EXPECT_EQ(table.LevelNames[1][1], "My_folk");
  EXPECT_EQ(table.LevelNames[1][2], "Others");
}

TEST(NextTokenTest, CutsAtTheFirstBlankBeforeAnyTab) {
  std::string_view line = "a\tb c";
  EXPECT_EQ(NextToken(line), "a\tb");
  EXPECT_EQ(line, "c");
  EXPECT_EQ(NextToken(line), "c");
  EXPECT_EQ(line, "");
  EXPECT_EQ(NextToken(line), "");
  line = "12\t15";
  EXPECT_EQ(NextToken(line), "12");
  EXPECT_EQ(NextToken(line), "15");
}

struct Refusal {
  std::string fixture;
  std::string message;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.fixture; }

class RefusesBadDataFiles : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusesBadDataFiles, NamingFileLineAndProblemAndLeavingTheTable) {
  TConTableRec table = VoteTable();
  const FileOutcome outcome = OpenTableFile(table, Fixture(GetParam().fixture), CollectResults);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.message, GetParam().message);
  EXPECT_EQ(outcome.fileName, GetParam().fixture);
  ExpectSameTable(table, VoteTable());
}

INSTANTIATE_TEST_SUITE_P(
    DataFiles, RefusesBadDataFiles,
    ::testing::Values(
        Refusal{"notes.qdf", "notes.qdf is not an QORA data file"},
        Refusal{"sizes_line_missing.qdf", "sizes_line_missing.qdf, line 2: the line of sizes is missing."},
        Refusal{"factors_too_many.qdf",
                "factors_too_many.qdf, line 2: the number of factors is 8; a table has 2 to 7 factors."},
        Refusal{"factors_too_few.qdf", "factors_too_few.qdf, line 2: the number of factors is 1; a table has 2 to 7 factors."},
        Refusal{"level_count_one.qdf",
                "level_count_one.qdf, line 2: the number of levels of factor 1 is 1; every factor needs at least 2."},
        Refusal{"cells_not_product.qdf",
                "cells_not_product.qdf, line 2: the number of cells is 7, but the level counts make 6."},
        Refusal{"cells_overflow.qdf", "cells_overflow.qdf, line 2: the level counts make more than 2147483647 cells."},
        Refusal{"cells_too_many.qdf",
                "cells_too_many.qdf, line 2: the level counts make 20000000 cells; a table has at most 10000000."},
        Refusal{"size_not_integer.qdf",
                "size_not_integer.qdf, line 2: the number of levels of factor 2 \"three\" is not a decimal integer."},
        Refusal{"size_missing.qdf", "size_missing.qdf, line 2: the number of levels of factor 2 is missing."},
        Refusal{"factor_line_missing.qdf", "factor_line_missing.qdf, line 4: the line of factor 2 is missing."},
        Refusal{"factor_line_short.qdf",
                "factor_line_short.qdf, line 4: factor 2 (Vote) has 2 level names; its 3 levels need as many."},
        Refusal{"factor_line_mixed.qdf",
                "factor_line_mixed.qdf, line 3: the line of factor 1 mixes blanks and tabs between its names."},
        Refusal{"count_not_integer.qdf",
                "count_not_integer.qdf, line 6: the count of cell 4, \"nine\", is not a decimal integer."},
        Refusal{"count_below_minus_one.qdf", "count_below_minus_one.qdf, line 7: the count of cell 6 is -2; a count "
                                             "is 0 or more, or -1 for a structural zero."},
        Refusal{"counts_end_early.qdf", "counts_end_early.qdf: the file ends after 4 of its 6 counts."},
        Refusal{"counts_claimed_beyond_bytes.qdf",
                "counts_claimed_beyond_bytes.qdf: the file ends after 2 of its 10000000 counts."},
        Refusal{"name_with_nul.qdf", "name_with_nul.qdf, line 3: holds a NUL character, so it is not a text file "
                                     "(UTF-16 text needs its byte-order mark)."},
        Refusal{"count_too_large.qdf", "count_too_large.qdf, line 6: the count of cell 4, \"99999999999\", is more "
                                       "than a cell can hold (2147483647)."},
        Refusal{"count_too_small.qdf", "count_too_small.qdf, line 6: the count of cell 4, \"-99999999999\", is below "
                                       "-1; a count is 0 or more, or -1 for a structural zero."},
        Refusal{"size_too_large.qdf",
                "size_too_large.qdf, line 2: the number of levels of factor 2 \"30000000000\" is out of range."},
        Refusal{"count_long_text.qdf", "count_long_text.qdf, line 6: the count of cell 4, \"9x" + std::string(58, '1') +
                                           "...\", is not a decimal integer."},
        Refusal{"absent.qdf", "absent.qdf: cannot be read: No such file or directory."},
        Refusal{"same_factor_names.qdf", "same_factor_names.qdf, line 4: factor 2 is named \"Sex\", as factor 1 is."},
        Refusal{"same_identifiers.qdf",
                "same_identifiers.qdf, line 4: factor 2 has the identifier \"S\", as factor 1 has."},
        Refusal{"same_level_names.qdf",
                "same_level_names.qdf, line 4: levels 1 and 3 of factor 2 (Vote) are both named \"Yes\"."},
        Refusal{"count_after_last.qdf", "count_after_last.qdf, line 7: \"4\" follows the last of the 6 counts."},
        Refusal{"count_line_after_last.qdf", "count_line_after_last.qdf, line 9: \"8\" follows the last of the 6 counts."},
        Refusal{"name_too_long.qdf", "name_too_long.qdf, line 4: level 2 of factor 2, \"" + std::string(60, 'n') +
                                         "...\", is longer than the 255 characters a name may have."},
        Refusal{"absent.txt", "absent.txt: cannot be read: No such file or directory."}));

TEST(OpenTableFileTest, RefusesAFolder) {
  TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "tables.qdf");
  TConTableRec table = VoteTable();
  const FileOutcome outcome = OpenTableFile(table, folder.File("tables.qdf"), CollectResults);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.message, "tables.qdf: cannot be read: it is a folder.");
  ExpectSameTable(table, VoteTable());
}

TEST(OpenTableFileTest, AnImportedTableWithBlankEdgedNamesSavesAndReopensInBothLayouts) {
  TConTableRec imported = MakeDefaultTable();
  ASSERT_TRUE(OpenTableFile(imported, Fixture("blank_edged_names.txt"), CollectResults).ok);
  EXPECT_EQ(imported.FactorNames[1], "_sex");
  EXPECT_EQ(imported.FactorIDs[1], "s");
  EXPECT_EQ(imported.FactorNames[2], "Social_class_");
  EXPECT_EQ(imported.LevelNames[2], (std::vector<std::string>{"", "_up", "down_"}));
  TempFolder folder;
  for (const std::string name : {"again.qdf", "again.txt"}) {
    const std::string file = folder.File(name);
    ASSERT_TRUE(SaveTableFile(imported, file, VoteDate).ok) << name;
    TConTableRec reopened = MakeDefaultTable();
    const FileOutcome outcome = OpenTableFile(reopened, file, CollectResults);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    // A case file holds no identifiers: they come afresh from the names it holds.
    TConTableRec expected = imported;
    if (!IsDataFileName(file)) AssignFactorIDs(expected.NFactors, expected.FactorNames, expected.FactorIDs);
    ExpectSameTable(reopened, expected);
  }
}

TEST(WriteDataFileTest, WritesTheLayoutTheReaderReads) {
  EXPECT_EQ(DataFileText(VoteTable(), VoteDate), ReadBytes(Fixture("vote.qdf")));
}

// Three factors, names beyond ASCII, the extreme counts and a structural zero.
TConTableRec RichTable() {
  TConTableRec t;
  t.NFactors = 3;
  t.FactorNames[1] = "R\xC3\xA9gion";
  t.FactorNames[2] = "Age";
  t.FactorNames[3] = "Answer";
  AssignFactorIDs(3, t.FactorNames, t.FactorIDs);
  t.NLevels = {0, 2, 3, 2};
  t.LevelNames[1] = {"", "Nord", "S\xC3\xBC" "d"};
  t.LevelNames[2] = {"", "young", "middle", "old"};
  t.LevelNames[3] = {"", "yes", "no"};
  t.NCells = 12;
  t.OBS = {0, 1, -1, 0, 2147483647, 5, 6, 7, 8, -1, 10, 11, 0};
  return t;
}

class RoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTrip, KeepsFactorsNamesLevelsAndCounts) {
  TempFolder folder;
  const std::string file = folder.File(GetParam());
  const FileOutcome saved = SaveTableFile(RichTable(), file, VoteDate);
  ASSERT_TRUE(saved.ok) << saved.message;
  TConTableRec table = MakeDefaultTable();
  const FileOutcome opened = OpenTableFile(table, file, CollectResults);
  ASSERT_TRUE(opened.ok) << opened.message;
  ExpectSameTable(table, RichTable());
  const std::string bytes = ReadBytes(file);
  EXPECT_EQ(bytes.substr(0, 3), IsDataFileName(file) ? "QOR" : "ID\t") << "no byte-order mark";
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, RoundTrip, ::testing::Values("table.qdf", "table.txt"));

struct ExtensionCase {
  std::string name;
  bool dataFile;
};

void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << c.name; }

class SaveChoosesLayout : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(SaveChoosesLayout, ByTheExtensionInAnyLetterCase) {
  TempFolder folder;
  const std::string file = folder.File(GetParam().name);
  ASSERT_TRUE(SaveTableFile(VoteTable(), file, VoteDate).ok);
  const std::string bytes = ReadBytes(file);
  const std::string firstLine = bytes.substr(0, bytes.find("\r\n"));
  EXPECT_EQ(firstLine, GetParam().dataFile ? "QORA Data File, saved " + VoteDate : "ID\tSex\tVote\tcount");
}

INSTANTIATE_TEST_SUITE_P(Extensions, SaveChoosesLayout,
                         ::testing::Values(ExtensionCase{"vote.QDF", true}, ExtensionCase{"vote.qdf", true},
                                           ExtensionCase{"vote.Qdf", true}, ExtensionCase{"vote.txt", false},
                                           ExtensionCase{"vote.dat", false}, ExtensionCase{"vote", false},
                                           ExtensionCase{"vote.qdf.txt", false}));

TEST(SaveTableFileTest, WritesTheCaseFileOneLinePerCell) {
  EXPECT_EQ(TabFileText(VoteTable()),
            "ID\tSex\tVote\tcount\r\n1\tMale\tYes\t12\r\n2\tFemale\tYes\t15\r\n3\tMale\tNo\t7\r\n"
            "4\tFemale\tNo\t9\r\n5\tMale\tMaybe\t3\r\n6\tFemale\tMaybe\t-1\r\n");
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(SaveTableFileTest, ReplacesAnOldFileAndKeepsItsPermissions) {
  TempFolder folder;
  const std::string file = folder.File("vote.qdf");
  WriteBytes(file, "old content");
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  ASSERT_TRUE(SaveTableFile(VoteTable(), file, VoteDate).ok);
  EXPECT_EQ(ReadBytes(file), ReadBytes(Fixture("vote.qdf")));
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"vote.qdf"});
}

TEST(SaveTableFileTest, ThroughALinkReplacesTheFileItPointsTo) {
  TempFolder folder;
  WriteBytes(folder.File("kept.qdf"), "old content");
  std::filesystem::create_symlink("kept.qdf", folder.Path() / "vote.qdf");
  ASSERT_TRUE(SaveTableFile(VoteTable(), folder.File("vote.qdf"), VoteDate).ok);
  EXPECT_TRUE(std::filesystem::is_symlink(folder.Path() / "vote.qdf"));
  EXPECT_EQ(ReadBytes(folder.File("kept.qdf")), ReadBytes(Fixture("vote.qdf")));
}

TEST(SaveTableFileTest, AFailedWriteLeavesTheOldFileByteForByte) {
  TempFolder folder;
  for (const std::string name : {"vote.qdf", "vote.txt"}) {
    const std::string file = folder.File(name);
    const std::string old = "QORA Data File, the old one\r\n";
    WriteBytes(file, old);
    FileOutcome outcome;
    {
      const FileSizeLimit limit(old.size());
      outcome = SaveTableFile(VoteTable(), file, VoteDate);
    }
    EXPECT_FALSE(outcome.ok) << name;
    EXPECT_EQ(outcome.message.rfind("Cannot save " + name + " in " + folder.Path().string() + ": ", 0), 0U)
        << outcome.message;
    EXPECT_EQ(ReadBytes(file), old) << name;
    std::filesystem::remove(file);
    EXPECT_TRUE(FolderEntries(folder.Path()).empty()) << "the temporary file is gone";
  }
}

TEST(SaveTableFileTest, RefusesAPathThatIsAFolder) {
  TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "vote.qdf");
  const FileOutcome outcome = SaveTableFile(VoteTable(), folder.File("vote.qdf"), VoteDate);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.message,
            "Cannot save vote.qdf in " + folder.Path().string() + ": a folder of that name is in the way.");
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "vote.qdf"));
}

TEST(SaveTableFileTest, RefusesAMissingFolder) {
  TempFolder folder;
  const FileOutcome outcome = SaveTableFile(VoteTable(), folder.File("gone/vote.txt"), VoteDate);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.message, "Cannot save vote.txt in " + folder.File("gone") + ": No such file or directory.");
}

TEST(SaveTableFileTest, RefusesAReadOnlyFolderAndKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempFolder folder;
  const std::string file = folder.File("vote.qdf");
  WriteBytes(file, "old");
  std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const FileOutcome outcome = SaveTableFile(VoteTable(), file, VoteDate);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.message, "Cannot save vote.qdf in " + folder.Path().string() + ": Permission denied.");
  EXPECT_EQ(ReadBytes(file), "old");
}

TEST(SaveReportLineTest, NamesTheFileWithoutItsFolder) {
  EXPECT_EQ(SaveReportLine("/data/vote.qdf", " file edited, ", VoteDate), "vote.qdf file edited, " + VoteDate);
}

}  // namespace
}  // namespace qora
