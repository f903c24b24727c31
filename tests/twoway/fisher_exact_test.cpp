#include "twoway/fisher_exact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace qora {
namespace {

using Table = std::vector<std::vector<int64_t>>;

// Agresti (2002, p. 57), job satisfaction by income; the p value 0.7827 is the one published
// with this example in the reference documentation of a widely used statistics environment.
const Table JobSatisfaction = {{1, 3, 10, 6}, {2, 3, 10, 7}, {1, 6, 14, 12}, {0, 1, 9, 11}};

// An independent reference: every table with the observed margins, enumerated cell by cell.
double BruteForceP(const Table& table) {
  const size_t rows = table.size(), cols = table[0].size();
  std::vector<int64_t> rowTotals(rows, 0), colTotals(cols, 0);
  int64_t n = 0;
  double logCells = 0;
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < cols; ++c) {
      rowTotals[r] += table[r][c];
      colTotals[c] += table[r][c];
      n += table[r][c];
      logCells += std::lgamma(table[r][c] + 1.0);
    }
  }
  double logConstant = -std::lgamma(n + 1.0);
  for (const int64_t t : rowTotals) logConstant += std::lgamma(t + 1.0);
  for (const int64_t t : colTotals) logConstant += std::lgamma(t + 1.0);
  const double observed = std::exp(logConstant - logCells);
  double p = 0;
  std::vector<int64_t> rowLeft = rowTotals, colLeft = colTotals;
  std::function<void(size_t, double)> fill = [&](size_t cell, double logSoFar) {
    const size_t r = cell / cols, c = cell % cols;
    if (r == rows - 1) {  // the last row is what the columns leave
      double logAll = logSoFar;
      for (size_t j = 0; j < cols; ++j) logAll += std::lgamma(colLeft[j] + 1.0);
      const double probability = std::exp(logConstant - logAll);
      if (probability <= observed * (1 + 1e-7)) p += probability;
      return;
    }
    const int64_t most = c == cols - 1 ? rowLeft[r] : std::min(rowLeft[r], colLeft[c]);
    const int64_t least = c == cols - 1 ? rowLeft[r] : 0;
    if (most > colLeft[c] || least > most) return;
    for (int64_t x = least; x <= most; ++x) {
      rowLeft[r] -= x;
      colLeft[c] -= x;
      fill(cell + 1, logSoFar + std::lgamma(x + 1.0));
      rowLeft[r] += x;
      colLeft[c] += x;
    }
  };
  fill(0, 0.0);
  return p;
}

TEST(FisherExactTest, PublishedValues) {
  // The tea-tasting table: (1 + 16 + 16 + 1) / 70.
  const TFisherResult tea = FisherExactTest({{3, 1}, {1, 3}});
  EXPECT_EQ(tea.Method, FisherMethod::Exact);
  EXPECT_NEAR(tea.P, 34.0 / 70.0, 1e-12);
  EXPECT_NEAR(tea.P, 0.4857, 5e-5);

  const TFisherResult job = FisherExactTest(JobSatisfaction);
  EXPECT_EQ(job.Method, FisherMethod::Exact);
  EXPECT_NEAR(job.P, 0.7827, 5e-5);
}

TEST(FisherExactTest, NetworkAgreesWithEnumerationOfEveryTable) {
  std::mt19937 random(3);
  for (int trial = 0; trial < 60; ++trial) {
    const size_t rows = 2 + random() % 3, cols = 2 + random() % 3;
    Table table(rows, std::vector<int64_t>(cols));
    for (auto& row : table) {
      for (auto& x : row) x = random() % 4;
      row[random() % cols] += 1;  // no empty row
    }
    for (size_t c = 0; c < cols; ++c) table[random() % rows][c] += 1;  // no empty column
    const TFisherResult result = FisherExactTest(table);
    EXPECT_EQ(result.Method, FisherMethod::Exact);
    EXPECT_NEAR(result.P, BruteForceP(table), 1e-10) << "trial " << trial;
  }
}

TEST(FisherExactTest, EmptyLinesAndDegenerateTables) {
  const Table withEmpty = {{3, 0, 1}, {0, 0, 0}, {1, 0, 3}};
  EXPECT_NEAR(FisherExactTest(withEmpty).P, 34.0 / 70.0, 1e-12);
  EXPECT_EQ(FisherExactTest({{0, 0}, {0, 0}}).P, 1.0);
  EXPECT_EQ(FisherExactTest({{4, 0}, {7, 0}}).P, 1.0) << "one column left";
  EXPECT_NEAR(FisherExactTest({{5, 0}, {0, 5}}).P, 2.0 / 252.0, 1e-12);
}

TEST(FisherExactTest, MonteCarloWhenTheExactWorkRunsOut) {
  const TFisherResult estimate = FisherExactTest(JobSatisfaction, 10);
  EXPECT_EQ(estimate.Method, FisherMethod::MonteCarlo);
  EXPECT_EQ(estimate.Tables, FisherMonteCarloTables);
  EXPECT_NEAR(estimate.StandardError, std::sqrt(0.7827 * 0.2173 / 1e5), 2e-5);
  EXPECT_NEAR(estimate.P, 0.7827, 4 * estimate.StandardError);
  const TFisherResult again = FisherExactTest(JobSatisfaction, 10);
  EXPECT_EQ(again.P, estimate.P) << "a fixed seed: the same tables every time";

  // Random tables that would take far too long are not drawn: a 40 x 40 table of counts near 50.
  EXPECT_EQ(FisherExactTest(JobSatisfaction, 10, 1.0).Method, FisherMethod::TooLarge);
  const Table large(40, std::vector<int64_t>(40, 50));
  EXPECT_EQ(FisherExactTest(large, 10).Method, FisherMethod::TooLarge);

  // A table whose p is small: the estimate still brackets the exact value.
  const Table skewed = {{8, 1, 0}, {1, 6, 2}, {0, 1, 7}};
  const TFisherResult exact = FisherExactTest(skewed);
  const TFisherResult random = FisherExactTest(skewed, 10);
  ASSERT_EQ(exact.Method, FisherMethod::Exact);
  EXPECT_NEAR(random.P, exact.P, 4 * std::max(random.StandardError, 1e-5));
}

}  // namespace
}  // namespace qora
