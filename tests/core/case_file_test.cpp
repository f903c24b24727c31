#include "core/case_file.h"
#include "core/data_file.h"
#include "tests/core/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qora {
namespace {

using testing_support::Fixture;
using testing_support::TempFolder;
using testing_support::WriteBytes;

using Lines = std::vector<std::string>;

const std::string Closing = "***Errors found, file not imported.";

struct Import {
  TConTableRec table = MakeDefaultTable();
  Lines results;
  FileOutcome outcome;

  explicit Import(const std::string& fileName) {
    outcome = ImportTabFile(table, fileName, [this](const std::string& line) {
      results.push_back(line);
      return false;
    });
  }
};

void ExpectDefaultTable(const TConTableRec& table) {
  const TConTableRec fresh = MakeDefaultTable();
  EXPECT_EQ(table.NFactors, fresh.NFactors);
  EXPECT_EQ(table.FactorNames, fresh.FactorNames);
  EXPECT_EQ(table.LevelNames, fresh.LevelNames);
  EXPECT_EQ(table.OBS, fresh.OBS);
}

struct RefusedImport {
  std::string fixture;
  Lines reports;  // without the closing line
};

void PrintTo(const RefusedImport& c, std::ostream* os) { *os << c.fixture; }

class ImportReports : public ::testing::TestWithParam<RefusedImport> {};

TEST_P(ImportReports, EveryProblemOfTheFailedStepThenTheClosingMessages) {
  const Import import(Fixture(GetParam().fixture));
  Lines expected = GetParam().reports;
  expected.push_back(Closing);
  EXPECT_FALSE(import.outcome.ok);
  EXPECT_EQ(import.results, expected);
  // The box names the file and the first problem.
  const std::string& first = GetParam().reports.front();
  const std::string named = first.starts_with(GetParam().fixture) ? first : GetParam().fixture + ": " + first;
  EXPECT_EQ(import.outcome.message,
            "Errors found, file not imported.\n" + named + "\nThe results window lists the problems found.");
  ExpectDefaultTable(import.table);
}

INSTANTIATE_TEST_SUITE_P(
    CaseFiles, ImportReports,
    ::testing::Values(
        RefusedImport{"too_few_lines.txt", {"Import file has too few lines."}},
        RefusedImport{"header_two_tabs.txt", {"Increase # of tabs per line to 3 or more in line 1."}},
        RefusedImport{"header_nine_tabs.txt", {"Reduce # of tabs per line to 8 or fewer."}},
        RefusedImport{"data_line_tabs.txt",
                      {"Line 3 should have 3 tabs.", "Increase # of tabs per line to 3 or more in line 4.",
                       "Reduce # of tabs per line to 8 or fewer."}},
        RefusedImport{"blank_fields.txt",
                      {"Ensure that no items are blank in line 2.", "Ensure that no items are blank in line 4.",
                       "Ensure that no items are blank in line 5."}},
        RefusedImport{"header_blank_field.txt", {"Ensure that no items are blank in line 1."}},
        RefusedImport{"count_not_integer.txt",
                      {"x on line 3 should be an integer.", "1.5 on line 5 should be an integer.",
                       "More than 1 levels needed for factor 2."}},
        RefusedImport{"one_level.txt", {"More than 1 levels needed for factor 2."}},
        RefusedImport{"empty_lines.txt", {"seven on line 7 should be an integer."}},
        RefusedImport{"count_out_of_range.txt",
                      {"99999999999 on line 2 is outside the range of counts (-2147483648 to 2147483647)."}},
        RefusedImport{"table_too_large.txt",
                      {"table_too_large.txt: the levels found make a table of more than 10000000 cells, the most a "
                       "table may have."}},
        RefusedImport{"cell_total_overflow.txt",
                      {"cell_total_overflow.txt: the counts of cell Sex=Male, Vote=Yes add up to 4000000000, more "
                       "than a cell can hold (2147483647)."}},
        RefusedImport{"vote_utf16le_no_mark.txt",
                      {"vote_utf16le_no_mark.txt, line 1: holds a NUL character, so it is not a text file (UTF-16 text "
                       "needs its byte-order mark)."}},
        RefusedImport{"count_long_text.txt", {"1x" + std::string(58, '1') + "... on line 3 should be an integer."}},
        RefusedImport{"same_factor_names.txt", {"same_factor_names.txt, line 1: factors 1 and 2 are both named Sex."}},
        RefusedImport{"blanks_in_names.txt",
                      {"blanks_in_names.txt, line 3: \"Social_class\" and \"Social class\" (line 2) would both be "
                       "level Social_class of factor 1."}},
        RefusedImport{"name_too_long.txt", {"name_too_long.txt, line 3: the level of factor 2, \"" + std::string(60, 'n') +
                                            "...\", is longer than the 255 characters a name may have."}},
        RefusedImport{"cell_total_negative.txt",
                      {"cell_total_negative.txt: the counts of cell Sex=Male, Vote=Yes add up to -3; a cell holds 0 "
                       "or more, or -1 for a structural zero."}}));

TEST(ImportTabFileTest, ReadsTheCaseFileExample) {
  const Import import(Fixture("vote.txt"));
  ASSERT_TRUE(import.outcome.ok) << import.outcome.message;
  EXPECT_TRUE(import.results.empty());
  const TConTableRec& t = import.table;
  ASSERT_EQ(t.NFactors, 2);
  EXPECT_EQ(t.FactorNames[1], "Sex");
  EXPECT_EQ(t.FactorNames[2], "Vote");
  EXPECT_EQ(t.FactorIDs[1], "S");
  EXPECT_EQ(t.FactorIDs[2], "V");
  EXPECT_EQ(t.LevelNames[1], (Lines{"", "Male", "Female"}));
  EXPECT_EQ(t.LevelNames[2], (Lines{"", "Yes", "No"}));
  EXPECT_EQ(t.NCells, 4);
  EXPECT_EQ(t.OBS, (dynInteger{0, 12, 15, 7, 0}));
}

TEST(ImportTabFileTest, AddsTheCountsOfLinesNamingTheSameCell) {
  const Import import(Fixture("vote_raw_cases.txt"));
  ASSERT_TRUE(import.outcome.ok) << import.outcome.message;
  EXPECT_EQ(import.table.OBS, (dynInteger{0, 3, 2, 1, 7}));
}

TEST(ImportTabFileTest, LevelsDifferInLetterCase) {
  const Import import(Fixture("letter_case.txt"));
  ASSERT_TRUE(import.outcome.ok) << import.outcome.message;
  EXPECT_EQ(import.table.LevelNames[1], (Lines{"", "Male", "male"}));
  EXPECT_EQ(import.table.OBS, (dynInteger{0, 1, 2, 3, 0}));
}

TEST(ImportTabFileTest, TellsLongNamesApartBeyondTheirFirstLetters) {
  const Import import(Fixture("long_level_names.txt"));
  ASSERT_TRUE(import.outcome.ok) << import.outcome.message;
  EXPECT_EQ(import.table.LevelNames[1], (Lines{"", "Treatment_group_A", "Treatment_group_B", "Treatment"}));
  EXPECT_EQ(import.table.OBS, (dynInteger{0, 5, 2, 16, 0, 8, 0}));
}

TEST(ImportTabFileTest, ReadsUtf16AndOlder8BitFiles) {
  for (const std::string fixture : {"vote_utf16le.txt", "vote_cp1252.txt"}) {
    const Import import(Fixture(fixture));
    ASSERT_TRUE(import.outcome.ok) << fixture << ": " << import.outcome.message;
    EXPECT_EQ(import.table.LevelNames[1], (Lines{"", "M\xC3\xA4nnlich", "Weiblich"})) << fixture;
    EXPECT_EQ(import.table.OBS, (dynInteger{0, 12, 0, 0, 3})) << fixture;
  }
}

TEST(ImportTabFileTest, AFileThatCannotBeReadIsNamedWithoutResultsLines) {
  const Import import(Fixture("absent.txt"));
  EXPECT_FALSE(import.outcome.ok);
  EXPECT_EQ(import.outcome.message, "absent.txt: cannot be read: No such file or directory.");
  EXPECT_TRUE(import.results.empty());
  ExpectDefaultTable(import.table);
}

TEST(ImportTabFileTest, AddsUpTheCountsOfATableWithThousandsOfLevels) {
  // Past a few million cells the totals are kept only for the cells the lines name.
  TempFolder folder;
  constexpr int levels = 2100;
  std::string text = "ID\tRow\tColumn\tcount\r\n";
  for (int i = 1; i <= levels; ++i) text += std::to_string(i) + "\tr" + std::to_string(i) + "\tc" + std::to_string(i) + "\t2\r\n";
  text += "0\tr1\tc1\t-1\r\n";
  WriteBytes(folder.File("diagonal.txt"), text);
  const Import import(folder.File("diagonal.txt"));
  ASSERT_TRUE(import.outcome.ok) << import.outcome.message;
  ASSERT_EQ(import.table.NCells, levels * levels);
  EXPECT_EQ(import.table.OBS[1], 1);
  EXPECT_EQ(import.table.OBS[2], 0);
  EXPECT_EQ(import.table.OBS[static_cast<size_t>(levels + 2)], 2);
  EXPECT_EQ(import.table.OBS[static_cast<size_t>(levels) * levels], 2);
  EXPECT_EQ(GrandTotal(import.table), 2 * levels - 1);
}

TEST(ImportTabFileTest, NumbersTheLinesOfAFileWithCarriageReturnsOnly) {
  TempFolder folder;
  WriteBytes(folder.File("old.txt"), "ID\tSex\tVote\tcount\r1\tMale\tYes\t12\r\r2\tFemale\tNo\tx\r");
  const Import import(folder.File("old.txt"));
  EXPECT_EQ(import.results, (Lines{"x on line 4 should be an integer.", Closing}));
}

TEST(ImportTabFileTest, ListsAThousandProblemsOfEachKindAndCountsTheRest) {
  TempFolder folder;
  std::string text = "ID\tSex\tVote\tcount\r\n";
  for (int i = 0; i < 1003; ++i) text += "1\tMale\tYes\tx\r\n";
  text += "2\tFemale\tYes\t99999999999\r\n";
  WriteBytes(folder.File("counts.txt"), text);
  const Import import(folder.File("counts.txt"));
  ASSERT_EQ(import.results.size(), 1004U);
  EXPECT_EQ(import.results[999], "x on line 1001 should be an integer.");
  EXPECT_EQ(import.results[1000], "3 more problems of this kind are not listed.");
  // Later problems of other kinds are still named.
  EXPECT_EQ(import.results[1001],
            "99999999999 on line 1005 is outside the range of counts (-2147483648 to 2147483647).");
  EXPECT_EQ(import.results[1002], "More than 1 levels needed for factor 2.");
  EXPECT_EQ(import.results[1003], Closing);
}

TEST(ImportTabFileTest, ListsAThousandProblemsOfAStepAndCountsTheRest) {
  TempFolder folder;
  std::string text = "ID\tSex\tVote\tcount\r\n";
  for (int i = 0; i < 1005; ++i) text += "1,Male,Yes,1\r\n";
  WriteBytes(folder.File("commas.txt"), text);
  const Import import(folder.File("commas.txt"));
  ASSERT_EQ(import.results.size(), 1002U);
  EXPECT_EQ(import.results[0], "Increase # of tabs per line to 3 or more in line 2.");
  EXPECT_EQ(import.results[999], "Increase # of tabs per line to 3 or more in line 1001.");
  EXPECT_EQ(import.results[1000], "5 more problems of this kind are not listed.");
  EXPECT_EQ(import.results[1001], Closing);
}


// A file read in blocks of a few bytes, so that nearly every line, CR LF pair, multi-byte
// character and UTF-16 unit straddles two blocks, gives the same table, results and outcome
// as when it is read in one block. Data files (.qdf) go through their own reader.
struct BlockRead {
  TConTableRec table = MakeDefaultTable();
  Lines results;
  FileOutcome outcome;

