// Imports of SPSS, Stata and CSV files: fixtures written by the tests themselves (ReadStat's
// writer for the statistics files), levels, labels, missing values, weights and refusals.

#include "core/case_file.h"
#include "imports/data_import.h"
#include "imports/table_building.h"
#include "tests/core/temp_folder.h"
#include "tests/imports/stat_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qora {
namespace {

using testing_support::Missing;
using testing_support::StatFormat;
using testing_support::StatValue;
using testing_support::StatVariable;
using testing_support::TaggedMissing;
using testing_support::TempFolder;
using testing_support::WriteBytes;
using testing_support::WriteStatFile;

struct Imported {
  FileOutcome outcome;
  ImportListing listing;
  TConTableRec table = MakeDefaultTable();
  std::vector<std::string> lines;
};

int IndexOf(const ImportListing& listing, const std::string& name) {
  for (size_t v = 0; v < listing.variables.size(); ++v) {
    if (listing.variables[v].name == name) return static_cast<int>(v);
  }
  return -1;
}

// Lists the file, then imports the named factors and weight (empty for none).
Imported Import(const std::string& fileName, const std::vector<std::string>& factors, const std::string& weight = {},
                int32_t limit = DefaultDistinctLimit) {
  Imported result;
  const ResultsSink sink = [&](const std::string& line) {
    result.lines.push_back(line);
    return false;
  };
  result.outcome = ListImportVariables(fileName, limit, result.listing, sink);
  if (!result.outcome.ok) return result;
  ImportChoice choice;
  for (const std::string& name : factors) choice.factors.push_back(IndexOf(result.listing, name));
  if (!weight.empty()) choice.weight = IndexOf(result.listing, weight);
  result.outcome = ImportChosenVariables(result.listing, choice, result.table, sink);
  return result;
}

std::vector<std::string> LevelNames(const TConTableRec& table, int factor) {
  return {table.LevelNames[factor].begin() + 1, table.LevelNames[factor].end()};
}

StatVariable Plain(const std::string& name) { return {name, false, {}, {}, ""}; }

std::vector<int32_t> Counts(const TConTableRec& table) { return {table.OBS.begin() + 1, table.OBS.end()}; }

// Eight cases: sex (labelled, one system-missing), vote (codes 3, 1, 2, with 3 unlabelled and
// one user-missing value), region (text), w (a weight, one of them 0).
void WriteSurvey(const std::string& fileName, StatFormat format) {
  const bool sav = format == StatFormat::Sav;
  const std::vector<StatVariable> variables = {
      {"sex", false, {{1, "Male"}, {2, "Female"}}, {}, "Sex of respondent"},
      {"vote", false, {{1, "Yes"}, {2, "No"}, {9, "Refused"}}, sav ? std::vector<double>{9} : std::vector<double>{}, ""},
      {"region", true, {}, {}, ""},
      {"w", false, {}, {}, "Frequency", sav},
  };
  const StatValue refused = sav ? StatValue(9.0) : StatValue(TaggedMissing{'a'});
  const std::vector<std::vector<StatValue>> rows = {
      {2.0, 3.0, std::string("south"), 2.0}, {1.0, 1.0, std::string("north"), 1.0},
      {1.0, 2.0, std::string("south"), 3.0}, {Missing{}, 1.0, std::string("north"), 5.0},
      {2.0, refused, std::string("east"), 4.0}, {2.0, 1.0, std::string("north"), 0.0},
      {1.0, 1.0, std::string("south"), 2.0}, {2.0, 2.0, std::string("north"), 1.0},
  };
  WriteStatFile(fileName, format, variables, rows);
}

class StatFileImport : public ::testing::TestWithParam<StatFormat> {
 protected:
  std::string SurveyFile() {
    const std::string name = folder_.File(GetParam() == StatFormat::Sav ? "survey.sav" : "survey.dta");
    WriteSurvey(name, GetParam());
    return name;
  }
  TempFolder folder_;
};

TEST_P(StatFileImport, ListsEveryVariableWithItsDistinctValuesAndLabels) {
  const Imported imported = Import(SurveyFile(), {"sex", "vote"});
  ASSERT_TRUE(imported.outcome.ok) << imported.outcome.message;
  const ImportListing& listing = imported.listing;
  EXPECT_EQ(listing.cases, 8);
  ASSERT_EQ(listing.variables.size(), 4u);
  const ImportVariable& sex = listing.variables[0];
  EXPECT_EQ(sex.name, "sex");
  EXPECT_EQ(sex.label, "Sex of respondent");
  EXPECT_EQ(sex.type, ImportValueType::Numeric);
  EXPECT_EQ(sex.distinctValues, 2);
  EXPECT_TRUE(sex.hasValueLabels);
  EXPECT_EQ(listing.variables[1].distinctValues, 3) << "the missing code is not a value";
  EXPECT_EQ(listing.variables[2].type, ImportValueType::String);
  EXPECT_EQ(listing.variables[2].distinctValues, 3);
  EXPECT_FALSE(listing.variables[2].hasValueLabels);
  EXPECT_FALSE(listing.variables[3].overLimit);
  // Only an SPSS file names its own frequency weight.
  EXPECT_EQ(listing.fileWeight, GetParam() == StatFormat::Sav ? std::optional<int>(3) : std::nullopt);
}

TEST_P(StatFileImport, BuildsLabelledLevelsInCodeOrderAndLeavesOutMissingValues) {
  const Imported imported = Import(SurveyFile(), {"sex", "vote"}, "w");
  ASSERT_TRUE(imported.outcome.ok) << imported.outcome.message;
  const TConTableRec& table = imported.table;
  EXPECT_EQ(table.NFactors, 2);
  EXPECT_EQ(table.FactorNames[1], "sex");
  EXPECT_EQ(table.FactorNames[2], "vote");
  EXPECT_EQ(LevelNames(table, 1), (std::vector<std::string>{"Male", "Female"}));
  EXPECT_EQ(LevelNames(table, 2), (std::vector<std::string>{"Yes", "No", "3"}));
  EXPECT_EQ(Counts(table), (std::vector<int32_t>{3, 0, 3, 1, 0, 2}));
  const std::string file = BaseName(imported.listing.fileName);
  EXPECT_EQ(imported.lines, (std::vector<std::string>{
                                "", "Imported " + file, "Factors:\tsex\tvote", "Weight:\tw", "Cases read:\t8",
                                "Cases left out for a missing value in sex:\t1",
                                "Cases left out for a missing value in vote:\t1",
                                "Cases left out for a missing value in w:\t0", "Cases left out:\t2",
                                "Total count:\t9"}));
}

TEST_P(StatFileImport, TextLevelsFollowTheirFirstAppearance) {
  const Imported imported = Import(SurveyFile(), {"region", "sex"});
  ASSERT_TRUE(imported.outcome.ok) << imported.outcome.message;
  EXPECT_EQ(LevelNames(imported.table, 1), (std::vector<std::string>{"south", "north", "east"}));
  // region by sex, one per case; the case without a sex is left out
  EXPECT_EQ(Counts(imported.table), (std::vector<int32_t>{2, 1, 0, 1, 2, 1}));
}

// Files of about a megabyte: the reader reads ahead in blocks, so cases straddle block
// boundaries, and the progress must move through the file and a cancel halfway must hold.
TEST_P(StatFileImport, AFileOfManyBlocksGivesEveryCaseAndItsProgress) {
  constexpr int CaseCount = 50'000;
  std::vector<std::vector<StatValue>> rows;
  std::vector<int32_t> expected(12, 0);
  for (int i = 0; i < CaseCount; ++i) {
    const int a = i % 3;
    const int b = (i / 3) % 4;
    const int w = i % 5;
    rows.push_back({static_cast<double>(a + 1), static_cast<double>(b + 1), static_cast<double>(w)});
    expected[static_cast<size_t>(a + 3 * b)] += w;
  }
  const std::string name = folder_.File(GetParam() == StatFormat::Sav ? "many.sav" : "many.dta");
  WriteStatFile(name, GetParam(), {Plain("a"), Plain("b"), Plain("w")}, rows);

  std::vector<double> reported;
  const ImportProgress watch = [&](double fraction) {
    reported.push_back(fraction);
    return true;
  };
  ImportListing listing;
  ASSERT_TRUE(ListImportVariables(name, 100, listing, nullptr, watch).ok);
  EXPECT_EQ(listing.cases, CaseCount);
  TConTableRec table = MakeDefaultTable();
  reported.clear();
  const FileOutcome imported = ImportChosenVariables(listing, {{0, 1}, 2}, table, nullptr, watch);
  ASSERT_TRUE(imported.ok) << imported.message;
  EXPECT_EQ(Counts(table), expected);
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  EXPECT_GT(reported.size(), 100U) << "the progress moves in small steps";
  EXPECT_GT(reported.back(), 0.9);

  table = MakeDefaultTable();
  const ImportProgress halfway = [](double fraction) { return fraction < 0.5; };
  const FileOutcome cancelled = ImportChosenVariables(listing, {{0, 1}, 2}, table, nullptr, halfway);
  EXPECT_FALSE(cancelled.ok);
  EXPECT_EQ(cancelled.message, "");
  EXPECT_EQ(table.OBS, MakeDefaultTable().OBS);
}

INSTANTIATE_TEST_SUITE_P(SpssAndStata, StatFileImport, ::testing::Values(StatFormat::Sav, StatFormat::Dta),
                         [](const auto& info) { return info.param == StatFormat::Sav ? "sav" : "dta"; });

TEST(StatFileImport, GivesTheTableOfTheSameCasesAsACaseFile) {
  TempFolder folder;
  // Cases in the order that makes first appearance equal the codes' order; a label with a
  // blank tests that both imports apply the naming rules alike (SPSS names have no blanks).
  std::vector<std::vector<StatValue>> rows;
  std::string caseFile = "ID\tSocial class\tvote\tcount\r\n";
  const std::vector<std::string> classes = {"Upper class", "Middle", "Working"};
  const std::vector<std::string> votes = {"Yes", "No"};
  int id = 0;
  for (int vote = 1; vote <= 2; ++vote) {
    for (int cls = 1; cls <= 3; ++cls) {
      for (int n = 0; n < cls + 2 * vote; ++n) {
        rows.push_back({static_cast<double>(cls), static_cast<double>(vote)});
        caseFile += std::to_string(++id) + "\t" + classes[cls - 1] + "\t" + votes[vote - 1] + "\t1\r\n";
      }
    }
  }
  WriteStatFile(folder.File("cases.sav"), StatFormat::Sav,
                {{"Social_class", false, {{1, classes[0]}, {2, classes[1]}, {3, classes[2]}}, {}, ""},
                 {"vote", false, {{1, "Yes"}, {2, "No"}}, {}, ""}},
                rows);
  WriteBytes(folder.File("cases.txt"), caseFile);

  const Imported fromSav = Import(folder.File("cases.sav"), {"Social_class", "vote"});
  ASSERT_TRUE(fromSav.outcome.ok) << fromSav.outcome.message;
  TConTableRec fromCases;
  ASSERT_TRUE(ImportTabFile(fromCases, folder.File("cases.txt"), nullptr).ok);
  EXPECT_EQ(fromSav.table.NFactors, fromCases.NFactors);
  EXPECT_EQ(fromSav.table.FactorNames, fromCases.FactorNames);
  EXPECT_EQ(fromSav.table.FactorIDs, fromCases.FactorIDs);
  EXPECT_EQ(fromSav.table.NLevels, fromCases.NLevels);
  EXPECT_EQ(fromSav.table.LevelNames, fromCases.LevelNames);
  EXPECT_EQ(fromSav.table.NCells, fromCases.NCells);
  EXPECT_EQ(fromSav.table.OBS, fromCases.OBS);
  EXPECT_EQ(fromSav.table.LevelNames[1][1], "Upper_class");
}

// ---- refusals ----

struct WeightCase {
  double weight;
  std::string expected;
};

class BadWeight : public ::testing::TestWithParam<WeightCase> {};

TEST_P(BadWeight, IsRefusedNamingTheCase) {
  TempFolder folder;
  const std::string name = folder.File("weights.sav");
  WriteStatFile(name, StatFormat::Sav, {Plain("a"), Plain("b"), Plain("n")},
                {{1.0, 1.0, 2.0}, {2.0, 1.0, GetParam().weight}, {1.0, 2.0, 1.0}});
  const Imported imported = Import(name, {"a", "b"}, "n");
  ASSERT_FALSE(imported.outcome.ok);
  EXPECT_NE(imported.outcome.message.find("weights.sav: case 2 has the weight " + GetParam().expected),
            std::string::npos)
      << imported.outcome.message;
  EXPECT_EQ(imported.table.OBS, MakeDefaultTable().OBS) << "the table before stays";
  EXPECT_EQ(imported.lines.back(), "***Errors found, file not imported.");
}

INSTANTIATE_TEST_SUITE_P(Weights, BadWeight,
                         ::testing::Values(WeightCase{-1, "-1 in n; a weight must be a whole number of 0 or more."},
                                           WeightCase{1.5, "1.5 in n; a weight must be"},
                                           WeightCase{3e9, "3000000000 in n, more than a cell can hold"}));

TEST(StatFileRefusals, ACellOverThe32BitRangeIsRefused) {
  TempFolder folder;
  const std::string name = folder.File("big.sav");
  WriteStatFile(name, StatFormat::Sav, {Plain("a"), Plain("b"), Plain("n")}, {{1.0, 1.0, 2147483647.0}, {1.0, 1.0, 1.0}, {2.0, 2.0, 1.0}});
  const Imported imported = Import(name, {"a", "b"}, "n");
  ASSERT_FALSE(imported.outcome.ok);
  EXPECT_NE(imported.outcome.message.find("add up to 2147483648, more than a cell can hold"), std::string::npos)
      << imported.outcome.message;
}

TEST(StatFileRefusals, TooManyValuesCantBeAFactor) {
  TempFolder folder;
  const std::string name = folder.File("many.sav");
  std::vector<std::vector<StatValue>> rows;
  for (int i = 0; i < 12; ++i) rows.push_back({static_cast<double>(i), static_cast<double>(i % 2)});
  WriteStatFile(name, StatFormat::Sav, {Plain("id"), Plain("half")}, rows);
  ImportListing listing;
  ASSERT_TRUE(ListImportVariables(name, 10, listing, nullptr).ok);
  EXPECT_TRUE(listing.variables[0].overLimit);
  EXPECT_EQ(listing.variables[0].distinctValues, 10);
  EXPECT_EQ(WhyNotFactor(listing.variables[0], 10), "more than 10 distinct values");
  TConTableRec table = MakeDefaultTable();
  EXPECT_FALSE(ImportChosenVariables(listing, {{0, 1}, std::nullopt}, table, nullptr).ok);

  // A file that gained values since it was listed is stopped while it is read.
  ASSERT_TRUE(ListImportVariables(name, 20, listing, nullptr).ok);
  listing.distinctLimit = 5;
  const FileOutcome outcome = ImportChosenVariables(listing, {{0, 1}, std::nullopt}, table, nullptr);
  ASSERT_FALSE(outcome.ok);
  EXPECT_NE(outcome.message.find("id has more than 5 distinct values"), std::string::npos) << outcome.message;
  EXPECT_EQ(table.OBS, MakeDefaultTable().OBS);
}

TEST(StatFileRefusals, DamagedOrMisnamedFilesAreRefusedWithTheReadersReason) {
  TempFolder folder;
  WriteSurvey(folder.File("good.sav"), StatFormat::Sav);
  WriteSurvey(folder.File("good.dta"), StatFormat::Dta);
  const std::string sav = testing_support::ReadBytes(folder.File("good.sav"));
  WriteBytes(folder.File("truncated.sav"), sav.substr(0, sav.size() - 40));
  WriteBytes(folder.File("header-only.sav"), sav.substr(0, 100));
  WriteBytes(folder.File("stata.sav"), testing_support::ReadBytes(folder.File("good.dta")));
  WriteBytes(folder.File("noise.dta"), std::string(300, '\x5A'));
  WriteBytes(folder.File("locked.sav"), std::string("\x1c\0\0\0ENCRYPTEDSAVSPSS", 20) + std::string(200, '\x33'));
  WriteStatFile(folder.File("good.por"), StatFormat::Por, {Plain("A")}, {{1.0}});
  std::string portable = testing_support::ReadBytes(folder.File("good.por"));
  portable.replace(portable.find("SPSSPORT"), 8, "SPSSPART");
  WriteBytes(folder.File("unsigned.por"), portable);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"truncated.sav", "truncated.sav: "},
      {"header-only.sav", "header-only.sav: the file is cut short, or could not be read to its end. (The reader reports: "},
      {"stata.sav", "stata.sav: the file is damaged, or is not an SPSS data file. (The reader reports: "},
      {"noise.dta", "noise.dta: the file is damaged, or is not a Stata data file"},
      {"unsigned.por", "unsigned.por: the file is damaged, or is not an SPSS portable file. (The reader reports: "},
      {"locked.sav", "locked.sav: the file is encrypted"}, {"absent.sav", "absent.sav: the file could not be opened."},
      {"notes.docx", "notes.docx: the import reads SPSS"}};
  for (const auto& [file, expected] : cases) {
    const Imported imported = Import(folder.File(file), {"sex", "vote"});
    EXPECT_FALSE(imported.outcome.ok) << file;
    EXPECT_NE(imported.outcome.message.find(expected), std::string::npos) << imported.outcome.message;
    EXPECT_EQ(imported.table.OBS, MakeDefaultTable().OBS) << file;
  }
}

