#include "core/fitted_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace qora {
namespace {

constexpr FactorSet A = 1, B = 2, C = 4, D = 8;

struct Table {
  integer7 levels{};
  int n = 0;
  dynInteger counts{0};
  explicit Table(std::vector<int> l, std::vector<int32_t> c) : n(static_cast<int>(l.size())) {
    for (int i = 1; i <= n; ++i) levels[i] = l[static_cast<size_t>(i) - 1];
    counts.insert(counts.end(), c.begin(), c.end());
  }
  FittedSupport Support(const std::vector<FactorSet>& model) const { return PositiveFittedCells(levels, n, model, counts); }
};

dynBoolean Flags(std::initializer_list<int> positive) {
  dynBoolean flags{false};
  for (const int p : positive) flags.push_back(p != 0);
  return flags;
}

// The reference, independent of the code under test: the cells some table of non-negative
// integers with the model's margins times k (k = 1, 2) holds above 0, found by listing every
// such table. A fitted count is above 0 exactly when some table of non-negative reals with the
// observed margins is; on tables this small a rational one needs no denominator above 2.
dynBoolean CellsSomeTableHolds(const Table& t, const std::vector<FactorSet>& model) {
  const auto cells = static_cast<int>(t.counts.size()) - 1;
  std::vector<std::vector<int>> marginOf(model.size(), std::vector<int>(static_cast<size_t>(cells)));
  std::vector<int> marginCount(model.size(), 1);
  for (size_t g = 0; g < model.size(); ++g) {
    for (int c = 0; c < cells; ++c) {
      int rest = c, index = 0, stride = 1;
      for (int i = 1; i <= t.n; ++i) {
        const int level = rest % t.levels[i];
        rest /= t.levels[i];
        if ((model[g] >> (i - 1) & 1) != 0) {
          index += level * stride;
          stride *= t.levels[i];
        }
      }
      marginOf[g][static_cast<size_t>(c)] = index;
      marginCount[g] = std::max(marginCount[g], stride);
    }
  }
  std::vector<std::vector<int>> lastOf(model.size());
  for (size_t g = 0; g < model.size(); ++g) {
    lastOf[g].assign(static_cast<size_t>(marginCount[g]), -1);
    for (int c = 0; c < cells; ++c) lastOf[g][static_cast<size_t>(marginOf[g][static_cast<size_t>(c)])] = c;
  }
  dynBoolean held(static_cast<size_t>(cells) + 1, false);
  for (int k = 1; k <= 2; ++k) {
    std::vector<std::vector<int>> left(model.size());
    for (size_t g = 0; g < model.size(); ++g) {
      left[g].assign(static_cast<size_t>(marginCount[g]), 0);
      for (int c = 0; c < cells; ++c) left[g][static_cast<size_t>(marginOf[g][static_cast<size_t>(c)])] += k * std::max(t.counts[static_cast<size_t>(c) + 1], 0);
    }
    std::vector<int> table(static_cast<size_t>(cells), 0);
    std::function<void(int)> fill = [&](int c) {
      if (c == cells) {
        for (const auto& margins : left) {
          for (const int rest : margins) {
            if (rest != 0) return;
          }
        }
        for (int j = 0; j < cells; ++j) {
          if (table[static_cast<size_t>(j)] > 0) held[static_cast<size_t>(j) + 1] = true;
        }
        return;
      }
      int most = t.counts[static_cast<size_t>(c) + 1] < 0 ? 0 : 1 << 20;
      int least = 0;  // the last cell of a margin takes what the margin has left
      for (size_t g = 0; g < model.size(); ++g) {
        const int rest = left[g][static_cast<size_t>(marginOf[g][static_cast<size_t>(c)])];
        most = std::min(most, rest);
        if (lastOf[g][static_cast<size_t>(marginOf[g][static_cast<size_t>(c)])] == c) least = std::max(least, rest);
      }
      for (int value = least; value <= most; ++value) {
        table[static_cast<size_t>(c)] = value;
        for (size_t g = 0; g < model.size(); ++g) left[g][static_cast<size_t>(marginOf[g][static_cast<size_t>(c)])] -= value;
        fill(c + 1);
        for (size_t g = 0; g < model.size(); ++g) left[g][static_cast<size_t>(marginOf[g][static_cast<size_t>(c)])] += value;
      }
    };
    fill(0);
  }
  return held;
}

// Two zeros at opposite corners of a 2 x 2 x 2 table under all two-factor terms: every table
// with these margins is the counts plus a multiple of the one pattern of +1 and -1 that keeps
// them, which has opposite signs at the two corners, so the counts are the only such table and
// the two cells are fitted 0. Zeros at corners of the same sign can both be filled.
TEST(FittedSupportTest, OppositeZerosOfATwoByTwoByTwoTable) {
  const std::vector<FactorSet> twoFactor = {A | B, A | C, B | C};
  const Table opposite({2, 2, 2}, {0, 5, 8, 3, 6, 4, 7, 0});
  const FittedSupport support = opposite.Support(twoFactor);
  EXPECT_TRUE(support.Boundary);
  EXPECT_EQ(support.Positive, Flags({0, 1, 1, 1, 1, 1, 1, 0}));

  const Table sameSign({2, 2, 2}, {0, 5, 8, 0, 6, 4, 7, 9});
  EXPECT_FALSE(sameSign.Support(twoFactor).Boundary);
  EXPECT_EQ(sameSign.Support(twoFactor).Positive, Flags({1, 1, 1, 1, 1, 1, 1, 1}));

  // A zero margin is not the boundary: its cells are fitted 0 by the margin alone.
  const Table margin({2, 2, 2}, {0, 5, 8, 3, 0, 4, 7, 2});
  EXPECT_FALSE(margin.Support(twoFactor).Boundary);
  EXPECT_EQ(margin.Support(twoFactor).Positive, Flags({0, 1, 1, 1, 0, 1, 1, 1}));
}

struct Case {
  const char* name;
  std::vector<int> levels;
  std::vector<int32_t> counts;
  std::vector<FactorSet> model;
};

class FittedSupportAgainstTables : public ::testing::TestWithParam<Case> {};

TEST_P(FittedSupportAgainstTables, PositiveExactlyWhereSomeTableWithTheMarginsIs) {
  const Case& c = GetParam();
  const Table table(c.levels, c.counts);
  const FittedSupport support = table.Support(c.model);
  const dynBoolean reference = CellsSomeTableHolds(table, c.model);
  EXPECT_EQ(support.Positive, reference);
  // A cell with count 0 fitted 0 shows the boundary unless a zero margin explains it: a cell
  // in a zero margin is 0 in every table with the margins, so it is one that even the tables
  // with the margins times 2 leave at 0 ... and so is a cell on the boundary. Tell them apart
  // by the margins themselves.
  bool boundary = false;
  for (size_t k = 1; k < reference.size(); ++k) {
    if (table.counts[k] != 0 || reference[k]) continue;
    bool inZeroMargin = false;
    for (const FactorSet g : c.model) {
      int64_t total = 0;
      for (size_t j = 1; j < reference.size(); ++j) {
        bool same = true;
        int64_t a = static_cast<int64_t>(k) - 1, b = static_cast<int64_t>(j) - 1;
        for (int i = 1; i <= table.n; ++i) {
          if ((g >> (i - 1) & 1) != 0 && a % table.levels[i] != b % table.levels[i]) same = false;
          a /= table.levels[i];
          b /= table.levels[i];
        }
        if (same) total += std::max(table.counts[j], 0);
      }
      inZeroMargin = inZeroMargin || total == 0;
    }
    boundary = boundary || !inZeroMargin;
  }
  EXPECT_EQ(support.Boundary, boundary);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, FittedSupportAgainstTables,
    ::testing::Values(
        Case{"ThreeByThreeByTwoAllTwoFactor", {3, 3, 2}, {0, 2, 1, 3, 0, 2, 1, 1, 0, 1, 1, 0, 0, 1, 2, 2, 1, 1}, {A | B, A | C, B | C}},
        Case{"TwoByTwoByThreeAllTwoFactor", {2, 2, 3}, {0, 1, 2, 1, 1, 0, 2, 1, 1, 2, 0, 1}, {A | B, A | C, B | C}},
        Case{"FourCycleOfTwoLevelFactors", {2, 2, 2, 2}, {0, 1, 1, 2, 1, 0, 2, 1, 1, 2, 0, 1, 2, 1, 1, 0}, {A | B, B | C, C | D, A | D}},
        Case{"QuasiIndependenceWithAStructuralZero", {2, 3}, {-1, 2, 3, 0, 1, 2}, {A, B}},
        Case{"QuasiIndependenceFilledAroundIt", {3, 3}, {-1, 2, 0, 3, -1, 1, 0, 1, 2}, {A, B}},
        Case{"AllTwoFactorWithAStructuralZero", {2, 2, 3}, {-1, 1, 2, 1, 1, 0, 2, 1, 1, 2, 3, 1}, {A | B, A | C, B | C}},
        // Sparse tables whose zeros pin cells to 0 beyond their zero margins.
        Case{"QuasiIndependenceARowPinned", {2, 3}, {-1, 2, 3, 0, 1, 0}, {A, B}},
        Case{"SparseThreeByThreeByTwo", {3, 3, 2}, {1, 2, 0, 0, 0, 2, 1, 0, 2, 2, 1, 0, 0, 2, 0, 1, 2, 0}, {A | B, A | C, B | C}},
        Case{"SparseTwoByTwoByThree", {2, 2, 3}, {2, 0, 2, 0, 0, 0, 2, 1, 1, 0, 0, 1}, {A | B, A | C, B | C}},
        Case{"SparseFourCycle", {2, 2, 2, 2}, {0, 0, 0, 0, 2, 2, 1, 0, 0, 2, 2, 2, 0, 0, 0, 0}, {A | B, B | C, C | D, A | D}},
        Case{"SparseThreeByThreeByThree", {3, 3, 3}, {1, 2, 0, 2, 0, 0, 0, 0, 1, 0, 2, 2, 2, 1, 2, 0, 0, 1, 0, 2, 0, 0, 0, 1, 0, 0, 0},
             {A | B, A | C, B | C}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FittedSupportTest, DecomposableModels) {
  EXPECT_TRUE(IsDecomposable({A | B, B | C}, 3));
  EXPECT_TRUE(IsDecomposable({A | B | C, C | D}, 4));
  EXPECT_TRUE(IsDecomposable({A, B, C}, 3));
  EXPECT_TRUE(IsDecomposable({}, 3));
  EXPECT_FALSE(IsDecomposable({A | B, A | C, B | C}, 3));
  EXPECT_FALSE(IsDecomposable({A | B, B | C, C | D, A | D}, 4));
  EXPECT_TRUE(IsDecomposable({A | B, B | C, C | D, A | D, A | C, A | B | C, A | C | D}, 4)) << "a chordal cycle";
}

}  // namespace
}  // namespace qora
