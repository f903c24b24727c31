#include "core/contable.h"

#include <gtest/gtest.h>

#include <limits>

namespace qora {
namespace {

integer7 Levels(std::initializer_list<int32_t> values) {
  integer7 result{};
  int i = 1;
  for (const int32_t v : values) result[i++] = v;
  return result;
}

TEST(CellIndexTest, FactorOneVariesFastest) {
  const integer7 n = Levels({2, 3, 2});
  EXPECT_EQ(CellIndex(Levels({1, 1, 1}), n, 3), 1);
  EXPECT_EQ(CellIndex(Levels({2, 1, 1}), n, 3), 2);
  EXPECT_EQ(CellIndex(Levels({1, 2, 1}), n, 3), 3);
  EXPECT_EQ(CellIndex(Levels({2, 3, 1}), n, 3), 6);
  EXPECT_EQ(CellIndex(Levels({1, 1, 2}), n, 3), 7);
  EXPECT_EQ(CellIndex(Levels({2, 3, 2}), n, 3), 12);
  EXPECT_EQ(CellIndex(Levels({5}), Levels({9}), 1), 5);
}

TEST(CellIndexTest, ReportsOverflowInsteadOfWrapping) {
  const integer7 n = Levels({50000, 50000, 2});
  EXPECT_THROW(CellIndex(Levels({1, 1, 2}), n, 3), CellIndexOverflow);
  const integer7 big = Levels({46341, 46341});
  EXPECT_THROW(CellIndex(Levels({46341, 46341}), big, 2), CellIndexOverflow);
  EXPECT_EQ(CellIndex(Levels({46340, 46340}), Levels({46340, 46340}), 2), 46340 * 46340);
}

TEST(StepLevelsTest, WalksInCellOrderAndEnds) {
  const integer7 n = Levels({2, 3, 2});
  integer7 levels = Levels({1, 1, 1});
  int position = 1;
  int visited = 0;
  while (position <= 3) {
    ++visited;
    EXPECT_EQ(CellIndex(levels, n, 3), visited);
    StepLevels(position, levels, n, 3);
  }
  EXPECT_EQ(visited, 12);
  EXPECT_EQ(position, 4);
  EXPECT_EQ(levels, Levels({1, 1, 1}));
}

TEST(StepLevelsTest, LastFastestWalksInReversedFactorOrder) {
  const integer7 n = Levels({2, 3, 2});
  integer7 levels = Levels({1, 1, 1});
  int position = 3;
  std::vector<integer7> seen;
  while (position >= 1) {
    seen.push_back(levels);
    StepLevelsLastFastest(position, levels, n, 3);
  }
  ASSERT_EQ(seen.size(), 12U);
  EXPECT_EQ(seen[0], Levels({1, 1, 1}));
  EXPECT_EQ(seen[1], Levels({1, 1, 2}));
  EXPECT_EQ(seen[2], Levels({1, 2, 1}));
  EXPECT_EQ(seen[11], Levels({2, 3, 2}));
  EXPECT_EQ(position, 0);
  EXPECT_EQ(levels, Levels({1, 1, 1}));

  // Two factors of 2 and 3 levels: (1,1), (1,2), (1,3), (2,1), (2,2), (2,3).
  const integer7 n2 = Levels({2, 3});
  levels = Levels({1, 1});
  position = 2;
  std::vector<std::pair<int, int>> pairs;
  while (position >= 1) {
    pairs.emplace_back(levels[1], levels[2]);
    StepLevelsLastFastest(position, levels, n2, 2);
  }
  const std::vector<std::pair<int, int>> expected{{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}};
  EXPECT_EQ(pairs, expected);
}

TEST(CopyConTableTest, CopiesDeeplyAndLeavesExtraFactorsAlone) {
  TConTableRec five;
  five.NFactors = 5;
  for (int i = 1; i <= 5; ++i) {
    five.FactorNames[i] = "old" + std::to_string(i);
    five.NLevels[i] = 3;
    five.LevelNames[i] = {"", "x", "y", "z"};
  }
  five.NCells = 243;
  five.OBS.assign(244, 7);

  TConTableRec source = MakeDefaultTable();
  source.OBS[3] = 12;
  CopyConTable(source, five);
  EXPECT_EQ(five.NFactors, 3);
  EXPECT_EQ(five.NCells, 8);
  ASSERT_EQ(five.OBS.size(), 9U);
  EXPECT_EQ(five.OBS[3], 12);
  EXPECT_EQ(five.LevelNames[2], (dynString{"", "B1", "B2"}));
  EXPECT_EQ(five.FactorNames[4], "old4");  // left over, carries no meaning

  // Later changes to the source never show through the copy.
  source.OBS[3] = 99;
  source.LevelNames[1][1] = "changed";
  EXPECT_EQ(five.OBS[3], 12);
  EXPECT_EQ(five.LevelNames[1][1], "A1");

  // Plain assignment of the whole record is a full copy too.
  TCurrentTable current;
  const TConTableRec kept = current.ConTable;
  current.ConTable.OBS[1] = 5;
  EXPECT_EQ(kept.OBS[1], 0);
}

TEST(TableTest, DefaultTableAndTotals) {
  TConTableRec table = MakeDefaultTable();
  EXPECT_EQ(table.NFactors, 3);
  EXPECT_EQ(table.FactorIDs[3], "C");
  EXPECT_EQ(table.LevelNames[3][2], "C2");
  EXPECT_EQ(GrandTotal(table), 0);

  table.OBS = {0, 3, -1, 4, 0, -1, 2, 1, 1};
  EXPECT_EQ(GrandTotal(table), 11);
  table.OBS.assign(9, StructuralZero);
  EXPECT_EQ(GrandTotal(table), 0);

  table.OBS.assign(9, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(GrandTotal(table), 8LL * std::numeric_limits<int32_t>::max());
}

TEST(TableTest, CellCountOfRefusesWhatDoesNotFit) {
  EXPECT_EQ(CellCountOf(Levels({2, 3, 2}), 3), 12);
  EXPECT_EQ(CellCountOf(Levels({100, 100, 100, 100, 100}), 5), -1);
}

TEST(TableTest, CurrentTableFlags) {
  TCurrentTable current;
  EXPECT_FALSE(current.DataModified || current.TwoWayDataChanged || current.ModelsDataChanged);
  current.MarkChanged();
  EXPECT_TRUE(current.DataModified && current.TwoWayDataChanged && current.ModelsDataChanged);
}

}  // namespace
}  // namespace qora