// ---- SAS transport and SPSS portable files ----

// A transport file of one data set: a and b (codes 1-2 and 1-3, 600 cases in every pair of
// them alike, 100 to a cell) and a text t, so that a case takes 56 bytes and cases cross the
// 80-byte records.
std::string TransportBytes(const TempFolder& folder, long version, int cases = 600) {
  std::vector<std::vector<StatValue>> rows;
  for (int i = 0; i < cases; ++i) {
    rows.push_back({double(i % 2 + 1), double(i % 3 + 1), std::string(i % 5 == 0 ? "first" : "other")});
  }
  const std::string name = folder.File("written.xpt");
  WriteStatFile(name, StatFormat::Xpt, {Plain("a"), Plain("b"), {"t", true, {}, {}, ""}}, rows, version);
  return testing_support::ReadBytes(name);
}

class TransportFile : public ::testing::TestWithParam<long> {
 protected:
  Imported ImportBytes(const std::string& bytes) {
    WriteBytes(folder_.File("cases.xpt"), bytes);
    return Import(folder_.File("cases.xpt"), {"a", "b"});
  }
  TempFolder folder_;
};

TEST_P(TransportFile, AWholeFileGivesEveryCaseAndOnlyItsFirstDataSetIsRead) {
  const std::string whole = TransportBytes(folder_, GetParam());
  const Imported imported = ImportBytes(whole);
  ASSERT_TRUE(imported.outcome.ok) << imported.outcome.message;
  EXPECT_EQ(imported.listing.cases, 600);
  EXPECT_EQ(Counts(imported.table), std::vector<int32_t>(6, 100));

  // A second data set after the first: its header records are not cases of the first.
  const std::string second = TransportBytes(folder_, GetParam(), 7);
  const Imported two = ImportBytes(whole + second.substr(3 * 80));
  ASSERT_TRUE(two.outcome.ok) << two.outcome.message;
  EXPECT_EQ(two.listing.cases, 600);
  EXPECT_EQ(Counts(two.table), std::vector<int32_t>(6, 100));
}

