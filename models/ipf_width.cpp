// The runtime choice of vector width. Each vector sweep is built into a function compiled for
// the vectors it pays off with, and one of them runs when the processor has those vectors:
// - columns (summing sweeps) with four- and eight-double vectors; with two-double ones the
//   plain sweep is faster;
// - pair and line sweeps with eight-double vectors only (with four they were slower than the
//   plain sweeps they replace).
// So the program still runs, with the plain sweeps, where the vectors are missing. Only the
// order of additions inside a sum differs between the widths.
//
// Column, pair and line sweeps of large tables are also shared among the fit threads: each
// thread takes a slice of the positions of the slowest factor the sweep walks as an odometer.
// Every sum of a column sweep and every line of a pair or line sweep lies within one position,
// so the slices touch cells and sums of their own and compute them exactly as one thread
// would; of the largest differences the slices measure the largest is taken, whatever the
// order.

#include <algorithm>
#include <array>

#include "models/ipf_kernels.h"
#include "models/ipf_threads.h"
#include "models/ipf_vector_kernels.h"

namespace qora {

namespace ipf {

namespace {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
constexpr bool kVectorBuilds = true;

int vectorLimit = 8;

int AvailableWidth() {
  static const int available =
      __builtin_cpu_supports("avx512f") != 0 ? 8 : __builtin_cpu_supports("avx2") != 0 ? 4 : 2;
  return available;
}

__attribute__((target("avx2"))) void ColumnSweepWide(const ColumnSweep& g, AlsoMode alsoMode, double* cells,
                                                     double* also, const double* factor, double* sums) {
  ColumnSweepAny<4>(g, alsoMode, cells, also, factor, sums);
}

__attribute__((target("avx512f"))) void ColumnSweepWidest(const ColumnSweep& g, AlsoMode alsoMode, double* cells,
                                                          double* also, const double* factor, double* sums) {
  ColumnSweepAny<8>(g, alsoMode, cells, also, factor, sums);
}

__attribute__((target("avx512f"))) double PairSweepWidest(const PairSweep& g, double* cells, double* also,
                                                          AlsoMode alsoMode, const double* first,
                                                          const double* second, double* keepFirst,
                                                          double* keepSecond, const double* factor) {
  return PairSweepAny(g, cells, also, alsoMode, first, second, keepFirst, keepSecond, factor);
}

// factor == nullptr: the cells are only summed.
__attribute__((target("avx512f"))) void LineSweepWidest(const LineSweep& g, AlsoMode alsoMode, double* cells,
                                                        double* also, const double* factor, double* sums,
                                                        std::ptrdiff_t cellCount) {
  LineSweepMode<false>(g, factor != nullptr ? alsoMode : AlsoNone, cells, also, factor, sums, nullptr, cellCount);
}

__attribute__((target("avx512f"))) double LineAdjustWidest(const LineSweep& g, AlsoMode alsoMode, double* cells,
                                                           double* also, const double* factor,
                                                           const double* observed, std::ptrdiff_t cellCount) {
  return LineSweepMode<true>(g, alsoMode, cells, also, factor, nullptr, observed, cellCount);
}
#else
constexpr bool kVectorBuilds = false;

int vectorLimit = 2;

int AvailableWidth() { return 2; }

// Never called: no width here makes the vector sweeps pay off.
void ColumnSweepWide(const ColumnSweep&, AlsoMode, double*, double*, const double*, double*) {}
void ColumnSweepWidest(const ColumnSweep&, AlsoMode, double*, double*, const double*, double*) {}
double PairSweepWidest(const PairSweep&, double*, double*, AlsoMode, const double*, const double*, double*, double*,
                       const double*) {
  return 0;
}
void LineSweepWidest(const LineSweep&, AlsoMode, double*, double*, const double*, double*, std::ptrdiff_t) {}
double LineAdjustWidest(const LineSweep&, AlsoMode, double*, double*, const double*, const double*,
                        std::ptrdiff_t) {
  return 0;
}
#endif

// Below this many cells a sweep is over before a second thread could join in.
constexpr std::ptrdiff_t kSharedCells = std::ptrdiff_t{1} << 15;
constexpr int kMostParts = 8;

// Runs sweep(piece, k, from, part) on the threads for slices of the positions of factor k, the
// slowest of the plan's odometer; `piece` is the plan over the slice, `from` its first
// position. False when the sweep stays on this thread.
template <class Plan, class Sweep>
bool InParts(const Plan& g, std::ptrdiff_t cells, const Sweep& sweep) {
  if (g.outer == 0 || cells < kSharedCells) return false;
  const auto k = static_cast<size_t>(g.outer - 1);
  const std::ptrdiff_t positions = g.size[k];
  return RunInParts(static_cast<int>(std::min<std::ptrdiff_t>(positions, kMostParts)), [&](int part, int parts) {
    const std::ptrdiff_t from = positions * part / parts;
    Plan piece = g;
    piece.size[k] = positions * (part + 1) / parts - from;
    sweep(piece, k, from, part);
  });
}

std::ptrdiff_t OuterPositions(const std::array<std::ptrdiff_t, MaxFactors>& size, int outer) {
  std::ptrdiff_t positions = 1;
  for (int i = 0; i < outer; ++i) positions *= size[static_cast<size_t>(i)];
  return positions;
}

}  // namespace

int VectorWidth() { return std::min(AvailableWidth(), vectorLimit); }

bool ColumnSweepBest(const ColumnSweep& g, AlsoMode alsoMode, double* cells, double* also, const double* factor,
                     double* sums) {
  const int width = VectorWidth();
  if (width < 4) return false;
  auto sweep = [&](const ColumnSweep& plan, double* x, double* y, const double* f, double* s) {
    if (width == 8) {
      ColumnSweepWidest(plan, alsoMode, x, y, f, s);
    } else {
      ColumnSweepWide(plan, alsoMode, x, y, f, s);
    }
  };
  const std::ptrdiff_t count = g.run * g.summed * OuterPositions(g.size, g.outer);
  const bool shared = InParts(g, count, [&](const ColumnSweep& piece, size_t k, std::ptrdiff_t from, int) {
    const std::ptrdiff_t x = from * g.strideX[k];
    sweep(piece, cells + x, also != nullptr ? also + x : nullptr, factor != nullptr ? factor + from * g.strideF[k] : nullptr,
          sums + from * g.strideS[k]);
  });
  if (!shared) sweep(g, cells, also, factor, sums);
  return true;
}

bool PairSweepPays() { return kVectorBuilds && VectorWidth() >= 8; }

double PairSweepBest(const PairSweep& g, double* cells, double* also, AlsoMode alsoMode, const double* first,
                     const double* second, double* keepFirst, double* keepSecond, const double* factor) {
  // A margin table's sweep also joins the ratios row by row; only the whole table's is shared.
  if (alsoMode == AlsoNone) {
    std::array<double, kMostParts> largest{};
    const std::ptrdiff_t count = g.run * g.sizeP * g.sizeQ * OuterPositions(g.size, g.outer);
    const bool shared = InParts(g, count, [&](const PairSweep& piece, size_t k, std::ptrdiff_t from, int part) {
      largest[static_cast<size_t>(part)] =
          PairSweepWidest(piece, cells + from * g.strideX[k], nullptr, AlsoNone, first + from * g.strideA[k],
                          second + from * g.strideB[k], nullptr, nullptr,
                          factor != nullptr ? factor + from * g.strideF[k] : nullptr);
    });
    if (shared) return *std::max_element(largest.begin(), largest.end());
  }
  return PairSweepWidest(g, cells, also, alsoMode, first, second, keepFirst, keepSecond, factor);
}

bool LineSweepPays() { return kVectorBuilds && VectorWidth() >= 8; }

// A line sweep walks its cells in blocks of whole lines, the odometer only moving the factor's
// base from block to block; a slice of the slowest factor's positions is a run of whole
// blocks. Runs sweep(from, count, part) for the slices: their first cell and line, their cell
// count and the offset of their factor entries. False when the sweep stays on this thread.
template <class Sweep>
bool LinesInParts(const LineSweep& g, std::ptrdiff_t cellCount, const Sweep& sweep) {
  if (g.outer == 0 || cellCount < kSharedCells) return false;
  const auto k = static_cast<size_t>(g.outer - 1);
  const std::ptrdiff_t positions = g.size[k];
  const std::ptrdiff_t cellsPerPosition = cellCount / positions;
  if (cellsPerPosition * positions != cellCount || cellsPerPosition % (g.block * g.width) != 0) return false;
  return RunInParts(static_cast<int>(std::min<std::ptrdiff_t>(positions, kMostParts)), [&](int part, int parts) {
    const std::ptrdiff_t from = positions * part / parts;
    const std::ptrdiff_t to = positions * (part + 1) / parts;
    sweep(from * cellsPerPosition, from * cellsPerPosition / g.width, (to - from) * cellsPerPosition,
          from * g.strideF[k], part);
  });
}

void LineSweepBest(const LineSweep& g, AlsoMode alsoMode, double* cells, double* also, const double* factor,
                   double* sums, std::ptrdiff_t cellCount) {
  const bool shared = LinesInParts(g, cellCount, [&](std::ptrdiff_t x, std::ptrdiff_t line, std::ptrdiff_t count,
                                                     std::ptrdiff_t f, int) {
    LineSweepWidest(g, alsoMode, cells + x, also != nullptr ? also + x : nullptr, factor != nullptr ? factor + f : nullptr,
                    sums + line, count);
  });
  if (!shared) LineSweepWidest(g, alsoMode, cells, also, factor, sums, cellCount);
}

double LineAdjustBest(const LineSweep& g, AlsoMode alsoMode, double* cells, double* also, const double* factor,
                      const double* observed, std::ptrdiff_t cellCount) {
  std::array<double, kMostParts> largest{};
  const bool shared = LinesInParts(g, cellCount, [&](std::ptrdiff_t x, std::ptrdiff_t line, std::ptrdiff_t count,
                                                     std::ptrdiff_t f, int part) {
    largest[static_cast<size_t>(part)] =
        LineAdjustWidest(g, alsoMode, cells + x, also != nullptr ? also + x : nullptr,
                         factor != nullptr ? factor + f : nullptr, observed + line, count);
  });
  if (shared) return *std::max_element(largest.begin(), largest.end());
  return LineAdjustWidest(g, alsoMode, cells, also, factor, observed, cellCount);
}

}  // namespace ipf

int SetIpfVectorLimit(int doubles) {
  const int previous = ipf::vectorLimit;
  ipf::vectorLimit = doubles;
  return previous;
}

}  // namespace qora
