#include "core/contable.h"

#include <limits>

namespace qora {

const std::array<std::string, MaxFactors> DefaultFactorNames = {"A", "B", "C", "D", "E", "F", "G"};

int32_t CellIndex(const integer7& Levels, const integer7& NLevels, int NFactors) {
  int32_t result = Levels[1];
  int32_t multiplier = 1;
  for (int k = 2; k <= NFactors; ++k) {
    int32_t term = 0;
    if (__builtin_mul_overflow(multiplier, NLevels[k - 1], &multiplier) ||
        __builtin_mul_overflow(Levels[k] - 1, multiplier, &term) ||
        __builtin_add_overflow(result, term, &result)) {
      throw CellIndexOverflow("cell number leaves the 32-bit range");
    }
  }
  return result;
}

void StepLevels(int& Position, integer7& Levels, const integer7& NLevels, int NFactors) {
  // An odometer whose lowest digit is factor 1; a carry that passes the last factor ends
  // the walk with every level back at 1 and Position = NFactors + 1.
  if (++Levels[Position] <= NLevels[Position]) return;
  do {
    ++Position;
    for (int i = 1; i < Position; ++i) Levels[i] = 1;
    if (Position > NFactors) return;
  } while (++Levels[Position] > NLevels[Position]);
  Position = 1;
}

void StepLevelsLastFastest(int& Position, integer7& Levels, const integer7& NLevels, int NFactors) {
  // The mirror odometer: a carry past factor 1 ends the walk with Position = 0.
  if (++Levels[Position] <= NLevels[Position]) return;
  do {
    --Position;
    for (int i = Position + 1; i <= NFactors; ++i) Levels[i] = 1;
    if (Position < 1) return;
  } while (++Levels[Position] > NLevels[Position]);
  Position = NFactors;
}

void CopyConTable(const TConTableRec& Source, TConTableRec& Dest) {
  Dest.NFactors = Source.NFactors;
  Dest.NCells = Source.NCells;
  for (int i = 1; i <= Source.NFactors; ++i) {
    Dest.FactorNames[i] = Source.FactorNames[i];
    Dest.FactorIDs[i] = Source.FactorIDs[i];
    Dest.NLevels[i] = Source.NLevels[i];
    const auto count = static_cast<size_t>(Source.NLevels[i]) + 1;
    Dest.LevelNames[i].resize(count);
    for (size_t l = 1; l < count && l < Source.LevelNames[i].size(); ++l) {
      Dest.LevelNames[i][l] = Source.LevelNames[i][l];
    }
  }
  Dest.OBS.assign(Source.OBS.begin(), Source.OBS.end());
  Dest.OBS.resize(static_cast<size_t>(Source.NCells) + 1);
}

int64_t CellCountOf(const integer7& NLevels, int NFactors) {
  int64_t cells = 1;
  for (int i = 1; i <= NFactors; ++i) {
    cells *= NLevels[i];
    if (cells > std::numeric_limits<int32_t>::max() || cells < 0) return -1;
  }
  return cells;
}

TConTableRec MakeDefaultTable() {
  TConTableRec table;
  table.NFactors = 3;
  for (int i = 1; i <= 3; ++i) {
    const std::string& name = DefaultFactorNames[static_cast<size_t>(i - 1)];
    table.FactorNames[i] = name;
    table.FactorIDs[i] = name.substr(0, 1);
    table.NLevels[i] = 2;
    table.LevelNames[i] = {"", name + "1", name + "2"};
  }
  table.NCells = 8;
  table.OBS.assign(9, 0);
  return table;
}

int64_t GrandTotal(const TConTableRec& table) {
  int64_t total = 0;
  for (int32_t k = 1; k <= table.NCells; ++k) {
    if (table.OBS[static_cast<size_t>(k)] > 0) total += table.OBS[static_cast<size_t>(k)];
  }
  return total;
}

SliceLayout LayoutOfSlice(const TConTableRec& table, const integer7& sliceLevels) {
  const int n = table.NFactors;
  integer7 levels = sliceLevels;
  levels[static_cast<size_t>(n - 1)] = 1;
  levels[static_cast<size_t>(n)] = 1;
  SliceLayout layout;
  layout.rows = table.NLevels[static_cast<size_t>(n - 1)];
  layout.cols = table.NLevels[static_cast<size_t>(n)];
  layout.first = CellIndex(levels, table.NLevels, n);
  layout.rowStride = 1;
  for (int k = 1; k < n - 1; ++k) layout.rowStride *= table.NLevels[static_cast<size_t>(k)];
  layout.colStride = layout.rowStride * layout.rows;
  return layout;
}

SliceTotals SumSlice(const TConTableRec& table, const SliceLayout& layout) {
  SliceTotals totals;
  totals.rows.assign(static_cast<size_t>(layout.rows), 0);
  totals.cols.assign(static_cast<size_t>(layout.cols), 0);
  // Column by column: the rows of a column lie closest together in OBS.
  for (int32_t c = 0; c < layout.cols; ++c) {
    const int32_t* count = table.OBS.data() + layout.Cell(0, c);
    int64_t colTotal = 0;
    for (int32_t r = 0; r < layout.rows; ++r, count += layout.rowStride) {
      const int64_t positive = *count > 0 ? *count : 0;
      totals.rows[static_cast<size_t>(r)] += positive;
      colTotal += positive;
    }
    totals.cols[static_cast<size_t>(c)] = colTotal;
    totals.slice += colTotal;
  }
  return totals;
}

}  // namespace qora