TEST_P(TransportFile, ACutShortFileIsRefused) {
  const std::string whole = TransportBytes(folder_, GetParam());
  ASSERT_EQ(whole.size() % 80, 0U);
  // Where the cases start: just after the OBS header record.
  const size_t cases = whole.find("HEADER RECORD*******OBS") + 80;
  // A record's end that is not a case's end: a case takes 56 bytes.
  size_t inCase = cases + 80 * 100;
  while ((inCase - cases) % 56 == 0) inCase += 80;
  const std::string second = TransportBytes(folder_, GetParam(), 7);
  const std::vector<std::pair<std::string, std::string>> cuts = {
      {whole.substr(0, whole.size() * 55 / 100 / 80 * 80 + 64), "it ends inside one of its 80-byte records."},
      {whole.substr(0, inCase), "it ends in the middle of a case."},
      {whole.substr(0, 9 * 80), "it ends in the description of its variables."},
      {whole.substr(0, cases - 80), "it ends in the description of its variables."},
      {whole + second.substr(3 * 80, second.size() - 4 * 80), "it ends in the middle of a case."},
  };
  for (const auto& [bytes, expected] : cuts) {
    const Imported imported = ImportBytes(bytes);
    EXPECT_FALSE(imported.outcome.ok) << bytes.size() << " bytes";
    EXPECT_NE(imported.outcome.message.find("cases.xpt: the file is cut short: " + expected), std::string::npos)
        << imported.outcome.message;
    EXPECT_EQ(imported.table.OBS, MakeDefaultTable().OBS);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, TransportFile, ::testing::Values(5L, 8L),
                         [](const auto& info) { return "version" + std::to_string(info.param); });

// Where a place of a portable file's character table lies, as the writer lays the file out:
// 200 bytes of splash strings first, in lines of 80 characters and CR LF.
size_t TablePlace(int place) {
  const int character = 200 + place;
  return static_cast<size_t>(character / 80 * 82 + character % 80);
}

class PortableFile : public ::testing::TestWithParam<std::string> {};

TEST_P(PortableFile, ATableThatRepeatsTheDigitsAtTheSuperscriptsIsReadByTheDigitsFirstPlaces) {
  TempFolder folder;
  const std::string name = folder.File("survey.por");
  const std::vector<std::vector<StatValue>> rows = {
      {1.0, 2.0, 12.0}, {2.0, 2.0, 345.0}, {1.0, 3.0, 6789.0}, {2.0, 3.0, 10.0}, {1.0, 2.0, 1.0}};
  WriteStatFile(name, StatFormat::Por, {{"SEX", false, {{1, "Male"}, {2, "Female"}}, {}, ""}, Plain("VOTE"), Plain("N")}, rows);
  std::string bytes = testing_support::ReadBytes(name);
  ASSERT_EQ(bytes.substr(TablePlace(64), 10), "0123456789");
  // The places of the superscript digits (167 to 176) repeat the digits, as some writers do.
  for (int digit = 0; digit < 10; ++digit) bytes[TablePlace(167 + digit)] = static_cast<char>('0' + digit);
  if (GetParam() == "lf") {
    std::string lf;
    for (const char c : bytes) {
      if (c != '\r') lf += c;
    }
    bytes = lf;
  }
  WriteBytes(name, bytes);

  const Imported imported = Import(name, {"SEX", "VOTE"}, "N");
  ASSERT_TRUE(imported.outcome.ok) << imported.outcome.message;
  EXPECT_EQ(LevelNames(imported.table, 1), (std::vector<std::string>{"Male", "Female"}));
  EXPECT_EQ(LevelNames(imported.table, 2), (std::vector<std::string>{"2", "3"}));
  // Cells with the first factor running fastest: (Male, 2), (Female, 2), (Male, 3), (Female, 3).
  EXPECT_EQ(Counts(imported.table), (std::vector<int32_t>{13, 345, 6789, 10}));
}

INSTANTIATE_TEST_SUITE_P(LineEnds, PortableFile, ::testing::Values("crlf", "lf"));

// ---- CSV ----

struct CsvCase {
  std::string label;
  std::string bytes;
};

class CsvLayouts : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvLayouts, AllGiveTheSameTable) {
  TempFolder folder;
  WriteBytes(folder.File("data.csv"), GetParam().bytes);
  const Imported imported = Import(folder.File("data.csv"), {"Sex", "Vote"});
  ASSERT_TRUE(imported.outcome.ok) << imported.outcome.message;
  EXPECT_EQ(LevelNames(imported.table, 1), (std::vector<std::string>{"Male", "Female"}));
  EXPECT_EQ(LevelNames(imported.table, 2), (std::vector<std::string>{"Yes", "No,_\"never\""}));
  EXPECT_EQ(Counts(imported.table), (std::vector<int32_t>{1, 1, 1, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Delimiters, CsvLayouts,
    ::testing::Values(CsvCase{"comma", "Sex,Vote\nMale,Yes\nFemale,Yes\nMale,\"No, \"\"never\"\"\"\n"},
                      CsvCase{"semicolon_crlf", "Sex;Vote\r\nMale;Yes\r\nFemale;Yes\r\nMale;\"No, \"\"never\"\"\"\r\n"},
                      CsvCase{"tab_bom_cr", "\xEF\xBB\xBFSex\tVote\rMale\tYes\rFemale\tYes\rMale\t\"No, \"\"never\"\"\""},
                      CsvCase{"quoted_header_blank_lines", "\"Sex\",\"Vote\"\n\nMale,Yes\n\n Female , Yes\nMale,\"No, \"\"never\"\"\"\n"}),
    [](const auto& info) { return info.param.label; });

TEST(CsvImport, NumbersInNumericOrderTextsInOrderOfAppearanceEmptyFieldsMissing) {
  TempFolder folder;
  WriteBytes(folder.File("data.csv"),
             "size,colour,n\n10,red,2\n9,blue,1\n,red,5\n2,\"line\nbreak\",3\n9,red,\n10,blue,4\n");
  const Imported imported = Import(folder.File("data.csv"), {"size", "colour"}, "n");
  ASSERT_TRUE(imported.outcome.ok) << imported.outcome.message;
  EXPECT_EQ(imported.listing.variables[0].type, ImportValueType::Numeric);
  EXPECT_EQ(imported.listing.variables[1].type, ImportValueType::String);
  EXPECT_EQ(LevelNames(imported.table, 1), (std::vector<std::string>{"2", "9", "10"}));
  EXPECT_EQ(LevelNames(imported.table, 2), (std::vector<std::string>{"red", "blue", "line_break"}));
  EXPECT_EQ(Counts(imported.table), (std::vector<int32_t>{0, 0, 2, 0, 1, 4, 3, 0, 0}));
  EXPECT_EQ(imported.lines[5], "Cases left out for a missing value in size:\t1");
  EXPECT_EQ(imported.lines[7], "Cases left out for a missing value in n:\t1");
  EXPECT_EQ(imported.lines[9], "Total count:\t10");
}

TEST(CsvImport, AFileThatIsNotUtf8IsReadAsWindows1252Throughout) {
  TempFolder folder;
  // "Ã©" would be valid UTF-8 on its own; the lone \xE9 elsewhere decides for the whole file.
  WriteBytes(folder.File("old.csv"), "R\xE9gion,x\n\xC3\xA9t\xE9,1\nNord,2\n");
  const Imported imported = Import(folder.File("old.csv"), {"R\xC3\xA9gion", "x"});
  ASSERT_TRUE(imported.outcome.ok) << imported.outcome.message;
  EXPECT_EQ(LevelNames(imported.table, 1), (std::vector<std::string>{"\xC3\x83\xC2\xA9t\xC3\xA9", "Nord"}));
}

TEST(CsvImport, MalformedFilesAreRefusedWithTheLine) {
  TempFolder folder;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a,b\n1,2\n3\n", "line 3 has 1 fields; the header has 2."},
      {"a,b\n1,\"2\n3,4\n", "the quoted field that starts on line 2 is not closed."},
      {std::string("a,b\n1,2\0\n", 9), "line 2 holds a NUL character"},
      {"only\n1\n", "the header line names only one column"},
      {"", "the file is empty."}};
  for (const auto& [bytes, expected] : cases) {
    WriteBytes(folder.File("bad.csv"), bytes);
    const Imported imported = Import(folder.File("bad.csv"), {"a", "b"});
    EXPECT_FALSE(imported.outcome.ok) << bytes;
    EXPECT_NE(imported.outcome.message.find("bad.csv: " + expected), std::string::npos) << imported.outcome.message;
  }
}

TEST(ImportProgress, ReportsAndStopsWithoutAWordWhenTheUserCancels) {
  TempFolder folder;
  WriteSurvey(folder.File("survey.sav"), StatFormat::Sav);
  WriteBytes(folder.File("survey.csv"), "sex,vote\nMale,Yes\nFemale,No\n");
  for (const std::string file : {"survey.sav", "survey.csv"}) {
    std::vector<double> reported;
    std::vector<std::string> lines;
    const ResultsSink sink = [&](const std::string& line) {
      lines.push_back(line);
      return false;
    };
    ImportListing listing;
    ASSERT_TRUE(ListImportVariables(folder.File(file), 100, listing, sink, [&](double fraction) {
                  reported.push_back(fraction);
                  return true;
                }).ok);
    EXPECT_FALSE(reported.empty()) << file;
    EXPECT_TRUE(std::all_of(reported.begin(), reported.end(), [](double f) { return f >= 0 && f <= 1; })) << file;

    TConTableRec table = MakeDefaultTable();
    const ImportProgress cancel = [](double) { return false; };
    const FileOutcome listed = ListImportVariables(folder.File(file), 100, listing, sink, cancel);
    const FileOutcome imported = ImportChosenVariables(listing, {{0, 1}, std::nullopt}, table, sink, cancel);
    for (const FileOutcome& outcome : {listed, imported}) {
      EXPECT_FALSE(outcome.ok) << file;
      EXPECT_EQ(outcome.message, "") << file;
    }
    EXPECT_TRUE(lines.empty()) << file;
    EXPECT_EQ(table.OBS, MakeDefaultTable().OBS) << file;
  }
}

// ---- the shared building step ----

TEST(BuildImportedTable, SortsLevelsAppliesTheNamingRulesAndKeepsCountsWithTheirLevels) {
  std::vector<ImportFactor> factors = {{"Sex", {{"Female", 2}, {"Male", 1}}},
                                       {"Social class", {{"low", 3}, {"high\tup", 1}, {"mid", 2}}}};
  CellCounts counts(2);
  counts.Add({0, 0}, 5);  // Female, low
  counts.Add({1, 1}, 7);  // Male, high
  counts.Add({1, 1}, 1);
  TConTableRec table;
  ASSERT_EQ(BuildImportedTable(factors, counts, table), "");
  EXPECT_EQ(table.FactorIDs[1], "S");
  EXPECT_EQ(table.FactorIDs[2], "B");
  EXPECT_EQ(table.FactorNames[2], "Social_class");
  EXPECT_EQ(LevelNames(table, 1), (std::vector<std::string>{"Male", "Female"}));
  EXPECT_EQ(LevelNames(table, 2), (std::vector<std::string>{"high_up", "mid", "low"}));
  EXPECT_EQ(Counts(table), (std::vector<int32_t>{8, 0, 0, 0, 0, 5}));
}

TEST(BuildImportedTable, RefusesTablesTooLargeOrWithOneLevel) {
  std::vector<ImportLevel> many;
  for (int l = 0; l < 300; ++l) many.push_back({"L" + std::to_string(l), static_cast<double>(l)});
  TConTableRec table = MakeDefaultTable();
  EXPECT_EQ(BuildImportedTable({{"a", many}, {"b", many}, {"c", many}}, CellCounts(3), table), TooManyCellsProblem());
  EXPECT_EQ(BuildImportedTable({{"a", many}, {"b", {{"only", 1}}}}, CellCounts(2), table),
            "the factor b has 1 level among the cases kept; a factor needs 2 or more.");
  EXPECT_EQ(table.OBS, MakeDefaultTable().OBS);
}

TEST(BuildImportedTable, RefusesNamesASavedTableCouldNotTellApartOrHold) {
  const std::vector<ImportLevel> two = {{"x", 1}, {"y", 2}};
  TConTableRec table = MakeDefaultTable();
  EXPECT_EQ(BuildImportedTable({{"Social class", two}, {"Social_class", two}}, CellCounts(2), table),
            "factors 1 and 2 are both named Social_class; a table's factors need names of their own.");
  EXPECT_EQ(BuildImportedTable({{"Vote", {{"Yes", 1}, {"Yes", 9}}}, {"b", two}}, CellCounts(2), table),
            "levels 1 and 2 of the factor Vote are both named Yes; a factor's levels need names of their own.");
  EXPECT_EQ(BuildImportedTable({{"a", {{"x", 1}, {std::string(256, 'y'), 2}}}, {"b", two}}, CellCounts(2), table),
            "level 2 of the factor a has a name longer than the 255 characters a name may have.");
  EXPECT_EQ(table.OBS, MakeDefaultTable().OBS);
}

}  // namespace
}  // namespace qora
