#pragma once
// The sweeps a fit is made of, as the fitter's plan (ipf.cpp) uses them: the plain sweeps,
// which run on any processor (ipf_kernels.cpp), and the plans and entry points of the vector
// sweeps, whose bodies (ipf_vector_kernels.h) are built for a given vector width and chosen
// at run time (ipf_width.cpp). Internal to the fitter.
//
// Every table here is a margin over a set of model factors (a cover), its cells numbered with
// the cover's first factor fastest; a sweep walks one such table and, per cell, scales it by
// an entry of a table over a subset (the "factor"), sums it into an entry of a table over
// another subset, or measures and adjusts lines of it against observed totals.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/contable.h"
#include "models/ipf.h"

namespace qora::ipf {

constexpr FactorMask Bit(int factor) { return FactorMask{1} << (factor - 1); }

inline std::ptrdiff_t SizeOf(FactorMask set, const integer7& levels, int nFactors) {
  std::ptrdiff_t size = 1;
  for (int f = 1; f <= nFactors; ++f) {
    if ((set & Bit(f)) != 0) size *= levels[f];
  }
  return size;
}

inline bool Contains(FactorMask outer, FactorMask inner) { return (outer & inner) == inner; }

// Visits every cell of the table over the factor set `cover` (its factors in ascending order,
// the first varying fastest) and hands `visit` the cell's position in that table and in the
// table over the subset `part` of the cover. Positions come from strides: the first factors
// form an inner block whose offsets are tabulated once, the others an odometer that moves the
// block's base position.
template <class Visit>
void Walk(const integer7& levels, int nFactors, FactorMask cover, FactorMask part, Visit&& visit) {
  std::array<std::ptrdiff_t, MaxFactors> count{}, stride{};
  std::array<int, MaxFactors> size{};
  int p = 0;
  std::ptrdiff_t next = 1;
  for (int f = 1; f <= nFactors; ++f) {
    if ((cover & Bit(f)) == 0) continue;
    size[p] = levels[f];
    stride[p] = (part & Bit(f)) != 0 ? next : 0;
    if ((part & Bit(f)) != 0) next *= levels[f];
    ++p;
  }
  // Advances the odometer over factors from..to-1; false when it has wrapped around.
  auto step = [&](int from, int to, std::ptrdiff_t& pos) {
    for (int i = from; i < to; ++i) {
      pos += stride[i];
      if (++count[i] < size[i]) return true;
      pos -= stride[i] * size[i];
      count[i] = 0;
    }
    return false;
  };

  int inner = 0;
  std::ptrdiff_t block = 1;
  while (inner < p && block < 64) block *= size[inner++];
  std::vector<std::ptrdiff_t> offsets(static_cast<size_t>(block));
  {
    std::ptrdiff_t pos = 0;
    for (std::ptrdiff_t j = 0; j < block; ++j) {
      offsets[static_cast<size_t>(j)] = pos;
      step(0, inner, pos);
    }
  }
  const std::ptrdiff_t* offset = offsets.data();
  std::ptrdiff_t cell = 0, base = 0;
  do {
    for (std::ptrdiff_t j = 0; j < block; ++j) visit(cell + j, base + offset[j]);
    cell += block;
  } while (step(inner, p, base));
}

// What a sweep does to `also`, a second table over the cover, besides scaling the cells.
enum AlsoMode { AlsoNone, AlsoScale, AlsoSet };

// The plain sweeps.

// Every cell of the table over `cover` times its entry of `factor` (over scaleSet); `also`
// gets the same factor (AlsoScale) or is set to it (AlsoSet).
void ScaleSweep(AlsoMode alsoMode, const integer7& levels, int nFactors, FactorMask cover, FactorMask scaleSet,
                double* cells, double* also, const double* factor);

// The cells of the table over `cover` summed into `sums`, the table over sumSet (no clearing
// needed), after scaling them as ScaleSweep does when `factor` is given (nullptr: only summed,
// `cells` only read). Takes the fastest sweep the shape and the processor allow.
void SumSweep(AlsoMode alsoMode, const integer7& levels, int nFactors, FactorMask cover, FactorMask scaleSet,
              FactorMask sumSet, double* cells, double* also, const double* factor, double* sums);

// Measures a margin `t` against the observed one `s` and adjusts it: the largest
// |observed - fitted| is returned, every fitted total above 0 becomes the observed total and
// its ratio joins the level's adjustments `r` (replaces them when `first`); a fitted total of
// 0 leaves its slice as it is.
double AdjustMargin(bool first, const double* s, double* t, double* r, size_t count);

// The vector sweeps: each has a plan (strides and tables worked out once per sweep, false when
// the shape does not suit it) and an entry point that runs it with the widest vectors the
// processor has, or reports that it does not pay off there.

// Lanes of doubles; the compiler maps their arithmetic to the vector width the calling function
// is built for.
using Lanes8 = double __attribute__((vector_size(64)));
using Lanes4 = double __attribute__((vector_size(32)));
using Lanes2 = double __attribute__((vector_size(16)));
using Indices8 = int64_t __attribute__((vector_size(64)));

// Summing sweeps are the bulk of a fit, and the plain sweep loads and stores a sum once per
// cell. When the cover's first factor is in the sum set, the cells are instead taken a few
// adjacent ones at a time (a column of lanes) with every summed-over factor inner, so each sum
// is totalled in a register and stored once; the factor entries then come from the first cache
// level. Only the order of additions inside a sum differs from the plain sweep.
struct ColumnSweep {
  static constexpr int kMaxSummed = 64;
  std::ptrdiff_t run = 1;  // leading cells contiguous in the table and in the sums
  bool broadcast = false;  // one factor entry for the whole run
  // Along the run, each factor entry serves `group` adjacent cells (1: entries contiguous).
  std::ptrdiff_t group = 1;
  std::array<Indices8, 8> spreads{};  // lane to entry, by the first lane's place in its group
  int summed = 1;          // cells of a column: the combinations of the factors outside the sum set
  std::array<std::ptrdiff_t, kMaxSummed> offX{}, offF{};
  int outer = 0;  // the other factors, walked as an odometer
  std::array<std::ptrdiff_t, MaxFactors> size{}, strideX{}, strideF{}, strideS{};