  BlockRead(const std::string& fileName, size_t blockBytes) {
    const auto read = std::filesystem::path(fileName).extension() == ".qdf" ? ReadDataFileInBlocks : ImportTabFileInBlocks;
    outcome = read(table, fileName, [this](const std::string& line) {
      results.push_back(line);
      return false;
    }, blockBytes);
  }
};

void ExpectSameRead(const std::string& fileName) {
  const size_t wholeFile = std::filesystem::file_size(fileName) + 1;
  const BlockRead whole(fileName, wholeFile);
  for (const size_t blockBytes : {1, 2, 3, 7, 64}) {
    SCOPED_TRACE(fileName + " in blocks of " + std::to_string(blockBytes));
    const BlockRead read(fileName, blockBytes);
    EXPECT_EQ(read.outcome.ok, whole.outcome.ok);
    EXPECT_EQ(read.outcome.message, whole.outcome.message);
    EXPECT_EQ(read.outcome.line, whole.outcome.line);
    EXPECT_EQ(read.results, whole.results);
    EXPECT_EQ(read.table.NFactors, whole.table.NFactors);
    EXPECT_EQ(read.table.FactorNames, whole.table.FactorNames);
    EXPECT_EQ(read.table.FactorIDs, whole.table.FactorIDs);
    EXPECT_EQ(read.table.LevelNames, whole.table.LevelNames);
    EXPECT_EQ(read.table.OBS, whole.table.OBS);
  }
}

TEST(ImportInBlocksTest, EveryFixtureReadsAsInOneBlock) {
  int fixtures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Fixture(""))) {
    ExpectSameRead(entry.path().string());
    ++fixtures;
  }
  EXPECT_GT(fixtures, 60);
}

