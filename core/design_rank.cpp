#include "core/design_rank.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <numeric>
#include <queue>

namespace qora {

namespace {

// ---------------------------------------------------------------------------------------------
// Exact sparse rank.
//
// Rows are added one at a time to a row echelon form: a row is reduced by the pivot row of its
// leading column until it is zero (dependent) or leads in a column without a pivot (a new
// pivot). Only pivot rows are kept, so a design of millions of rows costs the memory of its rank.

struct IntegerOverflow {};

int64_t Times(int64_t a, int64_t b) {
  int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) throw IntegerOverflow{};
  return product;
}

int64_t Minus(int64_t a, int64_t b) {
  int64_t difference = 0;
  if (__builtin_sub_overflow(a, b, &difference)) throw IntegerOverflow{};
  return difference;
}

// Integer elimination: row := a * row - b * pivot, then the row is divided by the greatest
// common divisor of its entries. Scaling a row never changes the rank, and removing the common
// divisor keeps the entries as small as the structure allows (0, 1 and -1 for designs like these).
class IntegerEchelon {
 public:
  explicit IntegerEchelon(int32_t columns) : pivotOf_(static_cast<size_t>(columns), -1) {}

  void Insert(SparseRow row) {
    while (!row.empty()) {
      const int32_t lead = row.front().first;
      const int32_t p = pivotOf_[static_cast<size_t>(lead)];
      if (p < 0) {
        RemoveContent(row);
        pivotOf_[static_cast<size_t>(lead)] = static_cast<int32_t>(pivots_.size());
        pivots_.push_back(std::move(row));
        return;
      }
      const SparseRow& pivot = pivots_[static_cast<size_t>(p)];
      int64_t a = pivot.front().second;
      int64_t b = row.front().second;
      const int64_t g = std::gcd(a, b);
      a /= g;
      b /= g;
      Combine(row, a, pivot, b);
      RemoveContent(row);
    }
  }

  int64_t Rank() const { return static_cast<int64_t>(pivots_.size()); }

 private:
  void Combine(SparseRow& row, int64_t a, const SparseRow& pivot, int64_t b) {
    scratch_.clear();
    size_t i = 0, j = 0;
    while (i < row.size() || j < pivot.size()) {
      int32_t column = 0;
      int64_t value = 0;
      if (j == pivot.size() || (i < row.size() && row[i].first < pivot[j].first)) {
        column = row[i].first;
        value = Times(a, row[i++].second);
      } else if (i == row.size() || pivot[j].first < row[i].first) {
        column = pivot[j].first;
        value = Minus(0, Times(b, pivot[j++].second));
      } else {
        column = row[i].first;
        value = Minus(Times(a, row[i++].second), Times(b, pivot[j++].second));
      }
      if (value != 0) scratch_.emplace_back(column, value);
    }
    row.swap(scratch_);
  }

  static void RemoveContent(SparseRow& row) {
    int64_t g = 0;
    for (const auto& entry : row) {
      g = std::gcd(g, entry.second);
      if (g == 1) return;
    }
    if (g > 1) {
      for (auto& entry : row) entry.second /= g;
    }
  }

