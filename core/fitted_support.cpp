#include "core/fitted_support.h"

#include <gmpxx.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qora {

// DESIGN
//
// Let t be the observed margins of the model and C the cells that can hold cases (no
// structural zero, no zero margin). A cell i of C with count 0 is fitted 0 exactly when some
// function w of the cells that the model can express (its log-linear span) is 0 on every cell
// with a positive count, at least 0 on the other cells of C and above 0 at i: w is then a
// direction along which the likelihood keeps growing while the fitted count at i goes to 0, and
// by the theorem of the alternative there is no such w exactly when some non-negative table
// with margins t is positive at i. Cells outside C are fitted 0 anyway, so w is free there.
//
// So the question is about the functions w on the unknown cells (zero counts and cells outside
// C) whose extension by 0 to the positive cells lies in the model's span. That span is the set
// of functions all of whose mixed differences along the minimal sets outside the model vanish,
// one linear condition per box of adjacent levels that touches an unknown cell. Then:
// 0. A box whose unknown corners are all zero cells of C of one sign forces them to 0: they
//    are fitted above 0, and from then on count as positive cells (some table with the same
//    margins is positive there). On most tables this settles every zero cell at once.
// 1. Peeling, with no arithmetic: a condition left with one unknown sets it to 0 (its cell can
//    then not be fitted 0); an unknown outside C in one condition satisfies that condition
//    whatever the others are, so both go; an unknown of C left in no condition can be anything,
//    so its cell is fitted 0.
// 2. What is left is eliminated exactly (integers of any size), the unknowns outside C first,
//    which leaves the conditions on the zero cells of C alone: E u = 0.
// 3. The cells fitted 0 are those some u >= 0 with E u = 0 holds above 0. An exact simplex (in
//    rationals, with Bland's rule, so it ends) finds such a u, its cells are taken, and it is
//    asked again for one above 0 outside the cells found, until there is none.
// Decomposable models on tables without structural zeros skip all of it: their fit is a
// product of margins, 0 only in zero margins.

