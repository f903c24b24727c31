/*
 * Checks the table operations without a dialog: factor and level edits on a work table, and
 * building a new table from typed names. An edit either changes the table and returns a results
 * line, or returns a refusal and leaves the table alone. The choice functions list the possible
 * targets for a move or a name copy, and a chosen target number goes to the operation itself. Most
 * expected counts can be worked out by hand, because the test tables are filled with 1, 2, 3 and
 * so on, the first factor running fastest.
 */
#include "tables/table_ops.h"

#include "core/naming.h"

#include <gtest/gtest.h>

#include "tests/tables/test_tables.h"

#include <limits>

namespace qora {
namespace {

TConTableRec Table(const std::vector<std::pair<std::string, int>>& factors) { return test::CountingTable(factors); }

TConTableRec ABC() { return Table({{"A", 2}, {"B", 2}, {"C", 2}}); }

// Index 0 of OBS and of each level-name list is a placeholder, so both helpers skip it and
// expected values start at cell 1 or level 1.
dynInteger Counts(const TConTableRec& table) { return dynInteger(table.OBS.begin() + 1, table.OBS.end()); }
dynString Levels(const TConTableRec& table, int f) {
  return dynString(table.LevelNames[f].begin() + 1, table.LevelNames[f].end());
}

int32_t CountAt(const TConTableRec& table, std::initializer_list<int> levels) {
  // Slot 0 stays unused because CellIndex takes levels by factor number. Give one level per
  // factor, in the table's current factor order.
  integer7 tuple{};
  int i = 1;
  for (const int l : levels) tuple[i++] = l;
  return table.OBS[static_cast<size_t>(CellIndex(tuple, table.NLevels, table.NFactors))];
}

// ---- Factor operations ----

TEST(FactorOpsTest, DeleteFactorSumsOverItsLevels) {
  struct Case {
    int factor;
    // A structural zero is stored as -1 in its cell, so it can't be summed like a count.
    int structuralZeroCell;  // 0 for none
    dynInteger expected;
    std::string remaining;
  };
  // Deleting C pairs cells 1 and 5 (sum 6), while deleting A pairs neighbours 1 and 2 (sum 3). In
  // the third case cell 5 is a structural zero, and the merged cell becomes -1 instead of 1 - 1 =
  // 0.
  for (const Case& c : {Case{3, 0, {6, 8, 10, 12}, "AB"}, Case{1, 0, {3, 7, 11, 15}, "BC"},
                        Case{3, 5, {-1, 8, 10, 12}, "AB"}}) {
    TConTableRec work = ABC();
    if (c.structuralZeroCell != 0) work.OBS[static_cast<size_t>(c.structuralZeroCell)] = -1;
    const TableOpResult result = DeleteFactor(work, c.factor);
    ASSERT_TRUE(result.done);
    EXPECT_EQ(result.resultsLine, "Delete factor " + std::string(1, static_cast<char>('A' + c.factor - 1)));
    EXPECT_EQ(Counts(work), c.expected);
    EXPECT_EQ(work.NFactors, 2);
    EXPECT_EQ(work.NCells, 4);
    EXPECT_EQ(work.FactorNames[1] + work.FactorNames[2], c.remaining);
  }
}

TEST(FactorOpsTest, DeleteFactorOfTwoFactorTableIsRefused) {
  TConTableRec work = Table({{"A", 2}, {"B", 3}});
  const TConTableRec before = work;
  const TableOpResult result = DeleteFactor(work, 1);
  EXPECT_FALSE(result.done);
  EXPECT_EQ(result.refusal, "Leave at least two factors");
  EXPECT_EQ(work.OBS, before.OBS);
  EXPECT_EQ(work.NFactors, 2);
}

TEST(FactorOpsTest, MoveListOffersOnlyRealMoves) {
  const TConTableRec work = ABC();
  const MoveChoice forA = FactorMoveChoice(work, 1);
  EXPECT_EQ(forA.caption, "Move Factor");
  EXPECT_EQ(forA.heading, "Move A");
  // A already stands before B, so that move would change nothing and isn't offered. Target 4, one
  // past the last factor, means the end.
  EXPECT_EQ(forA.entries, (std::vector<std::string>{"before C", "to end"}));
  EXPECT_EQ(forA.targets, (std::vector<int>{3, 4}));
  const MoveChoice forC = FactorMoveChoice(work, 3);
  EXPECT_EQ(forC.entries, (std::vector<std::string>{"before A", "before B"}));
  EXPECT_EQ(forC.targets, (std::vector<int>{1, 2}));
}

TEST(FactorOpsTest, MoveFactorReordersFactorsAndCounts) {
  TConTableRec work = Table({{"A", 2}, {"B", 3}, {"C", 4}});
  const TConTableRec old = work;
  const TableOpResult result = MoveFactor(work, 3, 1);
  ASSERT_TRUE(result.done);
  EXPECT_EQ(result.resultsLine, "Move factor C before factor A");
  EXPECT_EQ(work.FactorNames[1] + work.FactorNames[2] + work.FactorNames[3], "CAB");
  // The slots not listed are zero, so this also checks that nothing is left behind beyond factor
  // 3.
  EXPECT_EQ((integer7{0, 4, 2, 3}), work.NLevels);
  EXPECT_EQ(Levels(work, 1), Levels(old, 3));
  // C is now the first factor, so the old cell (a, b, c) has to be found at (c, a, b). Every one
  // of the 24 cells is compared.
  for (int a = 1; a <= 2; ++a)
    for (int b = 1; b <= 3; ++b)
      for (int c = 1; c <= 4; ++c) EXPECT_EQ(CountAt(work, {c, a, b}), CountAt(old, {a, b, c}));

  TConTableRec toEnd = ABC();
  EXPECT_EQ(MoveFactor(toEnd, 1, 4).resultsLine, "Move factor A to the end");
  EXPECT_EQ(toEnd.FactorNames[3], "A");
}

TEST(FactorOpsTest, AccumulatedCountBeyond32BitsIsRefusedAndChangesNothing) {
  TConTableRec work = ABC();
  // Cell 5 holds 5, so the sum with cell 1 would pass the 32-bit maximum. The refusal has to come
  // before any part of the table is changed.
  work.OBS[1] = std::numeric_limits<int32_t>::max();
  const TConTableRec before = work;
  const TableOpResult result = DeleteFactor(work, 3);  // cells 1 and 5 meet
  EXPECT_FALSE(result.done);
  EXPECT_EQ(result.refusal, CountTooLargeMessage());
  EXPECT_NE(result.refusal.find("2147483647"), std::string::npos);
  EXPECT_EQ(work.NFactors, 3);
  EXPECT_EQ(work.OBS, before.OBS);
}

// ---- Level operations ----

TEST(LevelOpsTest, InsertBeforeAndAtEnd) {
  TConTableRec before = ABC();
  // The arguments are factor, first and last selected level, and place. The size of the selection
  // sets how many levels are added.
  TableOpResult result = InsertLevels(before, 2, 2, 2, InsertPlace::Before);
  ASSERT_TRUE(result.done);
  EXPECT_EQ(result.resultsLine, "Insert new level before B2 for factor B");
  EXPECT_EQ(Levels(before, 2), (dynString{"B1", "~B2", "B2"}));
  EXPECT_EQ(before.NCells, 12);
  const TConTableRec old = ABC();
  for (int a = 1; a <= 2; ++a)
    for (int c = 1; c <= 2; ++c) {
      // Level 1 keeps its counts, the new level 2 is filled with zeros, and the old level 2 is
      // read back at level 3.
      EXPECT_EQ(CountAt(before, {a, 1, c}), CountAt(old, {a, 1, c}));
      EXPECT_EQ(CountAt(before, {a, 2, c}), 0);
      EXPECT_EQ(CountAt(before, {a, 3, c}), CountAt(old, {a, 2, c}));
    }

  TConTableRec atEnd = ABC();
  result = InsertLevels(atEnd, 2, 2, 2, InsertPlace::AtEnd);
  EXPECT_EQ(result.resultsLine, "Insert new level at end for factor B");
  EXPECT_EQ(Levels(atEnd, 2), (dynString{"B1", "B2", "~B3"}));
  EXPECT_EQ(CountAt(atEnd, {2, 2, 2}), CountAt(old, {2, 2, 2}));
  EXPECT_EQ(CountAt(atEnd, {2, 3, 2}), 0);
}

TEST(LevelOpsTest, InsertAddsAsManyLevelsAsSelectedNamedAfterTheRowsDefaultLetter) {
  TConTableRec work = Table({{"Sex", 2}, {"Age", 2}});
  ASSERT_TRUE(InsertLevels(work, 2, 1, 2, InsertPlace::Before).done);
  // Placeholders take the letter of the row, not of the factor's name: Age is in row 2, so its new
  // levels are ~B1 and ~B2. The number is the level's position after the insert, hence ~A3 and ~A4
  // at the end of Sex.
  EXPECT_EQ(Levels(work, 2), (dynString{"~B1", "~B2", "Age1", "Age2"}));
  ASSERT_TRUE(InsertLevels(work, 1, 1, 2, InsertPlace::AtEnd).done);
  EXPECT_EQ(Levels(work, 1), (dynString{"Sex1", "Sex2", "~A3", "~A4"}));
  EXPECT_EQ(work.NCells, 16);
}

TEST(LevelOpsTest, InsertBeyondTheCellLimitIsRefusedWithTheLimit) {
  TConTableRec work = Table({{"A", 2}, {"B", 2}});
  // The big table is set up by hand, so sizes, names, NCells and OBS must agree with each other.
  // Lists have one extra entry for index 0. One more level of factor 2 would give 5000 x 2001 =
  // 10,005,000 cells.
  work.NLevels[1] = 5000;  // 5000 x 2000 = the limit exactly
  work.NLevels[2] = 2000;
  work.LevelNames[1].resize(5001, "a");
  work.LevelNames[2].resize(2001, "b");
  work.NCells = 10'000'000;
  work.OBS.assign(10'000'001, 7);
  const TableOpResult result = InsertLevels(work, 2, 1, 1, InsertPlace::AtEnd);
  EXPECT_FALSE(result.done);
  EXPECT_EQ(result.refusal, TableTooLargeMessage());
  EXPECT_NE(result.refusal.find("10000000"), std::string::npos);
  EXPECT_EQ(work.NLevels[2], 2000);
  EXPECT_EQ(work.NCells, 10'000'000);
  EXPECT_EQ(work.OBS.size(), 10'000'001u);
}

TEST(LevelOpsTest, LumpSumsTheRangeAndKeepsStructuralZeros) {
  TConTableRec work = Table({{"A", 2}, {"L", 4}});  // counts 1..8, cell (a, l) = a + 2(l - 1)
  work.OBS[6] = -1;                                 // (2, 3)
  const TableOpResult result = LumpLevels(work, 2, 2, 3);
  ASSERT_TRUE(result.done);
  EXPECT_EQ(result.resultsLine, "Lump level L2 to L3 for factor L");
  EXPECT_EQ(Levels(work, 2), (dynString{"L1", "~lumped", "L4"}));
  // For A1 the lumped cell is 3 + 5 = 8. For A2 it joins 4 with the structural zero in cell 6, and
  // the result stays -1.
  EXPECT_EQ(Counts(work), (dynInteger{1, 2, 3 + 5, -1, 7, 8}));
}

TEST(LevelOpsTest, LumpRefusals) {
  TConTableRec work = Table({{"A", 2}, {"L", 4}});
  const TConTableRec before = work;
  EXPECT_EQ(LumpLevels(work, 2, 3, 3).refusal, "Select more than one level for lump");
  // Lumping the whole factor would leave a single level, which is why the text points to deleting
  // the factor.
  EXPECT_EQ(LumpLevels(work, 2, 1, 4).refusal, "Cannot lump all levels (delete factor instead?)");
  EXPECT_EQ(work.OBS, before.OBS);
  EXPECT_EQ(work.NLevels, before.NLevels);
}

TEST(LevelOpsTest, DeleteLevelsDropsTheirCounts) {
  TConTableRec work = Table({{"A", 2}, {"L", 3}});
  EXPECT_EQ(LevelDeleteRefusal(work, 2, 1, 2),
            "A factor needs to leave at least 2 levels. If you want to delete the factor, follow instructions below.");
  // DeleteLevels makes the same check itself, so a caller that skips LevelDeleteRefusal still
  // can't go below two levels.
  EXPECT_FALSE(DeleteLevels(work, 2, 2, 3).done);
  EXPECT_EQ(work.NLevels[2], 3);

  // An empty text means the deletion is allowed.
  EXPECT_EQ(LevelDeleteRefusal(work, 2, 2, 2), "");
  const TableOpResult result = DeleteLevels(work, 2, 2, 2);
  ASSERT_TRUE(result.done);
  EXPECT_EQ(result.resultsLine, "Delete level L2 to L2 for factor L");
  EXPECT_EQ(Levels(work, 2), (dynString{"L1", "L3"}));
  EXPECT_EQ(Counts(work), (dynInteger{1, 2, 5, 6}));
}

TEST(LevelOpsTest, MoveOneLevelToTheEnd) {
  TConTableRec work = Table({{"L", 3}, {"B", 2}});
  const MoveChoice choice = LevelMoveChoice(work, 1, 1, 1);
  EXPECT_EQ(choice.caption, "Move Level");
  EXPECT_EQ(choice.heading, "Move L1");
  EXPECT_EQ(choice.entries, (std::vector<std::string>{"before L3", "to end"}));
  EXPECT_EQ(choice.targets, (std::vector<int>{3, 4}));
  // Target 4 is one past the three levels and means the end, as with factors.
  const TableOpResult result = MoveLevels(work, 1, 1, 1, 4);
  ASSERT_TRUE(result.done);
  EXPECT_EQ(result.resultsLine, "Move L1 to the end for factor L");
  EXPECT_EQ(Levels(work, 1), (dynString{"L2", "L3", "L1"}));
  // Each run of three is one level of B, and within it the first count goes last: 1, 2, 3 becomes
  // 2, 3, 1.
  EXPECT_EQ(Counts(work), (dynInteger{2, 3, 1, 5, 6, 4}));
}

TEST(LevelOpsTest, MoveABlockBeforeTheFirstLevel) {
  TConTableRec work = Table({{"L", 4}, {"B", 2}});
  EXPECT_EQ(LevelMoveChoice(work, 1, 2, 3).heading, "Move L2-L3");
  const TableOpResult result = MoveLevels(work, 1, 2, 3, 1);
  ASSERT_TRUE(result.done);
  // A move before a level has no factor in its results line; a move to the end does.
  EXPECT_EQ(result.resultsLine, "Move L2-L3 before L1");
  EXPECT_EQ(Levels(work, 1), (dynString{"L2", "L3", "L1", "L4"}));
  // The block keeps its inner order: 1, 2, 3, 4 becomes 2, 3, 1, 4, and the second level of B
  // follows the same pattern.
  EXPECT_EQ(Counts(work), (dynInteger{2, 3, 1, 4, 6, 7, 5, 8}));
  EXPECT_EQ(LevelMoveRefusal(work, 1, 1, 4), "Can't move all levels.");
  EXPECT_FALSE(MoveLevels(work, 1, 1, 4, 5).done);
}

TEST(LevelOpsTest, CopyLevelNamesStopsAtTheTargetsLevelCount) {
  TConTableRec work = Table({{"A", 3}, {"B", 2}, {"C", 4}});
  const MoveChoice choice = CopyLevelNamesChoice(work, 1, 1, 3);
  EXPECT_EQ(choice.caption, "Copy Level Names");
  EXPECT_EQ(choice.heading, "Copy A1-A3 from A");
  EXPECT_EQ(choice.entries, (std::vector<std::string>{"to factor B", "to factor C"}));
  const dynInteger counts = work.OBS;
  const CopyNamesResult result = CopyLevelNames(work, 1, 1, 3, {2, 3});
  EXPECT_EQ(result.resultsLine, "Copy level names A1-A3 from factor A to B, C, ");
  EXPECT_EQ(Levels(work, 2), (dynString{"A1", "A2"}));
  EXPECT_EQ(Levels(work, 3), (dynString{"A1", "A2", "A3", "C4"}));
  // Two names fit into B and three into C, so five were copied. The counts are untouched, since
  // only names change.
  EXPECT_EQ(result.copied.size(), 5u);
  EXPECT_EQ(work.OBS, counts);

  // Names go to the same level number in the target. Factor A has three levels, so nothing is
  // copied and the results line is empty.
  EXPECT_EQ(CopyLevelNames(work, 3, 4, 4, {1}).resultsLine, "") << "level 4 is beyond factor A's levels";
  // C's level 2 is already called A2 from the copy above, which explains the name in this line.
  EXPECT_EQ(CopyLevelNames(work, 3, 2, 2, {1}).resultsLine, "Copy level name A2 from factor C to A, ");
}

// ---- Building a table from typed names ----

TypedFactorRows DefaultRows() {
  TypedFactorRows rows;
  for (int i = 1; i <= MaxFactors; ++i) {
    // Rows count from 1 and the default names from 0. The level names inside a row also count from
    // 0, so levelNames[0] is level 1.
    const std::string name = DefaultFactorNames[static_cast<size_t>(i - 1)];
    rows[i] = {name, {name + "1", name + "2"}};
  }
  return rows;
}

TEST(BuildTableTest, DefaultsGiveEightZeroCells) {
  std::vector<std::string> lines;
  TConTableRec built;
  // Sizes are given for seven factors, but the factor count of 3 decides what is used: 2 x 2 x 2 =
  // 8 cells, plus the placeholder at index 0.
  const integer7 levels{0, 2, 2, 2, 2, 2, 2, 2};
  ASSERT_EQ(BuildNewTable(3, levels, DefaultRows(), [&](const std::string& l) { lines.push_back(l); return false; },
                          built),
            BuildOutcome::Built);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(built.NCells, 8);
  EXPECT_EQ(built.OBS, dynInteger(9, 0));
  EXPECT_EQ(Levels(built, 3), (dynString{"C1", "C2"}));
  EXPECT_EQ(built.FactorIDs[2], "B");
}

TEST(BuildTableTest, EveryMissingNameIsReportedInOrder) {
  TypedFactorRows rows = DefaultRows();
  rows[2].factorName = "  ";
  // Blanks and tabs alone count as missing. Level 2 is spoiled before level 1 here, so the
  // expected order comes from the checks and not from the edits.
  rows[3].levelNames[1] = "\t";
  rows[3].levelNames[0] = "";
  std::vector<std::string> lines;
  TConTableRec built;
  EXPECT_EQ(BuildNewTable(3, {0, 2, 2, 2}, rows, [&](const std::string& l) { lines.push_back(l); return false; },
                          built),
            BuildOutcome::NamesRefused);
  EXPECT_EQ(lines, (std::vector<std::string>{"Provide factor name, factor #2", "Provide level name, factor #3, level #1",
                                             "Provide level name, factor #3, level #2"}));
}

TEST(BuildTableTest, NamesAreTrimmedThenBlanksBecomeUnderscores) {
  TypedFactorRows rows = DefaultRows();
  rows[1].factorName = " Social class ";
  rows[2].factorName = "  x  ";
  rows[2].levelNames[0] = " very  old\t";
  // The tab at the end is trimmed, while the two inner blanks become two underscores.
  TConTableRec built;
  ASSERT_EQ(BuildNewTable(2, {0, 2, 2}, rows, [](const std::string&) { return false; }, built), BuildOutcome::Built);
  EXPECT_EQ(built.FactorNames[1], "Social_class");
  EXPECT_EQ(built.FactorNames[2], "x");
  EXPECT_EQ(built.LevelNames[2][1], "very__old");
  EXPECT_EQ(built.FactorIDs[1], "S");
  EXPECT_EQ(built.FactorIDs[2], "x");
}

TEST(BuildTableTest, NamesASavedFileCouldNotTellApartOrHoldAreRefused) {
  TypedFactorRows rows = DefaultRows();
  rows[2].factorName = "A";
  // These differ as typed but are equal once the blank becomes an underscore, so the comparison
  // has to run on the converted names.
  rows[3].levelNames = {"Social class", "Social_class"};
  rows[1].levelNames[1] = std::string(MaxNameChars + 1, 'x');
  std::vector<std::string> lines;
  TConTableRec built = ABC();
  EXPECT_EQ(BuildNewTable(3, {0, 2, 2, 2}, rows, [&](const std::string& l) { lines.push_back(l); return false; },
                          built),
            BuildOutcome::NamesRefused);
  // The duplicates are present in this call too, but the overlong name is reported alone. They
  // come up after it has been cut to exactly 255 characters, which is allowed.
  EXPECT_EQ(lines, (std::vector<std::string>{"Shorten level name to 255 characters, factor #1, level #2"}));
  lines.clear();
  rows[1].levelNames[1] = std::string(MaxNameChars, 'x');
  EXPECT_EQ(BuildNewTable(3, {0, 2, 2, 2}, rows, [&](const std::string& l) { lines.push_back(l); return false; },
                          built),
            BuildOutcome::NamesRefused);
  EXPECT_EQ(lines, (std::vector<std::string>{"Factor names must differ, factors #1 and #2",
                                             "Level names must differ, factor #3, levels #1 and #2"}));
  EXPECT_EQ(built.NFactors, 3);
  EXPECT_EQ(built.FactorNames[2], "B") << "the target is left alone";
}

TEST(BuildTableTest, DefinitionBeyondTheCellLimitIsRefused) {
  TypedFactorRows rows = DefaultRows();
  for (int i = 1; i <= MaxFactors; ++i) {
    rows[i].levelNames.clear();
    for (int j = 1; j <= 100; ++j) rows[i].levelNames.push_back("n" + std::to_string(j));
  }
  TConTableRec built = ABC();
  // Seven factors of 100 levels make 10^14 cells, more than 32 bits can hold, so the product must
  // not wrap before it is compared. Four make 10^8, still above the limit of 10,000,000, and two
  // make 10,000, which is built.
  const integer7 hundreds{0, 100, 100, 100, 100, 100, 100, 100};
  EXPECT_EQ(BuildNewTable(7, hundreds, rows, [](const std::string&) { return false; }, built),
            BuildOutcome::TooManyCells);
  EXPECT_EQ(built.NFactors, 3) << "the target is left alone";
  EXPECT_EQ(BuildNewTable(4, hundreds, rows, [](const std::string&) { return false; }, built), BuildOutcome::TooManyCells);
  ASSERT_EQ(BuildNewTable(2, {0, 100, 100}, rows, [](const std::string&) { return false; }, built), BuildOutcome::Built);
  EXPECT_EQ(built.NCells, 10000);
}

}  // namespace
}  // namespace qora
