#include "core/design_rank.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace qora {
namespace {

SparseRowSource RowsOf(const std::vector<SparseRow>& rows) {
  return [&rows](const std::function<void(const SparseRow&)>& emit) {
    for (const auto& row : rows) emit(row);
  };
}

// A reference rank, computed independently of the code under test: fraction-free (Bareiss)
// elimination of the dense matrix. Every intermediate value is a minor, small for these sizes.
int64_t DenseRank(std::vector<std::vector<int64_t>> m) {
  if (m.empty()) return 0;
  const size_t rows = m.size(), cols = m[0].size();
  int64_t rank = 0, previous = 1;
  for (size_t c = 0; c < cols && static_cast<size_t>(rank) < rows; ++c) {
    const auto r0 = static_cast<size_t>(rank);
    size_t pivot = r0;
    while (pivot < rows && m[pivot][c] == 0) ++pivot;
    if (pivot == rows) continue;
    std::swap(m[pivot], m[r0]);
    for (size_t r = r0 + 1; r < rows; ++r) {
      for (size_t k = c + 1; k < cols; ++k) m[r][k] = (m[r0][c] * m[r][k] - m[r][c] * m[r0][k]) / previous;
      m[r][c] = 0;
    }
    previous = m[r0][c];
    ++rank;
  }
  return rank;
}

TEST(SparseRankTest, BothArithmeticsAgreeWithDenseElimination) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    const int rows = 1 + static_cast<int>(random() % 9), cols = 1 + static_cast<int>(random() % 9);
    std::vector<std::vector<int64_t>> dense(static_cast<size_t>(rows), std::vector<int64_t>(static_cast<size_t>(cols)));
    std::vector<SparseRow> sparse;
    for (auto& row : dense) {
      SparseRow entries;
      for (int c = 0; c < cols; ++c) {
        // Mostly zeros and small values, so that dependent rows are common.
        const int64_t value = random() % 3 == 0 ? static_cast<int64_t>(random() % 5) - 2 : 0;
        row[static_cast<size_t>(c)] = value;
        if (value != 0) entries.emplace_back(c, value);
      }
      sparse.push_back(entries);
    }
    if (trial % 3 == 0 && rows > 2) {  // a row that is a combination of two others
      for (int c = 0; c < cols; ++c) dense[2][static_cast<size_t>(c)] = 2 * dense[0][static_cast<size_t>(c)] - dense[1][static_cast<size_t>(c)];
      sparse[2].clear();
      for (int c = 0; c < cols; ++c) {
        if (dense[2][static_cast<size_t>(c)] != 0) sparse[2].emplace_back(c, dense[2][static_cast<size_t>(c)]);
      }
    }
    const int64_t want = DenseRank(dense);
    EXPECT_EQ(SparseRank(RowsOf(sparse), cols, RankArithmetic::Integer), want) << trial;
    EXPECT_EQ(SparseRank(RowsOf(sparse), cols, RankArithmetic::Modular), want) << trial;
  }
}

TEST(SparseRankTest, APrimeThatDividesTheOnlyMinorDoesNotHideRank) {
  // Modulo 2^61 - 1, the first prime tried, this matrix has rank 1; the rational rank is 2.
  const int64_t mersenne = (int64_t{1} << 61) - 1;
  const std::vector<SparseRow> rows{{{0, mersenne}}, {{1, 1}}, {{0, 2 * mersenne}, {1, 2}}};
  EXPECT_EQ(SparseRank(RowsOf(rows), 2, RankArithmetic::Modular), 2);
  EXPECT_EQ(SparseRank(RowsOf(rows), 2, RankArithmetic::Integer), 2);
}

TEST(SparseRankTest, IntegerOverflowFallsBackToTheModularCount) {
  const int64_t big = int64_t{1} << 62;
  // The determinant big * (big - 1) - 9 is not zero; eliminating multiplies 2^62 by 2^62.
  const std::vector<SparseRow> independent{{{0, 3}, {1, big}}, {{0, big}, {1, big - 1}}};
  EXPECT_EQ(SparseRank(RowsOf(independent), 2), 2);
  const std::vector<SparseRow> dependent{{{0, 3}, {1, big}}, {{0, 3}, {1, big}}, {{0, big}, {1, 5}}};
  EXPECT_EQ(SparseRank(RowsOf(dependent), 2), 2);
}

// ---------------------------------------------------------------------------------------------

constexpr FactorSet A = 1, B = 2, C = 4, D = 8;

