#pragma once
// Fisher's exact test of independence in a two-way table of counts: exact where the network of
// tables with the table's margins is small enough, else estimated from random tables.

#include <cstdint>
#include <vector>

namespace qora {

// TooLarge: neither the exact count nor the random tables would finish in a few seconds; P is
// not set. Tables that large hold counts for which X² and G² serve.
enum class FisherMethod { Exact, MonteCarlo, TooLarge };

struct TFisherResult {
  FisherMethod Method = FisherMethod::Exact;
  double P = 1.0;              // two-sided: the probability of the tables no more probable than the one seen
  double StandardError = 0.0;  // of a Monte-Carlo estimate; 0 for an exact p
  int64_t Tables = 0;          // random tables drawn, for a Monte-Carlo estimate
};

// The random tables of an estimate, and the seed that makes every estimate reproducible.
inline constexpr int64_t FisherMonteCarloTables = 100'000;
inline constexpr uint64_t FisherMonteCarloSeed = 20'240'601;

// About a second of the exact algorithm's work on an ordinary machine; tests pass less.
inline constexpr int64_t FisherExactWorkLimit = 2'000'000;

// About two seconds of drawing random tables, in the units of MonteCarloWork: a table whose
// 100,000 random tables would take longer is not tested.
inline constexpr double FisherMonteCarloWorkLimit = 3e8;

// Tables count as no more probable than the observed one up to this relative difference, so that
// tables equally probable in exact arithmetic are not split by rounding.
inline constexpr double FisherRelativeTolerance = 1e-7;

// The test on `counts` (rows of equal length, every count 0 or more; rows and columns of zeros
// are left out). A table of one row or one column left has p = 1.
TFisherResult FisherExactTest(const std::vector<std::vector<int64_t>>& counts,
                              int64_t workLimit = FisherExactWorkLimit,
                              double monteCarloWorkLimit = FisherMonteCarloWorkLimit);

// The expected work of the random tables for a table of these row and column totals: per table,
// every draw but the last of each column costs a fixed part and a walk out from its mode about
// as long as the draw's spread.
double MonteCarloWork(const std::vector<int64_t>& rowTotals, const std::vector<int64_t>& colTotals);

}  // namespace qora