namespace {

enum class Kind : uint8_t { Positive, Zero, Outside };  // Outside: a structural zero or in a zero margin

struct Geometry {
  int n = 0;
  integer7 levels{};
  std::array<int64_t, MaxFactors + 1> stride{};
  int64_t cells = 1;
};

Geometry MakeGeometry(const integer7& NLevels, int NFactors) {
  Geometry g;
  g.n = NFactors;
  for (int i = 1; i <= NFactors; ++i) {
    g.levels[i] = NLevels[i];
    g.stride[i] = g.cells;
    g.cells *= NLevels[i];
  }
  return g;
}

void NextCoordinates(const Geometry& g, integer7& y) {
  for (int i = 1; i <= g.n && ++y[i] >= g.levels[i]; ++i) y[i] = 0;
}

// Cells (0-based) in a margin cell of a generator whose observed total is 0 become Outside.
void MarkZeroMargins(const Geometry& g, const std::vector<FactorSet>& generators, const dynInteger& counts,
                     std::vector<Kind>& kind) {
  for (const FactorSet set : generators) {
    std::array<int64_t, MaxFactors + 1> stride{};
    int64_t size = 1;
    for (int i = 1; i <= g.n; ++i) {
      if ((set >> (i - 1) & 1) != 0) {
        stride[i] = size;
        size *= g.levels[i];
      }
    }
    std::vector<int64_t> total(static_cast<size_t>(size), 0);
    std::vector<int64_t> marginOf(static_cast<size_t>(g.cells));
    integer7 y{};
    for (int64_t c = 0; c < g.cells; ++c) {
      int64_t m = 0;
      for (int i = 1; i <= g.n; ++i) m += y[i] * stride[i];
      marginOf[static_cast<size_t>(c)] = m;
      total[static_cast<size_t>(m)] += std::max(counts[static_cast<size_t>(c) + 1], 0);
      NextCoordinates(g, y);
    }
    for (int64_t c = 0; c < g.cells; ++c) {
      if (total[static_cast<size_t>(marginOf[static_cast<size_t>(c)])] <= 0) kind[static_cast<size_t>(c)] = Kind::Outside;
    }
  }
}

void CoordinatesOf(const Geometry& g, int64_t c, integer7& y) {
  for (int i = 1; i <= g.n; ++i) {
    y[i] = static_cast<int32_t>(c % g.levels[i]);
    c /= g.levels[i];
  }
}

// The lowest corners of the boxes of adjacent levels along set b that hold cell c.
template <class Visit>
void BoxesHolding(const Geometry& g, FactorSet b, int64_t c, const Visit& visit) {
  integer7 y{};
  CoordinatesOf(g, c, y);
  const int size = std::popcount(b);
  for (uint32_t choice = 0; choice < (1u << size); ++choice) {
    int64_t base = c;
    bool valid = true;
    int bit = 0;
    for (int i = 1; i <= g.n && valid; ++i) {
      if ((b >> (i - 1) & 1) == 0) continue;
      const bool upper = (choice >> bit++ & 1) != 0;  // the cell is the box's upper corner along i
      const int32_t low = upper ? y[i] - 1 : y[i];
      if (low < 0 || low > g.levels[i] - 2) valid = false;
      if (upper) base -= g.stride[i];
    }
    if (valid) visit(base);
  }
}

// The corners of the box along b with lowest corner `base`, each with the sign of the mixed
// difference, in increasing cell order.
template <class Visit>
void Corners(const Geometry& g, FactorSet b, int64_t base, const Visit& visit) {
  std::array<int64_t, MaxFactors> strides{};
  size_t size = 0;
  for (int i = 1; i <= g.n; ++i) {
    if ((b >> (i - 1) & 1) != 0) strides[size++] = g.stride[i];
  }
  for (uint32_t corner = 0; corner < (1u << size); ++corner) {
    int64_t cell = base;
    for (size_t j = 0; j < size; ++j) {
      if ((corner >> j & 1) != 0) cell += strides[j];
    }
    const int lowerSteps = static_cast<int>(size) - std::popcount(corner);
    visit(cell, static_cast<int8_t>(lowerSteps % 2 == 0 ? 1 : -1));
  }
}

// Most zero cells are settled by one box: when every unknown corner of a box is a zero cell of
// C and all have one sign, the box's condition (or, seen from the other side, the table plus a
// little of the box's pattern) shows that each of them is fitted above 0. A cell so settled can
// then count as positive, since some table with the same margins is positive there. Repeated
// while it settles cells; the zero cells left are returned.
std::vector<int64_t> SettleByBoxes(const Geometry& g, const std::vector<FactorSet>& minimal, std::vector<Kind>& kind) {
  std::vector<int64_t> zeros;
  for (int64_t c = 0; c < g.cells; ++c) {
    if (kind[static_cast<size_t>(c)] == Kind::Zero) zeros.push_back(c);
  }
  std::vector<int64_t> corners;
  for (bool settled = true; settled && !zeros.empty();) {
    settled = false;
    for (const int64_t c : zeros) {
      if (kind[static_cast<size_t>(c)] != Kind::Zero) continue;
      bool done = false;
      for (const FactorSet b : minimal) {
        BoxesHolding(g, b, c, [&](int64_t base) {
          if (done) return;
          bool usable = true;
          int8_t sign = 0;
          corners.clear();
          Corners(g, b, base, [&](int64_t cell, int8_t cornerSign) {
            if (!usable) return;
            const Kind k = kind[static_cast<size_t>(cell)];
            if (k == Kind::Outside || (k == Kind::Zero && sign != 0 && cornerSign != sign)) usable = false;
            if (k == Kind::Zero) {
              sign = cornerSign;
              corners.push_back(cell);
            }
          });
          if (!usable) return;
          for (const int64_t cell : corners) kind[static_cast<size_t>(cell)] = Kind::Positive;
          done = true;
        });
        if (done) break;
      }
      settled = settled || done;
    }
    std::erase_if(zeros, [&kind](int64_t c) { return kind[static_cast<size_t>(c)] != Kind::Zero; });
  }
  return zeros;
}

// The conditions on the unknown cells: one row per box of adjacent levels along a minimal set
// outside the model that has an unknown corner, with the mixed difference's signs. Only boxes
// linked to a zero cell left (through unknown corners) can matter; the others hold unknowns
// outside C alone, which 0 satisfies whatever the zero cells do.
struct Conditions {
  std::vector<int64_t> unknowns;  // cell of each column, increasing
  std::vector<size_t> start{0};   // row r holds entries start[r] .. start[r + 1] - 1
  std::vector<int32_t> column;
  std::vector<int8_t> sign;
  size_t Rows() const { return start.size() - 1; }
};

Conditions MakeConditions(const Geometry& g, const std::vector<FactorSet>& minimal, const std::vector<Kind>& kind,
                          const std::vector<int64_t>& zerosLeft) {
  std::vector<bool> reached(static_cast<size_t>(g.cells), false);
  std::vector<int64_t> queue(zerosLeft);
  for (const int64_t c : zerosLeft) reached[static_cast<size_t>(c)] = true;
  std::vector<std::pair<int64_t, FactorSet>> boxes;
  for (size_t next = 0; next < queue.size(); ++next) {
    const int64_t c = queue[next];
    for (const FactorSet b : minimal) {
      BoxesHolding(g, b, c, [&](int64_t base) {
        boxes.emplace_back(base, b);
        Corners(g, b, base, [&](int64_t cell, int8_t) {
          if (kind[static_cast<size_t>(cell)] == Kind::Positive || reached[static_cast<size_t>(cell)]) return;
          reached[static_cast<size_t>(cell)] = true;
          queue.push_back(cell);
        });
      });
    }
  }
  Conditions rows;
  rows.unknowns = queue;
  std::sort(rows.unknowns.begin(), rows.unknowns.end());
  std::sort(boxes.begin(), boxes.end());
  boxes.erase(std::unique(boxes.begin(), boxes.end()), boxes.end());
  for (const auto& [base, b] : boxes) {
    Corners(g, b, base, [&](int64_t cell, int8_t cornerSign) {
      if (kind[static_cast<size_t>(cell)] == Kind::Positive) return;
      const auto at = std::lower_bound(rows.unknowns.begin(), rows.unknowns.end(), cell);
      rows.column.push_back(static_cast<int32_t>(at - rows.unknowns.begin()));
      rows.sign.push_back(cornerSign);
    });
    rows.start.push_back(rows.column.size());
  }
  return rows;
}

// What peeling leaves: the rows and columns of the core, and the columns already decided.
struct Peeled {
  std::vector<bool> rowLeft, columnLeft;
  std::vector<bool> fittedZero;  // a zero cell of C found fitted 0 (a column left in no row)
};

Peeled Peel(const Conditions& rows, const std::vector<Kind>& kindOfColumn) {
  const size_t nRows = rows.Rows();
  const size_t nColumns = rows.unknowns.size();
  std::vector<size_t> columnStart(nColumns + 1, 0);
  for (const int32_t c : rows.column) ++columnStart[static_cast<size_t>(c) + 1];
  for (size_t c = 0; c < nColumns; ++c) columnStart[c + 1] += columnStart[c];
  std::vector<size_t> columnRows(rows.column.size());
  {
    std::vector<size_t> next(columnStart.begin(), columnStart.end() - 1);
    for (size_t r = 0; r < nRows; ++r) {
      for (size_t e = rows.start[r]; e < rows.start[r + 1]; ++e) columnRows[next[static_cast<size_t>(rows.column[e])]++] = r;
    }
  }
  Peeled result;
  result.rowLeft.assign(nRows, true);
  result.columnLeft.assign(nColumns, true);
  result.fittedZero.assign(nColumns, false);
  std::vector<int32_t> rowCount(nRows), columnCount(nColumns);
  std::vector<size_t> rowQueue, columnQueue;
  const auto columnDecidable = [&](size_t c) {
    return kindOfColumn[c] == Kind::Outside ? columnCount[c] <= 1 : columnCount[c] == 0;
  };
  for (size_t r = 0; r < nRows; ++r) {
    rowCount[r] = static_cast<int32_t>(rows.start[r + 1] - rows.start[r]);
    if (rowCount[r] == 1) rowQueue.push_back(r);
  }
  for (size_t c = 0; c < nColumns; ++c) {
    columnCount[c] = static_cast<int32_t>(columnStart[c + 1] - columnStart[c]);
    if (columnDecidable(c)) columnQueue.push_back(c);
  }
  const auto dropRow = [&](size_t r) {
    result.rowLeft[r] = false;
    for (size_t e = rows.start[r]; e < rows.start[r + 1]; ++e) {
      const auto c = static_cast<size_t>(rows.column[e]);
      if (!result.columnLeft[c]) continue;
      --columnCount[c];
      if (columnDecidable(c)) columnQueue.push_back(c);
    }
  };
  // A column set to 0 leaves its rows with one unknown less.
  const auto dropColumn = [&](size_t c) {
    result.columnLeft[c] = false;
    for (size_t e = columnStart[c]; e < columnStart[c + 1]; ++e) {
      const size_t r = columnRows[e];
      if (!result.rowLeft[r]) continue;
      if (--rowCount[r] == 0) result.rowLeft[r] = false;
      if (rowCount[r] == 1) rowQueue.push_back(r);
    }
  };
  while (!rowQueue.empty() || !columnQueue.empty()) {
    if (!rowQueue.empty()) {
      const size_t r = rowQueue.back();
      rowQueue.pop_back();
      if (!result.rowLeft[r] || rowCount[r] != 1) continue;
      size_t e = rows.start[r];
      while (!result.columnLeft[static_cast<size_t>(rows.column[e])]) ++e;
      result.rowLeft[r] = false;
      dropColumn(static_cast<size_t>(rows.column[e]));  // set to 0 by the row
      continue;
    }
    const size_t c = columnQueue.back();
    columnQueue.pop_back();
    if (!result.columnLeft[c] || !columnDecidable(c)) continue;
    result.columnLeft[c] = false;
    if (kindOfColumn[c] == Kind::Zero) {
      result.fittedZero[c] = true;  // in no condition: any value
      continue;
    }
    for (size_t e = columnStart[c]; e < columnStart[c + 1]; ++e) {
      if (result.rowLeft[columnRows[e]]) dropRow(columnRows[e]);  // the free unknown meets it
    }
  }
  return result;
}

using BigRow = std::vector<std::pair<int32_t, mpz_class>>;

// Row echelon form over the integers of any size: a row is reduced by the pivot row of its
// leading column (row := a row - b pivot, then divided by the gcd of its entries) until it is
// zero or leads in a column without a pivot.
class BigEchelon {
 public:
  explicit BigEchelon(size_t columns) : pivotOf_(columns, -1) {}