integer7 Levels(std::initializer_list<int32_t> levels) {
  integer7 result{};
  int i = 1;
  for (const int32_t l : levels) result[static_cast<size_t>(i++)] = l;
  return result;
}

int CellCount(const integer7& levels, int n) {
  int cells = 1;
  for (int i = 1; i <= n; ++i) cells *= levels[static_cast<size_t>(i)];
  return cells;
}

// The included cells of a table: all but those listed (cell numbers, factor 1 fastest).
dynBoolean AllBut(const integer7& levels, int n, std::initializer_list<int> excluded) {
  dynBoolean included(static_cast<size_t>(CellCount(levels, n)) + 1, true);
  included[0] = false;
  for (const int c : excluded) included[static_cast<size_t>(c)] = false;
  return included;
}

// The reference: the dense design with one indicator column per margin cell of every generator,
// rows for the included cells, ranked by DenseRank.
int64_t ReferenceRank(const integer7& levels, int n, const std::vector<FactorSet>& generators,
                      const dynBoolean& included) {
  std::vector<std::vector<int64_t>> design;
  std::vector<int32_t> x(static_cast<size_t>(n) + 1, 1);
  const int cells = CellCount(levels, n);
  for (int c = 1; c <= cells; ++c) {
    if (included[static_cast<size_t>(c)]) {
      std::vector<int64_t> row(1, 1);  // the mean
      for (const FactorSet g : generators) {
        int size = 1, index = 0;
        for (int i = 1; i <= n; ++i) {
          if ((g >> (i - 1) & 1) == 0) continue;
          index += (x[static_cast<size_t>(i)] - 1) * size;
          size *= levels[static_cast<size_t>(i)];
        }
        for (int m = 0; m < size; ++m) row.push_back(m == index ? 1 : 0);
      }
      design.push_back(row);
    }
    for (int i = 1; i <= n && ++x[static_cast<size_t>(i)] > levels[static_cast<size_t>(i)]; ++i) x[static_cast<size_t>(i)] = 1;
  }
  return DenseRank(design);
}

struct DfCase {
  const char* what;
  integer7 levels;
  int n;
  std::vector<FactorSet> generators;
  std::vector<int> excluded;
  int64_t df;  // worked by hand; see each case
};

class ExactDfTest : public ::testing::TestWithParam<DfCase> {};

TEST_P(ExactDfTest, MatchesWorkedValueAndDenseReference) {
  const DfCase& c = GetParam();
  dynBoolean included(static_cast<size_t>(CellCount(c.levels, c.n)) + 1, true);
  included[0] = false;
  for (const int cell : c.excluded) included[static_cast<size_t>(cell)] = false;
  const auto includedCount = static_cast<int64_t>(std::count(included.begin() + 1, included.end(), true));
  EXPECT_EQ(ExactDegreesOfFreedom(c.levels, c.n, c.generators, included), c.df) << c.what;
  EXPECT_EQ(includedCount - ReferenceRank(c.levels, c.n, c.generators, included), c.df) << c.what;
}