TEST(ImportInBlocksTest, LinesOfEveryEndAndEncodingReadAsInOneBlock) {
  TempFolder folder;
  const std::string smile = "\xF0\x9F\x98\x80";  // outside the basic plane: two UTF-16 units
  const std::string utf8 = "ID\tSex\tMood\tcount\r\n1\tMale\t" + smile + "\t3\n2\tFemale\tsad\t4\r\r\n" +
                           "3\tMale\tsad\t5\r4\tFemale\t" + smile + "\t-1\r\n5\tM\xC3\xA4nnlich\tsad\t1";
  auto utf16 = [](const std::string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (size_t i = 0; i < text.size(); ++i) {
      char16_t units[2] = {static_cast<unsigned char>(text[i]), 0};
      int count = 1;
      if (text.compare(i, 4, "\xF0\x9F\x98\x80") == 0) {
        units[0] = 0xD83D;
        units[1] = 0xDE00;
        count = 2;
        i += 3;
      } else if (text.compare(i, 2, "\xC3\xA4") == 0) {
        units[0] = 0xE4;
        i += 1;
      }
      for (int u = 0; u < count; ++u) {
        const char high = static_cast<char>(units[u] >> 8);
        const char low = static_cast<char>(units[u] & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
      }
    }
    return bytes;
  };
  // Valid UTF-8 up to a Windows-1252 byte near the end: the whole file is Windows-1252, so
  // the 200 two-byte characters of line 2 are 400 characters.
  std::string mixed = "ID\tName\tVote\tcount\r\n1\t";
  for (int i = 0; i < 200; ++i) mixed += "\xC3\xA9";
  mixed += "\tYes\t1\r\n";
  for (int i = 0; i < 30; ++i) mixed += "2\tother\tNo\t1\r\n";
  mixed += "3\tcaf\xE9\tNo\t1\r\n";
  // A data file whose names are UTF-8 and whose last count is not: the names are read again.
  const std::string mixedData = "QORA Data File\r\n4 2 2 2\r\nS\tSex\tM\xC3\xA4nnlich\tWeiblich\r\nV\tVote\tYes\tNo\r\n"
                                "1 2\r\n3 4\xE9\r\n";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"utf8.txt", "\xEF\xBB\xBF" + utf8},
      {"utf16le.txt", utf16(utf8, false)},
      {"utf16be.txt", utf16(utf8, true) + "\xD8"},
      {"mixed.txt", mixed},
      {"mixed.qdf", mixedData},
  };
  for (const auto& [name, bytes] : files) {
    WriteBytes(folder.File(name), bytes);
    ExpectSameRead(folder.File(name));
  }
  const BlockRead read(folder.File("utf16le.txt"), 3);
  ASSERT_TRUE(read.outcome.ok) << read.outcome.message;
  EXPECT_EQ(read.table.LevelNames[1], (Lines{"", "Male", "Female", "M\xC3\xA4nnlich"}));
  EXPECT_EQ(read.table.LevelNames[2], (Lines{"", smile, "sad"}));
  EXPECT_EQ(read.table.OBS, (dynInteger{0, 3, -1, 0, 5, 4, 1}));
  const BlockRead late(folder.File("mixed.txt"), 5);
  ASSERT_EQ(late.results.size(), 2U);
  EXPECT_TRUE(late.results[0].starts_with("mixed.txt, line 2: the level of factor 1, \"\xC3\x83\xC2\xA9")) << late.results[0];
  const BlockRead data(folder.File("mixed.qdf"), 5);
  EXPECT_EQ(data.outcome.message, "mixed.qdf, line 6: the count of cell 4, \"4\xC3\xA9\", is not a decimal integer.");
}

}  // namespace
}  // namespace qora