  void Insert(BigRow row) {
    while (!row.empty()) {
      const int32_t lead = row.front().first;
      const int32_t p = pivotOf_[static_cast<size_t>(lead)];
      if (p < 0) {
        pivotOf_[static_cast<size_t>(lead)] = static_cast<int32_t>(pivots_.size());
        pivots_.push_back(std::move(row));
        return;
      }
      const BigRow& pivot = pivots_[static_cast<size_t>(p)];
      mpz_class g;
      mpz_gcd(g.get_mpz_t(), pivot.front().second.get_mpz_t(), row.front().second.get_mpz_t());
      const mpz_class a = pivot.front().second / g;
      const mpz_class b = row.front().second / g;
      Combine(row, a, pivot, b);
      RemoveContent(row);
    }
  }

  const std::vector<BigRow>& Pivots() const { return pivots_; }

 private:
  // row := a row - b pivot
  void Combine(BigRow& row, const mpz_class& a, const BigRow& pivot, const mpz_class& b) {
    BigRow sum;
    size_t i = 0, j = 0;
    while (i < row.size() || j < pivot.size()) {
      if (j == pivot.size() || (i < row.size() && row[i].first < pivot[j].first)) {
        sum.emplace_back(row[i].first, a * row[i].second);
        ++i;
      } else if (i == row.size() || pivot[j].first < row[i].first) {
        sum.emplace_back(pivot[j].first, -(b * pivot[j].second));
        ++j;
      } else {
        mpz_class value = a * row[i].second - b * pivot[j].second;
        if (value != 0) sum.emplace_back(row[i].first, std::move(value));
        ++i;
        ++j;
      }
    }
    row.swap(sum);
  }