// Cell numbers count with factor 1 fastest: in an r x c table, cell (i, j) is i + r (j - 1).
INSTANTIATE_TEST_SUITE_P(
    Tables, ExactDfTest,
    ::testing::Values(
        DfCase{"independence, 4 x 2, nothing excluded: (4-1)(2-1)", Levels({4, 2}), 2, {A, B}, {}, 3},
        DfCase{"independence, 4 x 2 with row 3 empty: a 3 x 2 table", Levels({4, 2}), 2, {A, B}, {3, 7}, 2},
        DfCase{"quasi-independence, 3 x 3 without its diagonal: 4 - 3", Levels({3, 3}), 2, {A, B}, {1, 5, 9}, 1},
        DfCase{"2 x 2 with one structural zero: no df left", Levels({2, 2}), 2, {A, B}, {4}, 0},
        // Two blocks on the diagonal of a 4 x 4 table: two separate 2 x 2 tables, one df each.
        DfCase{"block-diagonal 4 x 4", Levels({4, 4}), 2, {A, B}, {3, 4, 7, 8, 9, 10, 13, 14}, 2},
        DfCase{"saturated: none", Levels({2, 3}), 2, {A | B}, {2, 5}, 0},
        DfCase{"the mean only: included cells - 1", Levels({2, 3}), 2, {}, {2}, 4},
        // [AB][AC][BC] on 2 x 2 x 2 with the AB margin cell (1, 1) zero: cells 1 and 5 go; the
        // parameter of that margin cell goes with them: 6 cells - 6 parameters.
        DfCase{"no three-factor interaction, one zero AB margin cell", Levels({2, 2, 2}), 3, {A | B, A | C, B | C}, {1, 5}, 0},
        // A = 1 empty in a 3 x 2 x 2 table under [AB][AC][BC]: a 2 x 2 x 2 table with df 1.
        // The counting rule subtracts the A, AB and AC zero margins (1 + 2 + 2) and gives 0.
        DfCase{"nested zero margins: A, AB and AC", Levels({3, 2, 2}), 3, {A | B, A | C, B | C}, {1, 4, 7, 10}, 1},
        // [AB][C] on 3 x 2 x 2 with the AB margin (1, 1) zero: the four A x B columns of C
        // less cell (1, 1): 5 AB cells x 2 C levels = 10 cells; parameters 5 (AB) + 1 (C) = 6.
        DfCase{"[AB][C] with a zero AB margin cell", Levels({3, 2, 2}), 3, {A | B, C}, {1, 7}, 4},
        // 2 x 2 x 2 x 2 under [AB][CD] with A = 1, B = 1 zero and C = 2, D = 2 zero:
        // 3 AB cells x 3 CD cells = 9; parameters 1 + 2 + 2 = 5.
        DfCase{"[AB][CD] with zero margins in both terms", Levels({2, 2, 2, 2}), 4, {A | B, C | D},
               {1, 5, 9, 13, 14, 15, 16}, 4},
        // The 2 x 2 x 2 table without (1,1,1) and (2,2,2) under all two-factor terms: the sum of
        // those two cells' indicators has no three-factor interaction, so one of the seven
        // parameters is lost and the six remaining cells are fitted exactly.
        DfCase{"no three-factor interaction, two opposite structural zeros", Levels({2, 2, 2}), 3,
               {A | B, A | C, B | C}, {1, 8}, 0},
        // A 2 x 2 x 2 x 2 table remains: 16 cells less 1 + 4 + 3 parameters.
        DfCase{"[AB][BC][CD] chain with an empty C level", Levels({2, 2, 3, 2}), 4, {A | B, B | C, C | D},
               {5, 6, 7, 8, 17, 18, 19, 20}, 8}),
    [](const ::testing::TestParamInfo<DfCase>& info) { return "case" + std::to_string(info.index); });

TEST(ExactDfTest, RandomModelsAndExclusionsMatchTheDenseReference) {
  std::mt19937 random(11);
  const std::vector<std::pair<integer7, int>> shapes{{Levels({3, 4}), 2}, {Levels({2, 3, 3}), 3},
                                                     {Levels({2, 2, 3, 2}), 4}, {Levels({3, 2, 2}), 3}};
  for (int trial = 0; trial < 300; ++trial) {
    const auto& [levels, n] = shapes[static_cast<size_t>(trial) % shapes.size()];
    const int cells = CellCount(levels, n);
    std::vector<FactorSet> generators;
    const int count = 1 + static_cast<int>(random() % 3);
    for (int g = 0; g < count; ++g) generators.push_back(1 + random() % ((1u << n) - 2));
    dynBoolean included(static_cast<size_t>(cells) + 1, true);
    included[0] = false;
    // From a few scattered cells to most of the table, so that both sides of the method run.
    const unsigned share = 1 + random() % 8;
    for (int c = 1; c <= cells; ++c) {
      if (random() % 10 < share) included[static_cast<size_t>(c)] = false;
    }
    const auto includedCount = static_cast<int64_t>(std::count(included.begin() + 1, included.end(), true));
    int64_t want = includedCount - ReferenceRank(levels, n, generators, included);
    ASSERT_EQ(ExactDegreesOfFreedom(levels, n, generators, included), want) << "trial " << trial;
  }
}

TEST(ExactDfTest, CountedParametersOfTheFullTable) {
  EXPECT_EQ(CountedParameters(Levels({2, 2, 2}), 3, {A | B, A | C, B | C}), 7);
  EXPECT_EQ(CountedParameters(Levels({3, 4, 5}), 3, {A, B, C}), 1 + 2 + 3 + 4);
  EXPECT_EQ(CountedParameters(Levels({3, 4, 5}), 3, {A | B, B}), 1 + 2 + 3 + 6) << "B lies in AB";
  EXPECT_EQ(ExactDegreesOfFreedom(Levels({3, 4}), 2, {A, B}, AllBut(Levels({3, 4}), 2, {})), 6);
}

}  // namespace
}  // namespace qora
