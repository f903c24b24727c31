// The runtime choice of vector width. Each vector sweep is built into a function compiled for
// the vectors it pays off with, and one of them runs when the processor has those vectors:
// - columns (summing sweeps) with four- and eight-double vectors; with two-double ones the
//   plain sweep is faster;
// - pair and line sweeps with eight-double vectors only (with four they were slower than the
//   plain sweeps they replace).
// So the program still runs, with the plain sweeps, where the vectors are missing. Only the
// order of additions inside a sum differs between the widths.

#include <algorithm>

#include "models/ipf_kernels.h"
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

}  // namespace

int VectorWidth() { return std::min(AvailableWidth(), vectorLimit); }

bool ColumnSweepBest(const ColumnSweep& g, AlsoMode alsoMode, double* cells, double* also, const double* factor,
                     double* sums) {
  const int width = VectorWidth();
  if (width == 8) {
    ColumnSweepWidest(g, alsoMode, cells, also, factor, sums);
  } else if (width == 4) {
    ColumnSweepWide(g, alsoMode, cells, also, factor, sums);
  } else {
    return false;
  }
  return true;
}

bool PairSweepPays() { return kVectorBuilds && VectorWidth() >= 8; }

double PairSweepBest(const PairSweep& g, double* cells, double* also, AlsoMode alsoMode, const double* first,
                     const double* second, double* keepFirst, double* keepSecond, const double* factor) {
  return PairSweepWidest(g, cells, also, alsoMode, first, second, keepFirst, keepSecond, factor);
}

bool LineSweepPays() { return kVectorBuilds && VectorWidth() >= 8; }

void LineSweepBest(const LineSweep& g, AlsoMode alsoMode, double* cells, double* also, const double* factor,
                   double* sums, std::ptrdiff_t cellCount) {
  LineSweepWidest(g, alsoMode, cells, also, factor, sums, cellCount);
}

double LineAdjustBest(const LineSweep& g, AlsoMode alsoMode, double* cells, double* also, const double* factor,
                      const double* observed, std::ptrdiff_t cellCount) {
  return LineAdjustWidest(g, alsoMode, cells, also, factor, observed, cellCount);
}

}  // namespace ipf

int SetIpfVectorLimit(int doubles) {
  const int previous = ipf::vectorLimit;
  ipf::vectorLimit = doubles;
  return previous;
}

}  // namespace qora