  std::vector<int32_t> pivotOf_;
  std::vector<SparseRow> pivots_;
  SparseRow scratch_;
};

__extension__ using Wide = unsigned __int128;  // g++'s 128-bit integer, for products modulo 61-bit primes

uint64_t MulMod(uint64_t a, uint64_t b, uint64_t p) { return static_cast<uint64_t>(static_cast<Wide>(a) * b % p); }

uint64_t PowMod(uint64_t base, uint64_t exponent, uint64_t p) {
  uint64_t result = 1;
  base %= p;
  while (exponent > 0) {
    if ((exponent & 1) != 0) result = MulMod(result, base, p);
    base = MulMod(base, base, p);
    exponent >>= 1;
  }
  return result;
}

// Miller-Rabin with the first twelve primes as bases: exact for every 64-bit number.
bool IsPrime(uint64_t n) {
  if (n < 2) return false;
  constexpr uint64_t bases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
  for (const uint64_t q : bases) {
    if (n % q == 0) return n == q;
  }
  uint64_t d = n - 1;
  int s = 0;
  while ((d & 1) == 0) {
    d >>= 1;
    ++s;
  }
  for (const uint64_t a : bases) {
    uint64_t x = PowMod(a, d, n);
    if (x == 1 || x == n - 1) continue;
    bool composite = true;
    for (int r = 1; r < s && composite; ++r) {
      x = MulMod(x, x, n);
      if (x == n - 1) composite = false;
    }
    if (composite) return false;
  }
  return true;
}

// The next prime below `above`; counting down from 2^61 gives primes that all exceed 2^60.
uint64_t PrimeBelow(uint64_t above) {
  uint64_t candidate = above - 1;
  while (!IsPrime(candidate)) --candidate;
  return candidate;
}

// Elimination over the integers modulo p; pivot rows are scaled to lead with 1.
class ModularEchelon {
 public:
  ModularEchelon(int32_t columns, uint64_t p) : p_(p), pivotOf_(static_cast<size_t>(columns), -1) {}

  void Insert(const SparseRow& source) {
    row_.clear();
    for (const auto& [column, value] : source) {
      const int64_t m = value % static_cast<int64_t>(p_);
      const uint64_t residue = static_cast<uint64_t>(m < 0 ? m + static_cast<int64_t>(p_) : m);
      if (residue != 0) row_.emplace_back(column, residue);
    }
    while (!row_.empty()) {
      const int32_t lead = row_.front().first;
      const int32_t q = pivotOf_[static_cast<size_t>(lead)];
      if (q < 0) {
        const uint64_t inverse = PowMod(row_.front().second, p_ - 2, p_);
        for (auto& entry : row_) entry.second = MulMod(entry.second, inverse, p_);
        pivotOf_[static_cast<size_t>(lead)] = static_cast<int32_t>(pivots_.size());
        pivots_.push_back(row_);
        return;
      }
      Subtract(pivots_[static_cast<size_t>(q)], row_.front().second);
    }
  }

  int64_t Rank() const { return static_cast<int64_t>(pivots_.size()); }

 private:
  using Row = std::vector<std::pair<int32_t, uint64_t>>;

  // row := row - factor * pivot
  void Subtract(const Row& pivot, uint64_t factor) {
    scratch_.clear();
    size_t i = 0, j = 0;
    while (i < row_.size() || j < pivot.size()) {
      if (j == pivot.size() || (i < row_.size() && row_[i].first < pivot[j].first)) {
        scratch_.push_back(row_[i++]);
        continue;
      }
      const uint64_t minus = p_ - MulMod(factor, pivot[j].second, p_);
      int32_t column = pivot[j].first;
      uint64_t value = minus;
      if (i < row_.size() && row_[i].first == column) value = (row_[i++].second + minus) % p_;
      ++j;
      if (value != 0) scratch_.emplace_back(column, value);
    }
    row_.swap(scratch_);
  }