  static void RemoveContent(BigRow& row) {
    mpz_class g = 0;
    for (const auto& entry : row) {
      mpz_gcd(g.get_mpz_t(), g.get_mpz_t(), entry.second.get_mpz_t());
      if (g == 1) return;
    }
    if (g > 1) {
      for (auto& entry : row) entry.second /= g;
    }
  }

  std::vector<int32_t> pivotOf_;
  std::vector<BigRow> pivots_;
};

using Dense = std::vector<std::vector<mpq_class>>;

// The columns some u >= 0 with E u = 0 holds above 0, for E in reduced row echelon form (row r
// has a 1 in column pivot[r] and 0 in the other rows' pivot columns).
std::vector<bool> NonNegativeSupport(const Dense& E, const std::vector<size_t>& pivot, size_t columns) {
  const size_t k = E.size();
  std::vector<bool> found(columns, false);
  for (;;) {
    // Tableau: the k rows of E u = 0 (basis: their pivots, at 0) and the row
    // sum of u outside `found` + s = 1 (basis: s), in the columns u_0 .. u_{columns-1}, s, and
    // the right-hand side last. The objective, the sum of u outside `found`, is made the most of.
    const size_t slack = columns, rhs = columns + 1;
    Dense T(k + 1, std::vector<mpq_class>(columns + 2));
    std::vector<size_t> basis(k + 1);
    for (size_t r = 0; r < k; ++r) {
      for (size_t j = 0; j < columns; ++j) T[r][j] = E[r][j];
      basis[r] = pivot[r];
    }
    // The sum in terms of the non-basic columns: each pivot outside `found` is minus its row.
    for (size_t j = 0; j < columns; ++j) T[k][j] = found[j] ? 0 : 1;
    for (size_t r = 0; r < k; ++r) {
      if (found[pivot[r]]) continue;
      for (size_t j = 0; j < columns; ++j) T[k][j] -= E[r][j];
    }
    T[k][slack] = 1;
    T[k][rhs] = 1;
    basis[k] = slack;
    std::vector<mpq_class> reduced(T[k].begin(), T[k].begin() + static_cast<std::ptrdiff_t>(columns));
    reduced.emplace_back(0);  // the slack
    mpq_class objective = 0;
    for (;;) {
      size_t entering = reduced.size();
      for (size_t j = 0; j < reduced.size() && entering == reduced.size(); ++j) {
        if (sgn(reduced[j]) > 0) entering = j;
      }
      if (entering == reduced.size()) break;
      size_t leaving = T.size();
      mpq_class best;
      for (size_t i = 0; i < T.size(); ++i) {
        if (sgn(T[i][entering]) <= 0) continue;
        const mpq_class ratio = T[i][rhs] / T[i][entering];
        if (leaving == T.size() || ratio < best || (ratio == best && basis[i] < basis[leaving])) {
          leaving = i;
          best = ratio;
        }
      }
      if (leaving == T.size()) break;  // cannot happen: the sum row bounds the objective
      const mpq_class pivotValue = T[leaving][entering];
      for (auto& value : T[leaving]) value /= pivotValue;
      for (size_t i = 0; i < T.size(); ++i) {
        if (i == leaving || sgn(T[i][entering]) == 0) continue;
        const mpq_class factor = T[i][entering];
        for (size_t j = 0; j < T[i].size(); ++j) {
          if (sgn(T[leaving][j]) != 0) T[i][j] -= factor * T[leaving][j];
        }
      }
      const mpq_class factor = reduced[entering];
      for (size_t j = 0; j < reduced.size(); ++j) {
        if (sgn(T[leaving][j]) != 0) reduced[j] -= factor * T[leaving][j];
      }
      objective += factor * T[leaving][rhs];
      basis[leaving] = entering;
    }
    if (sgn(objective) <= 0) return found;
    for (size_t i = 0; i < T.size(); ++i) {
      if (basis[i] < columns && sgn(T[i][rhs]) > 0) found[basis[i]] = true;
    }
  }
}

// The zero cells of the core some admissible w holds above 0: the unknowns outside C are
// eliminated first, and the conditions left on the zero cells decide.
std::vector<bool> CoreFittedZero(const Conditions& rows, const Peeled& peeled, const std::vector<Kind>& kindOfColumn) {
  const size_t nColumns = rows.unknowns.size();
  std::vector<int32_t> coreIndex(nColumns, -1);
  std::vector<size_t> zeroColumns;  // core zero column j -> column
  int32_t outside = 0;
  for (size_t c = 0; c < nColumns; ++c) {
    if (peeled.columnLeft[c] && kindOfColumn[c] == Kind::Outside) coreIndex[c] = outside++;
  }
  for (size_t c = 0; c < nColumns; ++c) {
    if (peeled.columnLeft[c] && kindOfColumn[c] == Kind::Zero) {
      coreIndex[c] = outside + static_cast<int32_t>(zeroColumns.size());
      zeroColumns.push_back(c);
    }
  }
  std::vector<bool> fittedZero(nColumns, false);
  if (zeroColumns.empty()) return fittedZero;

  std::vector<BigRow> core;
  for (size_t r = 0; r < rows.Rows(); ++r) {
    if (!peeled.rowLeft[r]) continue;
    BigRow row;
    for (size_t e = rows.start[r]; e < rows.start[r + 1]; ++e) {
      const int32_t j = coreIndex[static_cast<size_t>(rows.column[e])];
      if (j >= 0) row.emplace_back(j, rows.sign[e]);
    }
    std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    core.push_back(std::move(row));
  }
  std::stable_sort(core.begin(), core.end(), [](const BigRow& a, const BigRow& b) { return a.size() < b.size(); });
  BigEchelon echelon(static_cast<size_t>(outside) + zeroColumns.size());
  for (auto& row : core) echelon.Insert(std::move(row));

  // The rows that lead in a zero column hold only zero columns: E u = 0, brought to reduced form.
  const size_t z = zeroColumns.size();
  std::vector<const BigRow*> onZeros;
  for (const BigRow& row : echelon.Pivots()) {
    if (row.front().first >= outside) onZeros.push_back(&row);
  }
  std::sort(onZeros.begin(), onZeros.end(), [](const BigRow* a, const BigRow* b) { return a->front().first < b->front().first; });
  Dense E(onZeros.size(), std::vector<mpq_class>(z));
  std::vector<size_t> pivot(onZeros.size());
  for (size_t r = 0; r < onZeros.size(); ++r) {
    for (const auto& [j, value] : *onZeros[r]) E[r][static_cast<size_t>(j - outside)] = value;
    pivot[r] = static_cast<size_t>(onZeros[r]->front().first - outside);
  }
  for (size_t r = E.size(); r-- > 0;) {
    const mpq_class lead = E[r][pivot[r]];
    for (auto& value : E[r]) value /= lead;
    for (size_t above = 0; above < r; ++above) {
      const mpq_class factor = E[above][pivot[r]];
      if (sgn(factor) == 0) continue;
      for (size_t j = pivot[r]; j < z; ++j) E[above][j] -= factor * E[r][j];
    }
  }
  const std::vector<bool> support = NonNegativeSupport(E, pivot, z);
  for (size_t j = 0; j < z; ++j) fittedZero[zeroColumns[j]] = support[j];
  return fittedZero;
}

}  // namespace