  // False when the shape does not suit columns (then the plain sweep runs).
  bool Plan(const integer7& levels, int nFactors, FactorMask cover, FactorMask scaleSet, FactorMask sumSet,
            bool groups);
};

// Two consecutive terms that each leave out one factor (p, then q) adjust the cells along
// single factors: each margin cell of the first is a line of cells along p, each of the second a
// line along q. So both fit in one sweep that holds, for a few adjacent cells, the whole p x q
// block in registers: measured and adjusted along p, then along q, as the terms one after the
// other would. The same holds in a margin table for two terms that each leave out one of its
// factors; there the adjustments also join the table's ratios. The plan of such a sweep.
struct PairSweep {
  static constexpr int kMaxBlock = 64;
  std::ptrdiff_t run = 1;  // leading cells, contiguous in the table and in both margins
  int sizeP = 0, sizeQ = 0;
  std::ptrdiff_t cellP = 0, cellQ = 0;  // strides of p and q in the table
  std::ptrdiff_t marginQ = 0;           // stride of q in the first margin (over all but p)
  std::ptrdiff_t marginP = 0;           // stride of p in the second margin (over all but q)
  int outer = 0;                        // the other factors, walked as an odometer
  std::array<std::ptrdiff_t, MaxFactors> size{}, strideX{}, strideA{}, strideB{}, strideF{};
  // A factor still pending on the table is applied as the cells are loaded, where one of its
  // entries serves the whole run.
  std::ptrdiff_t pendingP = 0, pendingQ = 0;
  // Every factor but the run's, in table order, for walking the table row by row.
  int rows = 0;
  std::array<std::ptrdiff_t, MaxFactors> rowSize{}, rowX{}, rowA{}, rowB{};

  // The table is over `cover`; `pending`: the factor set of the pending factor (0: none). False
  // when the shape does not suit (the lanes need a factor of the cover ahead of p and q).
  bool Plan(const integer7& levels, int nFactors, FactorMask cover, int p, int q, FactorMask pending);
};

// Sweeps that sum over the cover's first factor alone: each margin entry is a line of a few
// adjacent cells, and eight consecutive lines fill the lanes of one vector of totals. A chunk of
// eight lines is taken whole into registers, scaled, and folded into its eight totals by
// shuffles; the factor entries a chunk needs lie within sixteen adjacent ones, which a shuffle
// spreads over the cells. The plan of such a sweep.
struct LineSweep {
  static constexpr int kMaxTypes = 64;
  static constexpr int kMaxWidth = 6;
  int width = 0;  // cells per line: the first factor's levels
  // Lines in a block: the leading line factors up to a multiple of eight lines. Chunks of a
  // block differ in how their factor entries lie (their type); blocks differ only in the base.
  std::ptrdiff_t block = 0;
  int types = 0;
  std::array<std::ptrdiff_t, kMaxTypes> from{};  // first factor entry of each type's window
  // Cell to window entry; filled by the plan for the types and vectors in use only (it is large).
  std::array<std::array<Indices8, kMaxWidth>, kMaxTypes> spread;
  bool direct = true;  // the factor entries run along with the cells (no window, no spreading)
  int outer = 0;  // the factors after the block, walked as an odometer for the factor's base
  std::array<std::ptrdiff_t, MaxFactors> size{}, strideF{};

  // False when the shape does not suit (then the other sweeps run).
  bool Plan(const integer7& levels, int nFactors, FactorMask cover, FactorMask scaleSet, FactorMask sumSet);
};

// The widest vectors (in doubles) the processor has, within the limit tests may set.
int VectorWidth();

// A summing sweep by columns; false (nothing done) where columns do not pay off.
bool ColumnSweepBest(const ColumnSweep& g, AlsoMode alsoMode, double* cells, double* also, const double* factor,
                     double* sums);

// A pair sweep: only where PairSweepPays. factor: a factor pending on the whole table
// (nullptr: none); a margin table's adjustments join `also` through the scratch tables
// keepFirst and keepSecond (sized as the margins). Returns the largest |observed - fitted| of
// the two margins.
bool PairSweepPays();
double PairSweepBest(const PairSweep& g, double* cells, double* also, AlsoMode alsoMode, const double* first,
                     const double* second, double* keepFirst, double* keepSecond, const double* factor);

// Line sweeps, summing or adjusting: only where LineSweepPays.
bool LineSweepPays();
void LineSweepBest(const LineSweep& g, AlsoMode alsoMode, double* cells, double* also, const double* factor,
                   double* sums, std::ptrdiff_t cellCount);

// The term over all factors of the cover but the first, adjusted along the lines after the
// cells are scaled by `factor` (nullptr: none). Returns the largest |observed - fitted|.
double LineAdjustBest(const LineSweep& g, AlsoMode alsoMode, double* cells, double* also, const double* factor,
                      const double* observed, std::ptrdiff_t cellCount);

}  // namespace qora::ipf