  uint64_t p_;
  std::vector<int32_t> pivotOf_;
  std::vector<Row> pivots_;
  Row row_;
  Row scratch_;
};

// The rank modulo enough primes. Every minor of r rows is an integer no larger in magnitude than
// the product of those rows' Euclidean norms (Hadamard), so no larger than B, the product of the
// min(rows, columns) largest norms. The rank over the rationals is r when some r x r minor D is
// not zero; a set of distinct primes whose product exceeds B cannot all divide D, so modulo at
// least one of them the rank is r again. The rank modulo a prime never exceeds the rational one,
// so the largest rank found is the rational rank. The search stops early once the rank reaches
// min(rows, columns), which nothing can exceed.
int64_t ModularRank(const SparseRowSource& rows, int32_t columns) {
  std::priority_queue<double, std::vector<double>, std::greater<>> largestLogNorms;
  int64_t nonzeroRows = 0;
  rows([&](const SparseRow& row) {
    if (row.empty()) return;
    ++nonzeroRows;
    long double squares = 0;
    for (const auto& entry : row) squares += static_cast<long double>(entry.second) * static_cast<long double>(entry.second);
    largestLogNorms.push(static_cast<double>(0.5L * std::log2(squares)));
    if (static_cast<int64_t>(largestLogNorms.size()) > columns) largestLogNorms.pop();
  });
  const int64_t ceiling = std::min<int64_t>(nonzeroRows, columns);
  if (ceiling == 0) return 0;
  double log2Bound = 0;
  while (!largestLogNorms.empty()) {
    log2Bound += largestLogNorms.top();
    largestLogNorms.pop();
  }
  const size_t primesNeeded = static_cast<size_t>(std::floor(log2Bound / 60.0)) + 1;
  int64_t best = 0;
  uint64_t prime = uint64_t{1} << 61;
  for (size_t k = 0; k < primesNeeded && best < ceiling; ++k) {
    prime = PrimeBelow(prime);
    ModularEchelon echelon(columns, prime);
    rows([&](const SparseRow& row) {
      if (echelon.Rank() < columns) echelon.Insert(row);
    });
    best = std::max(best, echelon.Rank());
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// The design of a hierarchical model.

FactorSet AllFactors(int NFactors) { return (FactorSet{1} << NFactors) - 1; }

bool IsSubset(FactorSet inner, FactorSet outer) { return (inner & ~outer) == 0; }

bool InModel(FactorSet term, const std::vector<FactorSet>& generators) {
  return std::any_of(generators.begin(), generators.end(), [term](FactorSet g) { return IsSubset(term, g); });
}

// A table of the included cells' levels only: a level no included cell has is left out, as its
// parameters have no cell to act on.
struct LiveTable {
  int n = 0;
  integer7 levels{};                              // live levels per factor
  std::array<std::vector<int32_t>, MaxFactors + 1> liveIndex;  // old level (1-based) -> 0-based live level or -1
  std::array<int64_t, MaxFactors + 1> stride{};   // factor 1 fastest
  int64_t cells = 1;
  std::vector<bool> included;                     // per live cell
  int64_t includedCount = 0;
};

LiveTable MakeLiveTable(const integer7& NLevels, int NFactors, const dynBoolean& included) {
  LiveTable live;
  live.n = NFactors;
  std::array<std::vector<bool>, MaxFactors + 1> seen;
  for (int i = 1; i <= NFactors; ++i) seen[i].assign(static_cast<size_t>(NLevels[i]) + 1, false);
  integer7 x{};
  x.fill(1);
  const size_t cells = included.size();
  for (size_t c = 1; c < cells; ++c) {
    if (included[c]) {
      for (int i = 1; i <= NFactors; ++i) seen[i][static_cast<size_t>(x[i])] = true;
    }
    for (int i = 1; i <= NFactors && ++x[i] > NLevels[i]; ++i) x[i] = 1;
  }
  for (int i = 1; i <= NFactors; ++i) {
    live.liveIndex[i].assign(static_cast<size_t>(NLevels[i]) + 1, -1);
    int32_t next = 0;
    for (int l = 1; l <= NLevels[i]; ++l) {
      if (seen[i][static_cast<size_t>(l)]) live.liveIndex[i][static_cast<size_t>(l)] = next++;
    }
    live.levels[i] = next;
    live.stride[i] = live.cells;
    live.cells *= next;
  }
  live.included.assign(static_cast<size_t>(live.cells), false);
  x.fill(1);
  for (size_t c = 1; c < cells; ++c) {
    if (included[c]) {
      int64_t index = 0;
      for (int i = 1; i <= NFactors; ++i) index += live.liveIndex[i][static_cast<size_t>(x[i])] * live.stride[i];
      live.included[static_cast<size_t>(index)] = true;
      ++live.includedCount;
    }
    for (int i = 1; i <= NFactors && ++x[i] > NLevels[i]; ++i) x[i] = 1;
  }
  return live;
}

// A matrix of entries 1 and -1, row by row, each row's columns in increasing order. Both
// designs below are of this kind.
struct SignMatrix {
  int32_t columns = 0;
  std::vector<size_t> start{0};  // row r holds entries start[r] .. start[r + 1] - 1
  std::vector<int32_t> column;
  std::vector<int8_t> sign;

  size_t Rows() const { return start.size() - 1; }
  void Add(int32_t c, int8_t s) {
    column.push_back(c);
    sign.push_back(s);
  }
  void EndRow() { start.push_back(column.size()); }
};

// The rank, by peeling first. A row with one entry left settles its column (rank + 1): taking
// multiples of that row off the others clears the column from them and changes nothing else. A
// column left in one row settles that row (rank + 1): column operations with that entry clear the
// row's other entries and touch no other row. Neither step does arithmetic, each leaves the rank
// of the rest as it was, and each may create the next; designs of tables with many empty cells
// mostly fall apart this way. What survives is eliminated, shortest rows first.
int64_t PeeledRank(const SignMatrix& m) {
  const size_t rows = m.Rows();
  const auto columns = static_cast<size_t>(m.columns);
  std::vector<size_t> colStart(columns + 1, 0);
  for (const int32_t c : m.column) ++colStart[static_cast<size_t>(c) + 1];
  for (size_t c = 0; c < columns; ++c) colStart[c + 1] += colStart[c];
  std::vector<int32_t> colRows(m.column.size());
  {
    std::vector<size_t> next(colStart.begin(), colStart.end() - 1);
    for (size_t r = 0; r < rows; ++r) {
      for (size_t e = m.start[r]; e < m.start[r + 1]; ++e) colRows[next[static_cast<size_t>(m.column[e])]++] = static_cast<int32_t>(r);
    }
  }
  std::vector<int32_t> rowLeft(rows), colLeft(columns);
  std::vector<bool> rowGone(rows, false), colGone(columns, false);
  std::vector<size_t> rowQueue, colQueue;
  for (size_t r = 0; r < rows; ++r) {
    rowLeft[r] = static_cast<int32_t>(m.start[r + 1] - m.start[r]);
    if (rowLeft[r] == 0) rowGone[r] = true;
    if (rowLeft[r] == 1) rowQueue.push_back(r);
  }
  for (size_t c = 0; c < columns; ++c) {
    colLeft[c] = static_cast<int32_t>(colStart[c + 1] - colStart[c]);
    if (colLeft[c] == 0) colGone[c] = true;
    if (colLeft[c] == 1) colQueue.push_back(c);
  }
  // Removing a row takes it out of its columns' counts; a column left with no row goes too.
  const auto removeRow = [&](size_t r) {
    rowGone[r] = true;
    for (size_t e = m.start[r]; e < m.start[r + 1]; ++e) {
      const auto c = static_cast<size_t>(m.column[e]);
      if (colGone[c]) continue;
      if (--colLeft[c] == 0) colGone[c] = true;
      if (colLeft[c] == 1) colQueue.push_back(c);
    }
  };
  const auto removeColumn = [&](size_t c) {
    colGone[c] = true;
    for (size_t e = colStart[c]; e < colStart[c + 1]; ++e) {
      const auto r = static_cast<size_t>(colRows[e]);
      if (rowGone[r]) continue;
      if (--rowLeft[r] == 0) rowGone[r] = true;  // nothing left: the row depended on the pivots
      if (rowLeft[r] == 1) rowQueue.push_back(r);
    }
  };
  int64_t rank = 0;
  while (!rowQueue.empty() || !colQueue.empty()) {
    if (!rowQueue.empty()) {
      const size_t r = rowQueue.back();
      rowQueue.pop_back();
      if (rowGone[r] || rowLeft[r] != 1) continue;
      size_t e = m.start[r];
      while (colGone[static_cast<size_t>(m.column[e])]) ++e;
      ++rank;
      rowGone[r] = true;
      removeColumn(static_cast<size_t>(m.column[e]));
      continue;
    }
    const size_t c = colQueue.back();
    colQueue.pop_back();
    if (colGone[c] || colLeft[c] != 1) continue;
    size_t e = colStart[c];
    while (rowGone[static_cast<size_t>(colRows[e])]) ++e;
    ++rank;
    colGone[c] = true;
    removeRow(static_cast<size_t>(colRows[e]));
  }

  // The core: the rows and columns left, columns numbered afresh.
  std::vector<int32_t> coreColumn(columns, -1);
  int32_t coreColumns = 0;
  for (size_t c = 0; c < columns; ++c) {
    if (!colGone[c]) coreColumn[c] = coreColumns++;
  }
  std::vector<std::pair<int32_t, size_t>> coreRows;  // (entries left, row)
  for (size_t r = 0; r < rows; ++r) {
    if (!rowGone[r]) coreRows.emplace_back(rowLeft[r], r);
  }
  if (coreRows.empty()) return rank;
  std::stable_sort(coreRows.begin(), coreRows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const SparseRowSource core = [&](const std::function<void(const SparseRow&)>& emit) {
    SparseRow row;
    for (const auto& entry : coreRows) {
      row.clear();
      for (size_t e = m.start[entry.second]; e < m.start[entry.second + 1]; ++e) {
        const int32_t c = coreColumn[static_cast<size_t>(m.column[e])];
        if (c >= 0) row.emplace_back(c, m.sign[e]);
      }
      emit(row);
    }
  };
  return rank + SparseRank(core, coreColumns);
}

// The design on the included cells, transposed (the rank is the same): one row per margin cell of
// each generator, listing the included cells in it (numbered 0, 1, ... in cell order).
int64_t IncludedSideRank(const LiveTable& live, const std::vector<FactorSet>& generators) {
  const size_t k = generators.size();
  std::vector<std::array<int64_t, MaxFactors + 1>> marginStride(k);
  std::vector<int64_t> marginSize(k, 1);
  for (size_t g = 0; g < k; ++g) {
    for (int i = 1; i <= live.n; ++i) {
      marginStride[g][i] = 0;
      if ((generators[g] >> (i - 1) & 1) != 0) {
        marginStride[g][i] = marginSize[g];
        marginSize[g] *= live.levels[i];
      }
    }
  }
  std::vector<std::vector<int32_t>> marginOf(k);
  integer7 y{};
  for (int64_t c = 0; c < live.cells; ++c) {
    if (live.included[static_cast<size_t>(c)]) {
      for (size_t g = 0; g < k; ++g) {
        int64_t margin = 0;
        for (int i = 1; i <= live.n; ++i) margin += y[i] * marginStride[g][i];
        marginOf[g].push_back(static_cast<int32_t>(margin));
      }
    }
    for (int i = 1; i <= live.n && ++y[i] >= live.levels[i]; ++i) y[i] = 0;
  }
  SignMatrix design;
  design.columns = static_cast<int32_t>(live.includedCount);
  for (size_t g = 0; g < k; ++g) {
    // The cells of each margin cell, by a counting sort of the cells on their margin cell.
    std::vector<int32_t> first(static_cast<size_t>(marginSize[g]) + 1, 0);
    for (const int32_t margin : marginOf[g]) ++first[static_cast<size_t>(margin) + 1];
    for (size_t j = 1; j < first.size(); ++j) first[j] += first[j - 1];
    std::vector<int32_t> members(marginOf[g].size());
    std::vector<int32_t> next(first.begin(), first.end() - 1);
    for (size_t cell = 0; cell < marginOf[g].size(); ++cell) {
      members[static_cast<size_t>(next[static_cast<size_t>(marginOf[g][cell])]++)] = static_cast<int32_t>(cell);
    }
    marginOf[g] = {};
    for (size_t margin = 0; margin + 1 < first.size(); ++margin) {
      if (first[margin] == first[margin + 1]) continue;
      for (int32_t j = first[margin]; j < first[margin + 1]; ++j) design.Add(members[static_cast<size_t>(j)], 1);
      design.EndRow();
    }
  }
  return PeeledRank(design);
}

// The number of parameters lost to the excluded cells: the dimension of the model's functions
// that vanish on every included cell, that is of the functions on the excluded cells that the
// mixed differences of MinimalSetsOutside all annihilate.
int64_t LostParameters(const LiveTable& live, const std::vector<FactorSet>& generators) {
  std::vector<int64_t> excluded;
  for (int64_t c = 0; c < live.cells; ++c) {
    if (!live.included[static_cast<size_t>(c)]) excluded.push_back(c);
  }
  const std::vector<FactorSet> minimal = MinimalSetsOutside(generators, live.levels, live.n);
  if (minimal.empty()) return static_cast<int64_t>(excluded.size());

  // A difference row is named by its set and its lowest corner; collect those touching an
  // excluded cell (a cell is the corner at y_i - 1 or y_i along each factor of the set).
  std::vector<int64_t> keys;
  for (const int64_t c : excluded) {
    integer7 y{};
    int64_t rest = c;
    for (int i = 1; i <= live.n; ++i) {
      y[i] = static_cast<int32_t>(rest % live.levels[i]);
      rest /= live.levels[i];
    }
    for (const FactorSet b : minimal) {
      const int size = std::popcount(b);
      for (uint32_t choice = 0; choice < (1u << size); ++choice) {
        int64_t base = c;
        bool valid = true;
        int bit = 0;
        for (int i = 1; i <= live.n && valid; ++i) {
          if ((b >> (i - 1) & 1) == 0) continue;
          const bool lower = (choice >> bit++ & 1) != 0;  // the cell is the upper corner along i
          const int32_t u = lower ? y[i] - 1 : y[i];
          if (u < 0 || u > live.levels[i] - 2) valid = false;
          if (lower) base -= live.stride[i];
        }
        if (valid) keys.push_back(base * 128 + static_cast<int64_t>(b));
      }
    }
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

  // Each row: the excluded corners of its box, with the signs of the mixed difference.
  SignMatrix differences;
  differences.columns = static_cast<int32_t>(excluded.size());
  for (const int64_t key : keys) {
    const int64_t base = key / 128;
    const auto b = static_cast<FactorSet>(key % 128);
    std::array<int64_t, MaxFactors> strides{};
    size_t size = 0;
    for (int i = 1; i <= live.n; ++i) {
      if ((b >> (i - 1) & 1) != 0) strides[size++] = live.stride[i];
    }
    // Corners in counting order lie in increasing cell order, as every stride exceeds the sum of
    // the smaller ones (each factor of the set has two levels or more).
    for (uint32_t corner = 0; corner < (1u << size); ++corner) {
      int64_t cell = base;
      for (size_t j = 0; j < size; ++j) {
        if ((corner >> j & 1) != 0) cell += strides[j];
      }
      const auto at = std::lower_bound(excluded.begin(), excluded.end(), cell);
      if (at == excluded.end() || *at != cell) continue;
      const int lowerSteps = static_cast<int>(size) - std::popcount(corner);
      differences.Add(static_cast<int32_t>(at - excluded.begin()), lowerSteps % 2 == 0 ? 1 : -1);
    }
    differences.EndRow();
  }
  return static_cast<int64_t>(excluded.size()) - PeeledRank(differences);
}

}  // namespace

std::vector<FactorSet> MaximalSets(const std::vector<FactorSet>& generators, int NFactors) {
  std::vector<FactorSet> sets;
  for (FactorSet g : generators) {
    g &= AllFactors(NFactors);
    if (g != 0) sets.push_back(g);
  }
  std::sort(sets.begin(), sets.end());
  sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
  std::vector<FactorSet> maximal;
  for (const FactorSet g : sets) {
    const bool inside = std::any_of(sets.begin(), sets.end(), [g](FactorSet h) { return h != g && IsSubset(g, h); });
    if (!inside) maximal.push_back(g);
  }
  return maximal;
}

std::vector<FactorSet> MinimalSetsOutside(const std::vector<FactorSet>& generators, const integer7& NLevels, int NFactors) {
  std::vector<FactorSet> minimal;
  for (FactorSet b = 1; b <= AllFactors(NFactors); ++b) {
    if (InModel(b, generators)) continue;
    bool subsetsIn = true;
    for (int i = 0; i < NFactors && subsetsIn; ++i) {
      const FactorSet rest = b & ~(FactorSet{1} << i);
      if ((b >> i & 1) != 0 && rest != 0 && !InModel(rest, generators)) subsetsIn = false;
    }
    if (!subsetsIn) continue;
    // A factor with one level has no differences: the set puts no condition on anything.
    bool differences = true;
    for (int i = 1; i <= NFactors; ++i) {
      if ((b >> (i - 1) & 1) != 0 && NLevels[i] < 2) differences = false;
    }
    if (differences) minimal.push_back(b);
  }
  return minimal;
}

int64_t SparseRank(const SparseRowSource& rows, int32_t columns, RankArithmetic arithmetic) {
  if (arithmetic == RankArithmetic::Integer) {
    try {
      IntegerEchelon echelon(columns);
      rows([&](const SparseRow& row) {
        if (echelon.Rank() < columns) echelon.Insert(row);
      });
      return echelon.Rank();
    } catch (const IntegerOverflow&) {
      // Entries outgrew 64 bits: the modular count below is exact all the same.
    }
  }
  return ModularRank(rows, columns);
}

int64_t CountedParameters(const integer7& NLevels, int NFactors, const std::vector<FactorSet>& generators) {
  const std::vector<FactorSet> model = MaximalSets(generators, NFactors);
  int64_t parameters = 1;
  for (FactorSet term = 1; term <= AllFactors(NFactors); ++term) {
    if (!InModel(term, model)) continue;
    int64_t product = 1;
    for (int i = 1; i <= NFactors; ++i) {
      if ((term >> (i - 1) & 1) != 0) product *= NLevels[i] - 1;
    }
    parameters += product;
  }
  return parameters;
}

int64_t HierarchicalDesignRank(const integer7& NLevels, int NFactors, const std::vector<FactorSet>& generators,
                               const dynBoolean& included) {
  const auto includedCount = static_cast<int64_t>(std::count(included.begin() + 1, included.end(), true));
  if (includedCount == 0) return 0;
  const std::vector<FactorSet> model = MaximalSets(generators, NFactors);
  if (model.empty()) return 1;
  if (model.front() == AllFactors(NFactors)) return includedCount;
  if (includedCount + 1 == static_cast<int64_t>(included.size())) return CountedParameters(NLevels, NFactors, model);

  const LiveTable live = MakeLiveTable(NLevels, NFactors, included);
  const int64_t liveParameters = CountedParameters(live.levels, NFactors, model);
  const int64_t excluded = live.cells - live.includedCount;
  if (excluded == 0) return liveParameters;

  // Work the side with fewer entries: an included cell is in one margin cell of each generator,
  // an excluded cell in at most 2^|b| difference rows of each set b.
  int64_t differencesPerCell = 0;
  for (const FactorSet b : MinimalSetsOutside(model, live.levels, live.n)) differencesPerCell += int64_t{1} << std::popcount(b);
  if (excluded * differencesPerCell <= live.includedCount * static_cast<int64_t>(model.size())) {
    return liveParameters - LostParameters(live, model);
  }
  return IncludedSideRank(live, model);
}

int64_t ExactDegreesOfFreedom(const integer7& NLevels, int NFactors, const std::vector<FactorSet>& generators,
                              const dynBoolean& included) {
  const auto includedCount = static_cast<int64_t>(std::count(included.begin() + 1, included.end(), true));
  return includedCount - HierarchicalDesignRank(NLevels, NFactors, generators, included);
}

}  // namespace qora