bool IsDecomposable(const std::vector<FactorSet>& generators, int NFactors) {
  // Graham's reduction: a factor in one term only leaves it, a term inside another goes; the
  // terms are acyclic, which for a hierarchical model is decomposable, when nothing is left.
  std::vector<FactorSet> sets = MaximalSets(generators, NFactors);
  for (bool changed = true; changed && sets.size() > 1;) {
    changed = false;
    for (int f = 0; f < NFactors; ++f) {
      const FactorSet bit = FactorSet{1} << f;
      const auto holders = std::count_if(sets.begin(), sets.end(), [bit](FactorSet s) { return (s & bit) != 0; });
      if (holders != 1) continue;
      for (FactorSet& s : sets) s &= ~bit;
      changed = true;
    }
    const std::vector<FactorSet> reduced = MaximalSets(sets, NFactors);
    if (reduced.size() != sets.size()) changed = true;
    sets = reduced;
  }
  return sets.size() <= 1;
}

FittedSupport PositiveFittedCells(const integer7& NLevels, int NFactors, const std::vector<FactorSet>& generators,
                                  const dynInteger& counts) {
  const Geometry g = MakeGeometry(NLevels, NFactors);
  const std::vector<FactorSet> model = MaximalSets(generators, NFactors);
  std::vector<Kind> kind(static_cast<size_t>(g.cells));
  bool structural = false;
  for (int64_t c = 0; c < g.cells; ++c) {
    const int32_t count = counts[static_cast<size_t>(c) + 1];
    kind[static_cast<size_t>(c)] = count > 0 ? Kind::Positive : count == 0 ? Kind::Zero : Kind::Outside;
    structural = structural || count < 0;
  }
  if (model.empty()) {
    // The mean alone, whose one margin is the grand total: every cell or none.
    const bool anyCase = std::any_of(kind.begin(), kind.end(), [](Kind k) { return k == Kind::Positive; });
    if (!anyCase) std::replace(kind.begin(), kind.end(), Kind::Zero, Kind::Outside);
  } else {
    MarkZeroMargins(g, model, counts, kind);
  }

  FittedSupport support;
  support.Positive.assign(static_cast<size_t>(g.cells) + 1, false);
  const bool anyZero = std::any_of(kind.begin(), kind.end(), [](Kind k) { return k == Kind::Zero; });
  if (!model.empty() && anyZero && (structural || !IsDecomposable(model, NFactors))) {
    const std::vector<FactorSet> minimal = MinimalSetsOutside(model, NLevels, NFactors);
    const std::vector<int64_t> zerosLeft = SettleByBoxes(g, minimal, kind);
    const Conditions rows = zerosLeft.empty() ? Conditions{} : MakeConditions(g, minimal, kind, zerosLeft);
    std::vector<Kind> kindOfColumn;
    kindOfColumn.reserve(rows.unknowns.size());
    for (const int64_t c : rows.unknowns) kindOfColumn.push_back(kind[static_cast<size_t>(c)]);
    const Peeled peeled = Peel(rows, kindOfColumn);
    const std::vector<bool> core = CoreFittedZero(rows, peeled, kindOfColumn);
    for (size_t j = 0; j < rows.unknowns.size(); ++j) {
      if (peeled.fittedZero[j] || core[j]) {
        kind[static_cast<size_t>(rows.unknowns[j])] = Kind::Outside;
        support.Boundary = true;
      }
    }
  }
  for (int64_t c = 0; c < g.cells; ++c) support.Positive[static_cast<size_t>(c) + 1] = kind[static_cast<size_t>(c)] != Kind::Outside;
  return support;
}

}  // namespace qora
