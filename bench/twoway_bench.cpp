// Pooling a large table into a two-way table, and fitting a large quasi-independence table.
#include <benchmark/benchmark.h>

#include "twoway/pooled_table.h"
#include "twoway/twoway_stats.h"

namespace qora {
namespace {

// Seven factors; the last two have `levels` levels each, the others 10, 10, 10, 5, 2.
TConTableRec LargeTable(int levels) {
  TConTableRec table;
  table.NFactors = 7;
  const integer7 nLevels{0, 10, 10, 10, 5, 2, levels, levels};
  table.NCells = 1;
  for (size_t k = 1; k <= 7; ++k) {
    table.NLevels[k] = nLevels[k];
    table.FactorNames[k] = std::string(1, static_cast<char>('A' + k - 1));
    table.LevelNames[k].assign(static_cast<size_t>(nLevels[k]) + 1, "x");
    table.NCells *= nLevels[k];
  }
  table.OBS.assign(static_cast<size_t>(table.NCells) + 1, 0);
  for (int32_t cell = 1; cell <= table.NCells; ++cell) table.OBS[static_cast<size_t>(cell)] = cell % 97;
  return table;
}

void BM_PoolEveryFactor(benchmark::State& state) {
  const TConTableRec table = LargeTable(static_cast<int>(state.range(0)));
  TRoles roles{};
  for (size_t k = 1; k <= 5; ++k) roles[k] = FactorRole::Pool;
  roles[6] = FactorRole::Row;
  roles[7] = FactorRole::Col;
  integer7 levels{};
  levels.fill(1);
  for (auto _ : state) {
    TPooledTable pooled = BuildPooledTable(table, roles, levels, TQoraSettings{});
    benchmark::DoNotOptimize(ComputeTwoWayStats(pooled, TQoraSettings{}));
  }
  state.SetItemsProcessed(state.iterations() * table.NCells);
}
BENCHMARK(BM_PoolEveryFactor)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_QuasiIndependenceDiagonal(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  dynCount2 counts(static_cast<size_t>(n) + 1, std::vector<int64_t>(static_cast<size_t>(n) + 1, 0));
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) counts[static_cast<size_t>(r)][static_cast<size_t>(c)] = r == c ? -1 : (r * 7 + c * 13) % 50;
  }
  dynReal2 expected;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FitQuasiIndependence(counts, n, n, expected, false, 0.01, 100));
  }
}
BENCHMARK(BM_QuasiIndependenceDiagonal)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qora
