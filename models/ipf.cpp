#include "models/ipf.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qora {

namespace {

constexpr FactorMask Bit(int factor) { return FactorMask{1} << (factor - 1); }

std::ptrdiff_t SizeOf(FactorMask set, const integer7& levels, int nFactors) {
  std::ptrdiff_t size = 1;
  for (int f = 1; f <= nFactors; ++f) {
    if ((set & Bit(f)) != 0) size *= levels[f];
  }
  return size;
}

bool Contains(FactorMask outer, FactorMask inner) { return (outer & inner) == inner; }

// Visits every cell of the table over the factor set `cover` (its factors in ascending order,
// the first varying fastest) and hands `visit` the cell's position in that table and in the
// tables over the subsets `a` and `b` of the cover. Positions come from strides: the first
// factors form an inner block whose offsets are tabulated once, the others an odometer that
// moves the block's base positions.
template <class Visit>
void Walk(const integer7& levels, int nFactors, FactorMask cover, FactorMask a, FactorMask b, Visit&& visit) {
  std::array<std::ptrdiff_t, MaxFactors> count{}, strideA{}, strideB{};
  std::array<int, MaxFactors> size{};
  int p = 0;
  std::ptrdiff_t nextA = 1, nextB = 1;
  for (int f = 1; f <= nFactors; ++f) {
    if ((cover & Bit(f)) == 0) continue;
    size[p] = levels[f];
    strideA[p] = (a & Bit(f)) != 0 ? nextA : 0;
    strideB[p] = (b & Bit(f)) != 0 ? nextB : 0;
    if ((a & Bit(f)) != 0) nextA *= levels[f];
    if ((b & Bit(f)) != 0) nextB *= levels[f];
    ++p;
  }
  // Advances the odometer over factors from..to-1; false when it has wrapped around.
  auto step = [&](int from, int to, std::ptrdiff_t& posA, std::ptrdiff_t& posB) {
    for (int i = from; i < to; ++i) {
      posA += strideA[i];
      posB += strideB[i];
      if (++count[i] < size[i]) return true;
      posA -= strideA[i] * size[i];
      posB -= strideB[i] * size[i];
      count[i] = 0;
    }
    return false;
  };

  int inner = 0;
  std::ptrdiff_t block = 1;
  while (inner < p && block < 64) block *= size[inner++];
  std::vector<std::ptrdiff_t> offsetA(static_cast<size_t>(block)), offsetB(static_cast<size_t>(block));
  {
    std::ptrdiff_t posA = 0, posB = 0;
    for (std::ptrdiff_t j = 0; j < block; ++j) {
      offsetA[static_cast<size_t>(j)] = posA;
      offsetB[static_cast<size_t>(j)] = posB;
      step(0, inner, posA, posB);
    }
  }
  const std::ptrdiff_t* offA = offsetA.data();
  const std::ptrdiff_t* offB = offsetB.data();
  std::ptrdiff_t cell = 0, baseA = 0, baseB = 0;
  do {
    for (std::ptrdiff_t j = 0; j < block; ++j) visit(cell + j, baseA + offA[j], baseB + offB[j]);
    cell += block;
  } while (step(inner, p, baseA, baseB));
}

// What a sweep does to `also`, a second table over the cover, besides scaling the cells.
enum AlsoMode { AlsoNone, AlsoScale, AlsoSet };

// One odometer step of a sweep whose innermost run is short (kRun cells): the kRun x middle
// block of cells, with the run's length known to the compiler and the sums of a summed-over
// middle kept in registers, so the block costs its arithmetic rather than loop overhead.
template <int kRun, bool kScale, AlsoMode kAlso, bool kScaleRuns, bool kSumRuns>
inline void ShortRunBlock(bool assign, double* __restrict x, double* __restrict y, const double* __restrict fa,
                          std::ptrdiff_t middleA, std::ptrdiff_t middle, double* __restrict sb, std::ptrdiff_t middleB) {
  auto value = [&](std::ptrdiff_t m, int j) {
    double v = x[m * kRun + j];
    if constexpr (kScale) {
      const double f = fa[m * middleA + (kScaleRuns ? j : 0)];
      v *= f;
      x[m * kRun + j] = v;
      if constexpr (kAlso == AlsoScale) y[m * kRun + j] *= f;
      if constexpr (kAlso == AlsoSet) y[m * kRun + j] = f;
    }
    return v;
  };
  if constexpr (kSumRuns) {
    if (middleB == 0) {
      std::array<double, kRun> acc{};
      for (std::ptrdiff_t m = 0; m < middle; ++m) {
        for (int j = 0; j < kRun; ++j) acc[j] += value(m, j);
      }
      for (int j = 0; j < kRun; ++j) sb[j] = assign ? acc[j] : sb[j] + acc[j];
    } else {
      for (std::ptrdiff_t m = 0; m < middle; ++m) {
        double* __restrict s = sb + m * middleB;
        for (int j = 0; j < kRun; ++j) {
          const double v = value(m, j);
          s[j] = assign ? v : s[j] + v;
        }
      }
    }
  } else {
    if (middleB == 0) {
      std::array<double, kRun> acc{};
      for (std::ptrdiff_t m = 0; m < middle; ++m) {
        for (int j = 0; j < kRun; ++j) acc[j] += value(m, j);
      }
      double total = 0;
      for (int j = 0; j < kRun; ++j) total += acc[j];
      sb[0] = assign ? total : sb[0] + total;
    } else {
      for (std::ptrdiff_t m = 0; m < middle; ++m) {
        std::array<double, kRun> acc{};
        for (int j = 0; j < kRun; ++j) acc[j] = value(m, j);
        double total = 0;
        for (int j = 0; j < kRun; ++j) total += acc[j];
        double& s = sb[m * middleB];
        s = assign ? total : s + total;
      }
    }
  }
}

// The hot sweep: every cell of the table over `cover` is multiplied by its entry of the table
// `factor` over the subset scaleSet (when kScale; `also`, a second table over the cover, gets
// the same factor, or is set to it when kAlso is AlsoSet) and then added into its entry of the
// table `sums` over the subset sumSet (when kSum; the first cell of each entry replaces what
// was there, so `sums` needs no clearing). The first two factors of the cover run
// innermost; the first is either in a subset (entries contiguous) or not (one entry for the
// whole run), so each run is a plain loop the compiler keeps in registers.
template <bool kScale, AlsoMode kAlso, bool kSum>
void Sweep(const integer7& levels, int nFactors, FactorMask cover, FactorMask scaleSet, FactorMask sumSet,
           double* __restrict cells, double* __restrict also, const double* __restrict factor,
           double* __restrict sums) {
  std::array<std::ptrdiff_t, MaxFactors> count{}, strideA{}, strideB{};
  std::array<std::ptrdiff_t, MaxFactors> size{};
  size.fill(1);
  int p = 0;
  std::ptrdiff_t nextA = 1, nextB = 1;
  for (int f = 1; f <= nFactors; ++f) {
    if ((cover & Bit(f)) == 0) continue;
    size[p] = levels[f];
    strideA[p] = (scaleSet & Bit(f)) != 0 ? nextA : 0;
    strideB[p] = (sumSet & Bit(f)) != 0 ? nextB : 0;
    if ((scaleSet & Bit(f)) != 0) nextA *= levels[f];
    if ((sumSet & Bit(f)) != 0) nextB *= levels[f];
    ++p;
  }
  // Neighbouring factors that are in the same subsets are adjacent there too: they walk as one
  // factor with the product of their sizes, which makes the inner runs long.
  int merged = 0;
  for (int i = 1; i < p; ++i) {
    const bool sameA = (strideA[i] != 0) == (strideA[merged] != 0);
    const bool sameB = (strideB[i] != 0) == (strideB[merged] != 0);
    if (sameA && sameB) {
      size[merged] *= size[i];
    } else {
      ++merged;
      size[merged] = size[i];
      strideA[merged] = strideA[i];
      strideB[merged] = strideB[i];
    }
  }
  p = merged + 1;
  for (int i = p; i < MaxFactors; ++i) size[i] = 1, strideA[i] = 0, strideB[i] = 0;
  const std::ptrdiff_t run = size[0];
  const std::ptrdiff_t middle = size[1];  // 1 when everything merged into one factor
  const std::ptrdiff_t middleA = strideA[1], middleB = strideB[1];
  auto sweep = [&](auto scaleRuns, auto sumRuns) {
    constexpr bool kScaleRuns = decltype(scaleRuns)::value;
    constexpr bool kSumRuns = decltype(sumRuns)::value;
    // One run; kAssign when its cells are the first ones added into their sums, which spares
    // clearing the sums beforehand.
    auto runPart = [&](auto assignSums, std::ptrdiff_t at, std::ptrdiff_t m, std::ptrdiff_t a, std::ptrdiff_t b) {
      constexpr bool kAssign = decltype(assignSums)::value;
      double* __restrict x = cells + at;
      [[maybe_unused]] double* __restrict y = kAlso != AlsoNone ? also + at : nullptr;
      [[maybe_unused]] const double* __restrict fa = kScale ? factor + a + m * middleA : nullptr;
      [[maybe_unused]] double* __restrict sb = kSum ? sums + b + m * middleB : nullptr;
      auto value = [&](std::ptrdiff_t j) {
        double v = x[j];
        if constexpr (kScale) {
          const double f = kScaleRuns ? fa[j] : fa[0];
          v *= f;
          x[j] = v;
          if constexpr (kAlso == AlsoScale) y[j] *= f;
          if constexpr (kAlso == AlsoSet) y[j] = f;
        }
        return v;
      };
      if constexpr (kSum && !kSumRuns) {
        // The run adds into one entry: partial totals keep each addition from waiting on the
        // one before (only the rounding of the total depends on their order).
        double t0 = 0, t1 = 0, t2 = 0, t3 = 0;
        std::ptrdiff_t j = 0;
        for (; j + 4 <= run; j += 4) {
          t0 += value(j);
          t1 += value(j + 1);
          t2 += value(j + 2);
          t3 += value(j + 3);
        }
        for (; j < run; ++j) t0 += value(j);
        const double total = (t0 + t1) + (t2 + t3);
        if constexpr (kAssign) {
          sb[0] = total;
        } else {
          sb[0] += total;
        }
      } else {
        for (std::ptrdiff_t j = 0; j < run; ++j) {
          const double v = value(j);
          if constexpr (kSum && kAssign) sb[j] = v;
          if constexpr (kSum && !kAssign) sb[j] += v;
        }
      }
    };
    std::ptrdiff_t cell = 0, a = 0, b = 0;
    bool fresh = true;  // every summed-over factor of the odometer is at its first level
    // Short runs: the whole block of one odometer step in one go.
    auto shortBlock = [&](auto fixedRun, bool assign, std::ptrdiff_t at, std::ptrdiff_t a, std::ptrdiff_t b) {
      constexpr int kRun = decltype(fixedRun)::value;
      ShortRunBlock<kRun, kScale, kAlso, kScaleRuns, kSumRuns>(assign, cells + at, kAlso != AlsoNone ? also + at : nullptr,
                                                               kScale ? factor + a : nullptr, middleA, middle, sums + b,
                                                               middleB);
    };
    const bool shortRuns = kSum && run >= 2 && run <= 8;
    for (;;) {
      if (shortRuns) {
        switch (run) {
          case 2: shortBlock(std::integral_constant<int, 2>{}, fresh, cell, a, b); break;
          case 3: shortBlock(std::integral_constant<int, 3>{}, fresh, cell, a, b); break;
          case 4: shortBlock(std::integral_constant<int, 4>{}, fresh, cell, a, b); break;
          case 5: shortBlock(std::integral_constant<int, 5>{}, fresh, cell, a, b); break;
          case 6: shortBlock(std::integral_constant<int, 6>{}, fresh, cell, a, b); break;
          case 7: shortBlock(std::integral_constant<int, 7>{}, fresh, cell, a, b); break;
          default: shortBlock(std::integral_constant<int, 8>{}, fresh, cell, a, b); break;
        }
      } else {
        for (std::ptrdiff_t m = 0; m < middle; ++m) {
          if (kSum && fresh && (middleB != 0 || m == 0)) {
            runPart(std::true_type{}, cell + m * run, m, a, b);
          } else {
            runPart(std::false_type{}, cell + m * run, m, a, b);
          }
        }
      }
      cell += run * middle;
      int i = 2;
      for (; i < p; ++i) {
        a += strideA[i];
        b += strideB[i];
        if (++count[i] < size[i]) break;
        a -= strideA[i] * size[i];
        b -= strideB[i] * size[i];
        count[i] = 0;
      }
      if (i >= p) return;
      fresh = true;
      for (int k = 2; k < p; ++k) fresh = fresh && (strideB[k] != 0 || count[k] == 0);
    }
  };
  const bool scaleRuns = strideA[0] != 0, sumRuns = strideB[0] != 0;
  if (scaleRuns && sumRuns) sweep(std::true_type{}, std::true_type{});
  else if (scaleRuns) sweep(std::true_type{}, std::false_type{});
  else if (sumRuns) sweep(std::false_type{}, std::true_type{});
  else sweep(std::false_type{}, std::false_type{});
}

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
            bool groups) {
    std::array<int, MaxFactors> factors{};
    int p = 0;
    for (int f = 1; f <= nFactors; ++f) {
      if ((cover & Bit(f)) != 0) factors[static_cast<size_t>(p++)] = f;
    }
    if (p == 0) return false;
    // The run: leading factors in the sum set that share the first one's place in the scale set;
    // along it the factor entries are contiguous, or one entry serves the whole run.
    const FactorMask firstInScale = scaleSet & Bit(factors[0]);
    broadcast = firstInScale == 0;
    int i = 0;
    for (; i < p; ++i) {
      const FactorMask bit = Bit(factors[static_cast<size_t>(i)]);
      if ((sumSet & bit) == 0 || ((scaleSet & bit) != 0) != (firstInScale != 0)) break;
      run *= levels[factors[static_cast<size_t>(i)]];
    }
    if (i == 0 || run < 2) return false;
    if (broadcast && groups && run < 8) {
      // Short leading factors outside the scale set, then factors inside it: each factor entry
      // serves a group of cells shorter than a vector, spread over lanes by a shuffle.
      const std::ptrdiff_t leading = run;
      for (; i < p; ++i) {
        const FactorMask bit = Bit(factors[static_cast<size_t>(i)]);
        if ((sumSet & bit) == 0 || (scaleSet & bit) == 0) break;
        run *= levels[factors[static_cast<size_t>(i)]];
      }
      if (run > leading) {
        group = leading;
        broadcast = false;
        for (int r = 0; r < group; ++r) {
          for (int l = 0; l < 8; ++l) spreads[static_cast<size_t>(r)][l] = (r + l) / group;
        }
      }
    }
    std::ptrdiff_t cellStride = run, nextF = broadcast ? 1 : run / group, nextS = run;
    offX[0] = offF[0] = 0;
    for (; i < p; ++i) {
      const int f = factors[static_cast<size_t>(i)];
      const std::ptrdiff_t sizeF = levels[f];
      const std::ptrdiff_t stepF = (scaleSet & Bit(f)) != 0 ? nextF : 0;
      if ((sumSet & Bit(f)) == 0) {
        if (summed * sizeF > kMaxSummed) return false;
        for (int u = summed; u < summed * sizeF; ++u) {
          offX[static_cast<size_t>(u)] = offX[static_cast<size_t>(u - summed)] + cellStride;
          offF[static_cast<size_t>(u)] = offF[static_cast<size_t>(u - summed)] + stepF;
        }
        summed *= static_cast<int>(sizeF);
      } else {
        size[static_cast<size_t>(outer)] = sizeF;
        strideX[static_cast<size_t>(outer)] = cellStride;
        strideF[static_cast<size_t>(outer)] = stepF;
        strideS[static_cast<size_t>(outer)] = nextS;
        nextS *= sizeF;
        ++outer;
      }
      cellStride *= sizeF;
      if (stepF != 0) nextF *= sizeF;
    }
    return summed > 1;
  }
};

// How a column's cells are scaled: not at all, by entries contiguous along the run, by one
// entry for the whole run, or by one entry for each group of adjacent cells along the run.
enum ColumnScale { ColumnPlain, ColumnEach, ColumnBroadcast, ColumnGrouped };

// Lane l of `out` becomes entries[index[l]]: one shuffle instruction with eight-double vectors.
[[gnu::always_inline]] inline void Spread(Lanes8& out, const Lanes8& entries, const Indices8& index) {
#if defined(__clang__)
  for (int l = 0; l < 8; ++l) out[l] = entries[index[l]];
#else
  out = __builtin_shuffle(entries, index);
#endif
}

template <class V, ColumnScale kScale, AlsoMode kAlso>
[[gnu::always_inline]] inline void SumColumn(const ColumnSweep& g, double* __restrict x, double* __restrict y,
                                             const double* __restrict f, double* __restrict s,
                                             [[maybe_unused]] const Indices8* spread = nullptr) {
  V total{};
  for (int u = 0; u < g.summed; ++u) {
    const auto at = g.offX[static_cast<size_t>(u)];
    V cell;
    std::memcpy(&cell, x + at, sizeof cell);
    if constexpr (kScale != ColumnPlain) {
      V by;
      if constexpr (kScale == ColumnGrouped) {
        V entries;
        std::memcpy(&entries, f + g.offF[static_cast<size_t>(u)], sizeof entries);
        Spread(by, entries, *spread);
      } else if constexpr (kScale == ColumnBroadcast) {
        by = V{} + f[g.offF[static_cast<size_t>(u)]];
      } else {
        std::memcpy(&by, f + g.offF[static_cast<size_t>(u)], sizeof by);
      }
      cell *= by;
      std::memcpy(x + at, &cell, sizeof cell);
      if constexpr (kAlso == AlsoSet) std::memcpy(y + at, &by, sizeof by);
      if constexpr (kAlso == AlsoScale) {
        V other;
        std::memcpy(&other, y + at, sizeof other);
        other *= by;
        std::memcpy(y + at, &other, sizeof other);
      }
    }
    total += cell;
  }
  std::memcpy(s, &total, sizeof total);
}

// kWidth: the widest lanes the caller's instructions hold in one register (wider ones would be
// taken apart element by element).
template <int kWidth, ColumnScale kScale, AlsoMode kAlso>
[[gnu::always_inline]] inline void ColumnSweepBody(const ColumnSweep& g, double* __restrict cells,
                                                   double* __restrict also, const double* __restrict factor,
                                                   double* __restrict sums) {
  // The run is taken in pieces small enough that the factor entries of a piece stay cached
  // while the odometer comes back to them.
  constexpr std::ptrdiff_t kPiece = 64;
  constexpr std::ptrdiff_t kStep = kScale == ColumnEach ? 1 : 0;
  for (std::ptrdiff_t j0 = 0; j0 < g.run; j0 += kPiece) {
    const std::ptrdiff_t j1 = std::min(g.run, j0 + kPiece);
    std::array<std::ptrdiff_t, MaxFactors> count{};
    std::ptrdiff_t x = 0, f = 0, s = 0;
    for (;;) {
      std::ptrdiff_t j = j0;
      double* y = kAlso != AlsoNone ? also + x : nullptr;
      if constexpr (kScale == ColumnGrouped) {
        std::ptrdiff_t base = j / g.group, r = j % g.group;
        for (; j + 8 <= j1; j += 8) {
          SumColumn<Lanes8, kScale, kAlso>(g, cells + x + j, kAlso != AlsoNone ? y + j : nullptr, factor + f + base,
                                           sums + s + j, &g.spreads[static_cast<size_t>(r)]);
          r += 8;
          while (r >= g.group) r -= g.group, ++base;
        }
        for (; j < j1; ++j) {
          SumColumn<double, ColumnEach, kAlso>(g, cells + x + j, kAlso != AlsoNone ? y + j : nullptr,
                                               factor + f + j / g.group, sums + s + j);
        }
      }
      if constexpr (kWidth >= 8 && kScale != ColumnGrouped) {
        for (; j + 8 <= j1; j += 8) {
          SumColumn<Lanes8, kScale, kAlso>(g, cells + x + j, kAlso != AlsoNone ? y + j : nullptr,
                                           factor + f + j * kStep, sums + s + j);
        }
      }
      if constexpr (kWidth >= 4 && kScale != ColumnGrouped) {
        for (; j + 4 <= j1; j += 4) {
          SumColumn<Lanes4, kScale, kAlso>(g, cells + x + j, kAlso != AlsoNone ? y + j : nullptr,
                                           factor + f + j * kStep, sums + s + j);
        }
      }
      if constexpr (kScale != ColumnGrouped) {
        for (; j + 2 <= j1; j += 2) {
          SumColumn<Lanes2, kScale, kAlso>(g, cells + x + j, kAlso != AlsoNone ? y + j : nullptr,
                                           factor + f + j * kStep, sums + s + j);
        }
        for (; j < j1; ++j) {
          SumColumn<double, kScale, kAlso>(g, cells + x + j, kAlso != AlsoNone ? y + j : nullptr,
                                           factor + f + j * kStep, sums + s + j);
        }
      }
      int i = 0;
      for (; i < g.outer; ++i) {
        const auto k = static_cast<size_t>(i);
        x += g.strideX[k];
        f += g.strideF[k];
        s += g.strideS[k];
        if (++count[k] < g.size[k]) break;
        x -= g.strideX[k] * g.size[k];
        f -= g.strideF[k] * g.size[k];
        s -= g.strideS[k] * g.size[k];
        count[k] = 0;
      }
      if (i >= g.outer) break;
    }
  }
}

template <int kWidth, AlsoMode kAlso>
[[gnu::always_inline]] inline void ColumnSweepScaled(const ColumnSweep& g, double* cells, double* also,
                                                     const double* factor, double* sums) {
  if (g.broadcast) {
    ColumnSweepBody<kWidth, ColumnBroadcast, kAlso>(g, cells, also, factor, sums);
  } else if (g.group > 1) {
    if constexpr (kWidth >= 8) ColumnSweepBody<kWidth, ColumnGrouped, kAlso>(g, cells, also, factor, sums);
  } else {
    ColumnSweepBody<kWidth, ColumnEach, kAlso>(g, cells, also, factor, sums);
  }
}

// factor == nullptr: the cells are only summed.
template <int kWidth>
[[gnu::always_inline]] inline void ColumnSweepAny(const ColumnSweep& g, AlsoMode alsoMode, double* cells, double* also,
                                                  const double* factor, double* sums) {
  if (factor == nullptr) {
    ColumnSweepBody<kWidth, ColumnPlain, AlsoNone>(g, cells, nullptr, nullptr, sums);
  } else if (alsoMode == AlsoSet) {
    ColumnSweepScaled<kWidth, AlsoSet>(g, cells, also, factor, sums);
  } else if (alsoMode == AlsoScale) {
    ColumnSweepScaled<kWidth, AlsoScale>(g, cells, also, factor, sums);
  } else {
    ColumnSweepScaled<kWidth, AlsoNone>(g, cells, also, factor, sums);
  }
}

// Columns pay off with the four- and eight-double vectors of most processors of the last decade;
// with two-double ones the plain sweep is faster. So they are built for those vectors alone
// and chosen at run time, and the program still runs where the vectors are missing.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
__attribute__((target("avx2"))) void ColumnSweepWide(const ColumnSweep& g, AlsoMode alsoMode, double* cells,
                                                     double* also, const double* factor, double* sums) {
  ColumnSweepAny<4>(g, alsoMode, cells, also, factor, sums);
}

__attribute__((target("avx512f"))) void ColumnSweepWidest(const ColumnSweep& g, AlsoMode alsoMode, double* cells,
                                                          double* also, const double* factor, double* sums) {
  ColumnSweepAny<8>(g, alsoMode, cells, also, factor, sums);
}

int vectorLimit = 8;

// The widest vectors (in doubles) the processor has, within the limit tests may set.
int VectorWidth() {
  static const int available =
      __builtin_cpu_supports("avx512f") != 0 ? 8 : __builtin_cpu_supports("avx2") != 0 ? 4 : 2;
  return std::min(available, vectorLimit);
}

// False (nothing done) where columns do not pay off.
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
#else
int vectorLimit = 2;

int VectorWidth() { return std::min(2, vectorLimit); }

bool ColumnSweepBest(const ColumnSweep&, AlsoMode, double*, double*, const double*, double*) { return false; }
#endif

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
  bool Plan(const integer7& levels, int nFactors, FactorMask cover, int p, int q, FactorMask pending) {
    const int first = std::countr_zero(cover) + 1;
    if (p == first || q == first || p == q) return false;
    sizeP = levels[p];
    sizeQ = levels[q];
    // With both sides at least 2, neither exceeds half the block: the lines' ratios fit their arrays.
    if (sizeP < 2 || sizeQ < 2 || sizeP * sizeQ > kMaxBlock) return false;
    std::ptrdiff_t cell = 1, a = 1, b = 1, c = 1;  // strides so far in the table, the margins, the factor
    for (int f = 1; f <= nFactors; ++f) {
      if ((cover & Bit(f)) == 0) continue;
      const std::ptrdiff_t sizeF = levels[f];
      const bool inPending = (pending & Bit(f)) != 0;
      const std::ptrdiff_t stepF = inPending ? c : 0;
      if (f < std::min(p, q)) {
        if (inPending) return false;
        run *= sizeF;
      } else if (f == p) {
        cellP = cell;
        marginP = b;
        pendingP = stepF;
      } else if (f == q) {
        cellQ = cell;
        marginQ = a;
        pendingQ = stepF;
      } else {
        size[static_cast<size_t>(outer)] = sizeF;
        strideX[static_cast<size_t>(outer)] = cell;
        strideA[static_cast<size_t>(outer)] = a;
        strideB[static_cast<size_t>(outer)] = b;
        strideF[static_cast<size_t>(outer)] = stepF;
        ++outer;
      }
      if (f >= std::min(p, q)) {
        const auto r = static_cast<size_t>(rows++);
        rowSize[r] = sizeF;
        rowX[r] = cell;
        rowA[r] = f != p ? a : 0;
        rowB[r] = f != q ? b : 0;
      }
      cell *= sizeF;
      if (f != p) a *= sizeF;
      if (f != q) b *= sizeF;
      if (inPending) c *= sizeF;
    }
    return true;
  }
};

// Measures the lines of a block against their observed totals and adjusts them, as
// AdjustMargin does for the margin cells they make up; the lines' ratios go to `ratio`.
template <class V>
[[gnu::always_inline]] inline void AdjustLine(V* cells, int count, std::ptrdiff_t step, const double* observed,
                                              V& widest, V& ratio) {
  V total{};
  for (int i = 0; i < count; ++i) total += cells[i * step];
  V wanted;
  std::memcpy(&wanted, observed, sizeof wanted);
  const V difference = wanted - total;
  const V gap = difference < V{} ? -difference : difference;
  widest = gap > widest ? gap : widest;
  const V one = V{} + 1.0;
  const auto positive = total > V{};
  ratio = (positive ? wanted : one) / (positive ? total : one);
  for (int i = 0; i < count; ++i) cells[i * step] *= ratio;
}

// kSize: both factors' levels when known to the compiler (0: not). kPending: a pending factor
// is applied. kKeep: the lines' ratios are stored in ra and rb (laid out as the margins a, b).
template <class V, int kSize, bool kPending, bool kKeep>
[[gnu::always_inline]] inline void PairBlock(const PairSweep& g, double* __restrict x, const double* __restrict a,
                                             const double* __restrict b, [[maybe_unused]] double* __restrict ra,
                                             [[maybe_unused]] double* __restrict rb,
                                             [[maybe_unused]] const double* __restrict f, V& widest) {
  const int sizeP = kSize > 0 ? kSize : g.sizeP, sizeQ = kSize > 0 ? kSize : g.sizeQ;
  std::array<V, PairSweep::kMaxBlock> block;
  std::array<V, PairSweep::kMaxBlock / 2> alongP, alongQ;  // ratios of the lines along p (by q) and along q (by p)
  for (int i = 0; i < sizeP; ++i) {
    for (int j = 0; j < sizeQ; ++j) {
      V& cell = block[static_cast<size_t>(i * sizeQ + j)];
      std::memcpy(&cell, x + i * g.cellP + j * g.cellQ, sizeof(V));
      if constexpr (kPending) cell *= V{} + f[i * g.pendingP + j * g.pendingQ];
    }
  }
  for (int j = 0; j < sizeQ; ++j) {
    AdjustLine(block.data() + j, sizeP, sizeQ, a + j * g.marginQ, widest, alongP[static_cast<size_t>(j)]);
  }
  for (int i = 0; i < sizeP; ++i) {
    AdjustLine(block.data() + i * sizeQ, sizeQ, 1, b + i * g.marginP, widest, alongQ[static_cast<size_t>(i)]);
  }
  for (int i = 0; i < sizeP; ++i) {
    for (int j = 0; j < sizeQ; ++j) {
      std::memcpy(x + i * g.cellP + j * g.cellQ, &block[static_cast<size_t>(i * sizeQ + j)], sizeof(V));
    }
  }
  if constexpr (kKeep) {
    for (int j = 0; j < sizeQ; ++j) std::memcpy(ra + j * g.marginQ, &alongP[static_cast<size_t>(j)], sizeof(V));
    for (int i = 0; i < sizeP; ++i) std::memcpy(rb + i * g.marginP, &alongQ[static_cast<size_t>(i)], sizeof(V));
  }
}

// Built for eight-double vectors only; narrower lanes take the ends of a run.
template <int kSize, bool kPending, bool kKeep>
[[gnu::always_inline]] inline double PairSweepBody(const PairSweep& g, double* __restrict cells,
                                                   const double* __restrict first, const double* __restrict second,
                                                   double* __restrict keepFirst, double* __restrict keepSecond,
                                                   const double* __restrict factor) {
  Lanes8 widest8{};
  Lanes4 widest4{};
  Lanes2 widest2{};
  double widest1 = 0;
  std::array<std::ptrdiff_t, MaxFactors> count{};
  std::ptrdiff_t x = 0, a = 0, b = 0, c = 0;
  for (;;) {
    std::ptrdiff_t j = 0;
    for (; j + 8 <= g.run; j += 8) {
      PairBlock<Lanes8, kSize, kPending, kKeep>(g, cells + x + j, first + a + j, second + b + j,
                                               kKeep ? keepFirst + a + j : nullptr, kKeep ? keepSecond + b + j : nullptr,
                                               factor + c, widest8);
    }
    for (; j + 4 <= g.run; j += 4) {
      PairBlock<Lanes4, kSize, kPending, kKeep>(g, cells + x + j, first + a + j, second + b + j,
                                               kKeep ? keepFirst + a + j : nullptr, kKeep ? keepSecond + b + j : nullptr,
                                               factor + c, widest4);
    }
    for (; j + 2 <= g.run; j += 2) {
      PairBlock<Lanes2, kSize, kPending, kKeep>(g, cells + x + j, first + a + j, second + b + j,
                                               kKeep ? keepFirst + a + j : nullptr, kKeep ? keepSecond + b + j : nullptr,
                                               factor + c, widest2);
    }
    for (; j < g.run; ++j) {
      PairBlock<double, kSize, kPending, kKeep>(g, cells + x + j, first + a + j, second + b + j,
                                               kKeep ? keepFirst + a + j : nullptr, kKeep ? keepSecond + b + j : nullptr,
                                               factor + c, widest1);
    }
    int i = 0;
    for (; i < g.outer; ++i) {
      const auto k = static_cast<size_t>(i);
      x += g.strideX[k];
      a += g.strideA[k];
      b += g.strideB[k];
      c += g.strideF[k];
      if (++count[k] < g.size[k]) break;
      x -= g.strideX[k] * g.size[k];
      a -= g.strideA[k] * g.size[k];
      b -= g.strideB[k] * g.size[k];
      c -= g.strideF[k] * g.size[k];
      count[k] = 0;
    }
    if (i >= g.outer) break;
  }
  double largest = widest1;
  for (int i = 0; i < 2; ++i) largest = widest2[i] > largest ? widest2[i] : largest;
  for (int i = 0; i < 4; ++i) largest = widest4[i] > largest ? widest4[i] : largest;
  for (int i = 0; i < 8; ++i) largest = widest8[i] > largest ? widest8[i] : largest;
  return largest;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
template <bool kPending, bool kKeep>
[[gnu::always_inline]] inline double PairSweepSized(const PairSweep& g, double* cells, const double* first,
                                                    const double* second, double* keepFirst, double* keepSecond,
                                                    const double* factor) {
  if (g.sizeP == g.sizeQ) {
    switch (g.sizeP) {
      case 2: return PairSweepBody<2, kPending, kKeep>(g, cells, first, second, keepFirst, keepSecond, factor);
      case 3: return PairSweepBody<3, kPending, kKeep>(g, cells, first, second, keepFirst, keepSecond, factor);
      case 4: return PairSweepBody<4, kPending, kKeep>(g, cells, first, second, keepFirst, keepSecond, factor);
      case 5: return PairSweepBody<5, kPending, kKeep>(g, cells, first, second, keepFirst, keepSecond, factor);
      case 6: return PairSweepBody<6, kPending, kKeep>(g, cells, first, second, keepFirst, keepSecond, factor);
      default: break;
    }
  }
  return PairSweepBody<0, kPending, kKeep>(g, cells, first, second, keepFirst, keepSecond, factor);
}

// The lines' ratios reach a margin table's own ratios (`also`, laid out as the cells) row by
// row afterwards: written block by block as well, they made the sweep wait on memory.
[[gnu::always_inline]] inline void JoinPairRatios(const PairSweep& g, double* __restrict also, AlsoMode alsoMode,
                                                  const double* __restrict first, const double* __restrict second) {
  std::array<std::ptrdiff_t, MaxFactors> count{};
  std::ptrdiff_t x = 0, a = 0, b = 0;
  for (;;) {
    double* __restrict y = also + x;
    const double* __restrict alongP = first + a;
    const double* __restrict alongQ = second + b;
    if (alsoMode == AlsoSet) {
      for (std::ptrdiff_t j = 0; j < g.run; ++j) y[j] = alongP[j] * alongQ[j];
    } else {
      for (std::ptrdiff_t j = 0; j < g.run; ++j) y[j] = y[j] * alongP[j] * alongQ[j];
    }
    int i = 0;
    for (; i < g.rows; ++i) {
      const auto k = static_cast<size_t>(i);
      x += g.rowX[k];
      a += g.rowA[k];
      b += g.rowB[k];
      if (++count[k] < g.rowSize[k]) break;
      x -= g.rowX[k] * g.rowSize[k];
      a -= g.rowA[k] * g.rowSize[k];
      b -= g.rowB[k] * g.rowSize[k];
      count[k] = 0;
    }
    if (i >= g.rows) break;
  }
}

// factor == nullptr: nothing pending. A pending factor only comes with the whole table, which
// keeps no ratios; a margin table's ratios pass through the scratch tables keepFirst and
// keepSecond (sized as the margins).
[[gnu::always_inline]] inline double PairSweepAny(const PairSweep& g, double* cells, double* also, AlsoMode alsoMode,
                                                  const double* first, const double* second, double* keepFirst,
                                                  double* keepSecond, const double* factor) {
  if (factor != nullptr) return PairSweepSized<true, false>(g, cells, first, second, nullptr, nullptr, factor);
  if (alsoMode == AlsoNone) return PairSweepSized<false, false>(g, cells, first, second, nullptr, nullptr, nullptr);
  const double largest = PairSweepSized<false, true>(g, cells, first, second, keepFirst, keepSecond, nullptr);
  JoinPairRatios(g, also, alsoMode, keepFirst, keepSecond);
  return largest;
}

// The block sweep pays off only with eight-double vectors (with four it was slower than two
// plain sweeps), so it is built for those alone.
__attribute__((target("avx512f"))) double PairSweepWidest(const PairSweep& g, double* cells, double* also,
                                                          AlsoMode alsoMode, const double* first,
                                                          const double* second, double* keepFirst,
                                                          double* keepSecond, const double* factor) {
  return PairSweepAny(g, cells, also, alsoMode, first, second, keepFirst, keepSecond, factor);
}

bool PairSweepPays() { return VectorWidth() >= 8; }

// The largest |observed - fitted| of the two margins.
double PairSweepBest(const PairSweep& g, double* cells, double* also, AlsoMode alsoMode, const double* first,
                     const double* second, double* keepFirst, double* keepSecond, const double* factor) {
  return PairSweepWidest(g, cells, also, alsoMode, first, second, keepFirst, keepSecond, factor);
}
#else
bool PairSweepPays() { return false; }

double PairSweepBest(const PairSweep&, double*, double*, AlsoMode, const double*, const double*, double*, double*,
                     const double*) {
  return 0;
}
#endif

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
  bool Plan(const integer7& levels, int nFactors, FactorMask cover, FactorMask scaleSet, FactorMask sumSet) {
    std::array<int, MaxFactors> factors{};
    std::array<std::ptrdiff_t, MaxFactors> step{};  // stride of each factor in the factor table
    int p = 0;
    std::ptrdiff_t nextF = 1;
    for (int f = 1; f <= nFactors; ++f) {
      if ((cover & Bit(f)) == 0) continue;
      step[static_cast<size_t>(p)] = (scaleSet & Bit(f)) != 0 ? nextF : 0;
      if ((scaleSet & Bit(f)) != 0) nextF *= levels[f];
      factors[static_cast<size_t>(p++)] = f;
    }
    if (p < 2 || sumSet != (cover & ~Bit(factors[0]))) return false;
    width = levels[factors[0]];
    if (width < 2 || width > kMaxWidth) return false;
    int k = 1;
    block = 1;
    while (k < p && block % 8 != 0) block *= levels[factors[static_cast<size_t>(k++)]];
    if (block % 8 != 0 || block / 8 > kMaxTypes) return false;
    types = static_cast<int>(block / 8);
    if (scaleSet == 0) direct = false;  // nothing to scale by: the tables below stay unused
    // The factor entry of each line's first cell along the block, by an odometer: a plan is made
    // for every such sweep, and divisions per line and factor showed in its time.
    std::array<std::ptrdiff_t, 8 * kMaxTypes> lineBase;
    if (scaleSet != 0) {
      std::array<std::ptrdiff_t, MaxFactors> digit{};
      std::ptrdiff_t at = 0;
      for (std::ptrdiff_t line = 0; line < block; ++line) {
        lineBase[static_cast<size_t>(line)] = at;
        for (int f = 1; f < k; ++f) {
          const auto u = static_cast<size_t>(f);
          at += step[u];
          if (++digit[u] < levels[factors[u]]) break;
          at -= step[u] * levels[factors[u]];
          digit[u] = 0;
        }
      }
    }
    // The factor entry of each cell of a chunk of type t.
    auto entries = [&](int t) {
      std::array<std::ptrdiff_t, 8 * kMaxWidth> entry{};
      for (int d = 0; d < 8; ++d) {
        const std::ptrdiff_t base = lineBase[static_cast<size_t>(8 * t + d)];
        for (int i = 0; i < width; ++i) entry[static_cast<size_t>(d * width + i)] = base + i * step[0];
      }
      return entry;
    };
    for (int t = 0; t < types && direct && scaleSet != 0; ++t) {
      const auto entry = entries(t);
      for (int c = 0; c < 8 * width; ++c) direct = direct && entry[static_cast<size_t>(c)] == entry[0] + c;
      from[static_cast<size_t>(t)] = entry[0];
    }
    for (int t = 0; t < types && !direct && scaleSet != 0; ++t) {
      const auto entry = entries(t);
      const auto used = static_cast<std::ptrdiff_t>(8 * width);
      const std::ptrdiff_t low = *std::min_element(entry.begin(), entry.begin() + used);
      const std::ptrdiff_t high = *std::max_element(entry.begin(), entry.begin() + used);
      if (high - low >= 16) return false;
      from[static_cast<size_t>(t)] = low;
      for (int c = 0; c < 8 * width; ++c) {
        spread[static_cast<size_t>(t)][static_cast<size_t>(c / 8)][c % 8] = entry[static_cast<size_t>(c)] - low;
      }
    }
    for (; k < p; ++k) {
      size[static_cast<size_t>(outer)] = levels[factors[static_cast<size_t>(k)]];
      strideF[static_cast<size_t>(outer)] = step[static_cast<size_t>(k)];
      ++outer;
    }
    return true;
  }
};

// Lane l of `out` takes entry index[l] of the sixteen in a and then b.
template <const std::array<int, 8>& kIndex>
[[gnu::always_inline]] inline void Pick(Lanes8& out, const Lanes8& a, const Lanes8& b) {
  out = __builtin_shufflevector(a, b, kIndex[0], kIndex[1], kIndex[2], kIndex[3], kIndex[4], kIndex[5], kIndex[6],
                                kIndex[7]);
}

// Entries kParity, 2 + kParity, ... of the sixteen in two vectors.
template <int kParity>
constexpr std::array<int, 8> kAlternate = {kParity, 2 + kParity, 4 + kParity, 6 + kParity,
                                           8 + kParity, 10 + kParity, 12 + kParity, 14 + kParity};

// Gathering lane k = entry kEvery * k + kPlace of kEvery vectors takes one shuffle per vector
// after the first: step kStep brings in vector kStep and keeps the lanes gathered so far.
constexpr std::array<int, 8> GatherStep(int every, int place, int step) {
  std::array<int, 8> index{};
  for (int k = 0; k < 8; ++k) {
    const int source = every * k + place;
    if (step == 1) {
      index[static_cast<size_t>(k)] = source < 16 ? source : 0;
    } else {
      index[static_cast<size_t>(k)] = source >= 8 * step && source < 8 * step + 8 ? 8 + source - 8 * step : k;
    }
  }
  return index;
}
template <int kEvery, int kPlace, int kStep>
constexpr std::array<int, 8> kGatherStep = GatherStep(kEvery, kPlace, kStep);

// Lane k of `gathered` = entry kEvery * k + kPlace of the vectors v.
template <int kEvery, int kPlace, int kStep = 1>
[[gnu::always_inline]] inline void Gather(const Lanes8* v, Lanes8& gathered) {
  if constexpr (kStep == 1) {
    Pick<kGatherStep<kEvery, kPlace, 1>>(gathered, v[0], v[1]);
    Gather<kEvery, kPlace, 2>(v, gathered);
  } else if constexpr (kStep < kEvery) {
    Lanes8 more;
    Pick<kGatherStep<kEvery, kPlace, kStep>>(more, gathered, v[kStep]);
    gathered = more;
    Gather<kEvery, kPlace, kStep + 1>(v, gathered);
  }
}

// Lane k of `totals` = the sum of entries kEvery * k ... kEvery * k + kEvery - 1 of kEvery
// vectors.
template <int kEvery>
[[gnu::always_inline]] inline void SumRuns(const Lanes8* v, Lanes8& totals) {
  if constexpr (kEvery == 1) {
    totals = v[0];
  } else if constexpr (kEvery % 2 == 0) {
    // Adjacent pairs first: half as many vectors, runs half as long.
    std::array<Lanes8, kEvery / 2> pairs;
    for (int m = 0; m < kEvery / 2; ++m) {
      Lanes8 even, odd;
      Pick<kAlternate<0>>(even, v[2 * m], v[2 * m + 1]);
      Pick<kAlternate<1>>(odd, v[2 * m], v[2 * m + 1]);
      pairs[static_cast<size_t>(m)] = even + odd;
    }
    SumRuns<kEvery / 2>(pairs.data(), totals);
  } else {
    totals = Lanes8{};
    [&]<int... kPlace>(std::integer_sequence<int, kPlace...>) {
      (
          [&] {
            Lanes8 gathered;
            Gather<kEvery, kPlace>(v, gathered);
            totals += gathered;
          }(),
          ...);
    }(std::make_integer_sequence<int, kEvery>{});
  }
}

// Lane l of `out` becomes entry index[l] of the sixteen in a and then b.
[[gnu::always_inline]] inline void Spread2(Lanes8& out, const Lanes8& a, const Lanes8& b, const Indices8& index) {
#if defined(__clang__)
  for (int l = 0; l < 8; ++l) out[l] = index[l] < 8 ? a[index[l]] : b[index[l] - 8];
#else
  out = __builtin_shuffle(a, b, index);
#endif
}

// Lane l of the cells' vector u lies on line (8 u + l) / kWidth of its chunk.
template <int kWidth, int kVector>
constexpr std::array<int, 8> kLineOf = {(8 * kVector) / kWidth,     (8 * kVector + 1) / kWidth,
                                        (8 * kVector + 2) / kWidth, (8 * kVector + 3) / kWidth,
                                        (8 * kVector + 4) / kWidth, (8 * kVector + 5) / kWidth,
                                        (8 * kVector + 6) / kWidth, (8 * kVector + 7) / kWidth};

// The cells' vector u of a chunk times the ratio of its line (lane by lane in `ratio`).
template <int kWidth, int kVector = 0>
[[gnu::always_inline]] inline void ScaleLines(Lanes8* v, const Lanes8& ratio, Lanes8* spreadOut) {
  if constexpr (kVector < kWidth) {
    Pick<kLineOf<kWidth, kVector>>(spreadOut[kVector], ratio, ratio);
    v[kVector] *= spreadOut[kVector];
    ScaleLines<kWidth, kVector + 1>(v, ratio, spreadOut);
  }
}

// kDirect: the factor entries run along with the cells. kAdjust: the lines are not summed into
// `s` but measured against `o` (the observed margin) and adjusted, as AdjustMargin does, and
// `widest` keeps the largest |observed - fitted|.
template <int kWidth, bool kScale, bool kDirect, AlsoMode kAlso, bool kAdjust>
[[gnu::always_inline]] inline void LineSweepBody(const LineSweep& g, double* __restrict x, double* __restrict y,
                                                 const double* __restrict factor, double* __restrict s,
                                                 const double* __restrict o, std::ptrdiff_t cellCount,
                                                 Lanes8& widest) {
  std::array<std::ptrdiff_t, MaxFactors> count{};
  std::ptrdiff_t base = 0;
  const double* end = x + cellCount;
  while (x < end) {
    for (int t = 0; t < g.types; ++t) {
      std::array<Lanes8, kWidth> v, by;
      for (int u = 0; u < kWidth; ++u) std::memcpy(&v[static_cast<size_t>(u)], x + 8 * u, sizeof(Lanes8));
      if constexpr (kScale) {
        Lanes8 low, high;
        const double* window = factor + base + g.from[static_cast<size_t>(t)];
        if constexpr (!kDirect) {
          std::memcpy(&low, window, sizeof low);
          std::memcpy(&high, window + 8, sizeof high);
        }
        for (int u = 0; u < kWidth; ++u) {
          if constexpr (kDirect) {
            std::memcpy(&by[static_cast<size_t>(u)], window + 8 * u, sizeof(Lanes8));
          } else {
            Spread2(by[static_cast<size_t>(u)], low, high, g.spread[static_cast<size_t>(t)][static_cast<size_t>(u)]);
          }
          v[static_cast<size_t>(u)] *= by[static_cast<size_t>(u)];
        }
      } else {
        by.fill(Lanes8{} + 1.0);
      }
      Lanes8 totals;
      SumRuns<kWidth>(v.data(), totals);
      if constexpr (kAdjust) {
        Lanes8 wanted;
        std::memcpy(&wanted, o, sizeof wanted);
        const Lanes8 difference = wanted - totals;
        const Lanes8 gap = difference < Lanes8{} ? -difference : difference;
        widest = gap > widest ? gap : widest;
        const Lanes8 one = Lanes8{} + 1.0;
        const auto positive = totals > Lanes8{};
        const Lanes8 ratio = (positive ? wanted : one) / (positive ? totals : one);
        std::array<Lanes8, kWidth> spread;
        ScaleLines<kWidth>(v.data(), ratio, spread.data());
        // The ratios take the scale factor and the adjustment together.
        for (int u = 0; u < kWidth; ++u) by[static_cast<size_t>(u)] *= spread[static_cast<size_t>(u)];
      } else {
        std::memcpy(s, &totals, sizeof totals);
      }
      if constexpr (kScale || kAdjust) {
        for (int u = 0; u < kWidth; ++u) {
          std::memcpy(x + 8 * u, &v[static_cast<size_t>(u)], sizeof(Lanes8));
          if constexpr (kAlso == AlsoSet) std::memcpy(y + 8 * u, &by[static_cast<size_t>(u)], sizeof(Lanes8));
          if constexpr (kAlso == AlsoScale) {
            Lanes8 other;
            std::memcpy(&other, y + 8 * u, sizeof other);
            other *= by[static_cast<size_t>(u)];
            std::memcpy(y + 8 * u, &other, sizeof other);
          }
        }
      }
      x += 8 * kWidth;
      if constexpr (kAlso != AlsoNone) y += 8 * kWidth;
      if constexpr (kAdjust) {
        o += 8;
      } else {
        s += 8;
      }
    }
    for (int i = 0; i < g.outer; ++i) {
      const auto k = static_cast<size_t>(i);
      base += g.strideF[k];
      if (++count[k] < g.size[k]) break;
      base -= g.strideF[k] * g.size[k];
      count[k] = 0;
    }
  }
}

template <bool kScale, bool kDirect, AlsoMode kAlso, bool kAdjust>
[[gnu::always_inline]] inline void LineSweepSized(const LineSweep& g, double* cells, double* also,
                                                  const double* factor, double* sums, const double* observed,
                                                  std::ptrdiff_t cellCount, Lanes8& widest) {
  switch (g.width) {
    case 2: LineSweepBody<2, kScale, kDirect, kAlso, kAdjust>(g, cells, also, factor, sums, observed, cellCount, widest); break;
    case 3: LineSweepBody<3, kScale, kDirect, kAlso, kAdjust>(g, cells, also, factor, sums, observed, cellCount, widest); break;
    case 4: LineSweepBody<4, kScale, kDirect, kAlso, kAdjust>(g, cells, also, factor, sums, observed, cellCount, widest); break;
    case 5: LineSweepBody<5, kScale, kDirect, kAlso, kAdjust>(g, cells, also, factor, sums, observed, cellCount, widest); break;
    default: LineSweepBody<6, kScale, kDirect, kAlso, kAdjust>(g, cells, also, factor, sums, observed, cellCount, widest); break;
  }
}

template <AlsoMode kAlso, bool kAdjust>
[[gnu::always_inline]] inline void LineSweepAny(const LineSweep& g, double* cells, double* also, const double* factor,
                                                double* sums, const double* observed, std::ptrdiff_t cellCount,
                                                Lanes8& widest) {
  if (factor == nullptr) {
    LineSweepSized<false, false, kAlso, kAdjust>(g, cells, also, nullptr, sums, observed, cellCount, widest);
  } else if (g.direct) {
    LineSweepSized<true, true, kAlso, kAdjust>(g, cells, also, factor, sums, observed, cellCount, widest);
  } else {
    LineSweepSized<true, false, kAlso, kAdjust>(g, cells, also, factor, sums, observed, cellCount, widest);
  }
}

// sums: the totals of a summing sweep; observed: the margin an adjusting one measures against.
template <bool kAdjust>
[[gnu::always_inline]] inline double LineSweepMode(const LineSweep& g, AlsoMode alsoMode, double* cells, double* also,
                                                   const double* factor, double* sums, const double* observed,
                                                   std::ptrdiff_t cellCount) {
  Lanes8 widest{};
  if (alsoMode == AlsoSet) {
    LineSweepAny<AlsoSet, kAdjust>(g, cells, also, factor, sums, observed, cellCount, widest);
  } else if (alsoMode == AlsoScale) {
    LineSweepAny<AlsoScale, kAdjust>(g, cells, also, factor, sums, observed, cellCount, widest);
  } else {
    LineSweepAny<AlsoNone, kAdjust>(g, cells, nullptr, factor, sums, observed, cellCount, widest);
  }
  double largest = 0;
  for (int l = 0; l < 8; ++l) largest = widest[l] > largest ? widest[l] : largest;
  return largest;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Built for eight-double vectors only. factor == nullptr: the cells are only summed.
__attribute__((target("avx512f"))) void LineSweepWidest(const LineSweep& g, AlsoMode alsoMode, double* cells,
                                                        double* also, const double* factor, double* sums,
                                                        std::ptrdiff_t cellCount) {
  LineSweepMode<false>(g, factor != nullptr ? alsoMode : AlsoNone, cells, also, factor, sums, nullptr, cellCount);
}

// The term over all factors of the cover but the first, adjusted along the lines, after the
// cells are scaled by `factor` (nullptr: none); the largest |observed - fitted| is returned.
__attribute__((target("avx512f"))) double LineAdjustWidest(const LineSweep& g, AlsoMode alsoMode, double* cells,
                                                           double* also, const double* factor,
                                                           const double* observed, std::ptrdiff_t cellCount) {
  return LineSweepMode<true>(g, alsoMode, cells, also, factor, nullptr, observed, cellCount);
}

// False (nothing done) where the sweep does not pay off.
bool LineSweepBest(const LineSweep& g, AlsoMode alsoMode, double* cells, double* also, const double* factor,
                   double* sums, std::ptrdiff_t cellCount) {
  if (VectorWidth() < 8) return false;
  LineSweepWidest(g, alsoMode, cells, also, factor, sums, cellCount);
  return true;
}

bool LineAdjustPays() { return VectorWidth() >= 8; }

double LineAdjustBest(const LineSweep& g, AlsoMode alsoMode, double* cells, double* also, const double* factor,
                      const double* observed, std::ptrdiff_t cellCount) {
  return LineAdjustWidest(g, alsoMode, cells, also, factor, observed, cellCount);
}
#else
bool LineSweepBest(const LineSweep&, AlsoMode, double*, double*, const double*, double*, std::ptrdiff_t) {
  return false;
}

bool LineAdjustPays() { return false; }

double LineAdjustBest(const LineSweep&, AlsoMode, double*, double*, const double*, const double*, std::ptrdiff_t) {
  return 0;
}
#endif

// A summing sweep (see Sweep): by columns where the shape allows, plainly otherwise. factor ==
// nullptr: the cells are only summed.
template <AlsoMode kAlso>
void SumSweep(const integer7& levels, int nFactors, FactorMask cover, FactorMask scaleSet, FactorMask sumSet,
              double* cells, double* also, const double* factor, double* sums) {
  if (VectorWidth() >= 8) {
    LineSweep lines;
    if (lines.Plan(levels, nFactors, cover, factor != nullptr ? scaleSet : 0, sumSet) &&
        LineSweepBest(lines, kAlso, cells, also, factor, sums, SizeOf(cover, levels, nFactors))) {
      return;
    }
  }
  ColumnSweep g;
  if (g.Plan(levels, nFactors, cover, factor != nullptr ? scaleSet : 0, sumSet, VectorWidth() >= 8) &&
      ColumnSweepBest(g, kAlso, cells, also, factor, sums)) {
    return;
  }
  if (factor == nullptr) {
    Sweep<false, AlsoNone, true>(levels, nFactors, cover, 0, sumSet, cells, nullptr, nullptr, sums);
  } else {
    Sweep<true, kAlso, true>(levels, nFactors, cover, scaleSet, sumSet, cells, also, factor, sums);
  }
}

// Measures a margin against the observed one and adjusts it: the largest |observed - fitted|
// is returned, every fitted total above 0 becomes the observed total and its ratio joins the
// level's adjustments (replaces them when kFirst); a fitted total of 0 leaves its slice as it
// is. The divisions dominate, so they run two at a time where the processor allows.
template <bool kFirst>
double AdjustMargin(const double* __restrict s, double* __restrict t, double* __restrict r, size_t count) {
  double largest = 0;
  size_t j = 0;
#if defined(__SSE2__)
  const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0), sign = _mm_set1_pd(-0.0);
  __m128d widest = zero;
  for (; j + 2 <= count; j += 2) {
    const __m128d observed = _mm_loadu_pd(s + j), fitted = _mm_loadu_pd(t + j);
    widest = _mm_max_pd(_mm_andnot_pd(sign, _mm_sub_pd(observed, fitted)), widest);
    const __m128d positive = _mm_cmpgt_pd(fitted, zero);
    const __m128d numerator = _mm_or_pd(_mm_and_pd(positive, observed), _mm_andnot_pd(positive, one));
    const __m128d divisor = _mm_or_pd(_mm_and_pd(positive, fitted), _mm_andnot_pd(positive, one));
    const __m128d ratio = _mm_div_pd(numerator, divisor);
    _mm_storeu_pd(r + j, kFirst ? ratio : _mm_mul_pd(_mm_loadu_pd(r + j), ratio));
    _mm_storeu_pd(t + j, _mm_or_pd(_mm_and_pd(positive, observed), _mm_andnot_pd(positive, fitted)));
  }
  double lanes[2];
  _mm_storeu_pd(lanes, widest);
  largest = std::max(lanes[0], lanes[1]);
#endif
  for (; j < count; ++j) {
    const double observed = s[j], fitted = t[j];
    const double gap = std::fabs(observed - fitted);
    largest = gap > largest ? gap : largest;
    const bool positive = fitted > 0;
    const double ratio = (positive ? observed : 1.0) / (positive ? fitted : 1.0);
    if constexpr (kFirst) {
      r[j] = ratio;
    } else {
      r[j] *= ratio;
    }
    t[j] = positive ? observed : fitted;
  }
  return largest;
}

// The same on the whole table, where no ratios are kept.
double SetMargin(const double* __restrict s, double* __restrict t, size_t count) {
  double largest = 0;
  for (size_t i = 0; i < count; ++i) {
    const double gap = std::fabs(s[i] - t[i]);
    largest = gap > largest ? gap : largest;
    t[i] = t[i] > 0 ? s[i] : t[i];
  }
  return largest;
}

// The fitted table is kept as a stack of margin tables over nested factor sets (covers). The
// bottom is the whole table; each level above holds the current fitted margin over its cover
// and the product of the adjustments made on it since it was pushed, which reaches the level
// below only when the level is popped. A term is adjusted on a level whose cover is exactly the
// term, so a run of consecutive terms that share a small cover costs sweeps of that cover's
// margin instead of whole-table sweeps; terms that leave out one factor of a level's cover
// (two at a time, or the first factor alone) are adjusted on that level along its lines. Only
// the order of summation differs from adjusting the whole table term by term.
class Fitter {
 public:
  // The whole table is fitted in place in `expected` (entry 0 unused).
  Fitter(const TConTableRec& table, const std::vector<FactorMask>& terms, std::vector<double>& expected)
      : levels_(table.NLevels), n_(table.NFactors), terms_(terms) {
    stack_[0].cover = (FactorMask{1} << n_) - 1;
    expected.resize(table.OBS.size());
    expected[0] = 0;
    stack_[0].cells = expected.data() + 1;
  }

  // Observed margins of every term, each summed from the smallest margin already known that
  // contains it; zero margins counted and their cells marked.
  void ObserveMargins(const dynInteger& obs, std::vector<int32_t>& zeroMargins, std::vector<bool>* cellInDf) {
    const FactorMask all = stack_[0].cover;
    // The counts are summed from the whole-table cells, which StartFrom overwrites afterwards.
    double* counts = stack_[0].cells;
    for (size_t c = 1; c < obs.size(); ++c) counts[c - 1] = std::max(obs[c], 0);
    observed_.assign(terms_.size(), {});
    zeroMargins.assign(terms_.size(), 0);
    for (size_t k = 0; k < terms_.size(); ++k) {
      const FactorMask term = terms_[k];
      FactorMask parent = all;
      double* source = counts;
      for (size_t j = 0; j < k; ++j) {
        if (Contains(terms_[j], term) && SizeOf(terms_[j], levels_, n_) < SizeOf(parent, levels_, n_)) {
          parent = terms_[j];
          source = observed_[j].data();
        }
      }
      auto& margin = observed_[k];
      margin.assign(static_cast<size_t>(SizeOf(term, levels_, n_)), 0.0);
      double* sum = margin.data();
      SumSweep<AlsoNone>(levels_, n_, parent, 0, term, source, nullptr, nullptr, sum);  // reads source only
      const auto zeros = std::count_if(margin.begin(), margin.end(), [](double s) { return s <= 0; });
      zeroMargins[k] = static_cast<int32_t>(zeros);
      if (zeros > 0 && cellInDf != nullptr) {
        Walk(levels_, n_, all, term, 0, [&](std::ptrdiff_t x, std::ptrdiff_t a, std::ptrdiff_t) {
          if (sum[a] <= 0) (*cellInDf)[static_cast<size_t>(x) + 1] = false;
        });
      }
    }
  }

  // The first adjustment of a fit, from 1.0 in every cell: the fitted margin of the first term
  // is its slice size, and structural zeros become 0 for good.
  double StartFrom(const dynInteger& obs) {
    const FactorMask all = stack_[0].cover;
    const FactorMask first = terms_[0];
    const double sliceSize = static_cast<double>(SizeOf(all, levels_, n_) / SizeOf(first, levels_, n_));
    const double* s = observed_[0].data();
    double* e = stack_[0].cells;
    const int32_t* counts = obs.data() + 1;
    Walk(levels_, n_, all, first, 0, [&](std::ptrdiff_t x, std::ptrdiff_t a, std::ptrdiff_t) {
      e[x] = counts[x] < 0 ? 0.0 : (s[a] * 1.0) / sliceSize;
    });
    double deviation = 0;
    for (const double total : observed_[0]) deviation = std::max(deviation, std::fabs(total - sliceSize));
    return deviation;
  }

  // Adjusts term k, or terms k and k + 1 together where they suit a pair sweep; returns how
  // many terms were adjusted.
  size_t Step(size_t k, double& deviation) {
    if (k + 1 < terms_.size() && AdjustPair(k, deviation)) return 2;
    Adjust(k, deviation);
    return 1;
  }

  void Adjust(size_t k, double& deviation) {
    const FactorMask term = terms_[k];
    while (depth_ > 0 && !Contains(stack_[depth_].cover, term)) Pop();
    while (stack_[depth_].cover != term) {
      if (AdjustLines(k, deviation)) return;
      Push(CoverFor(k));
    }
    Level& top = stack_[depth_];
    ApplyPending(top);
    const size_t count = observed_[k].size();
    if (depth_ > 0) {
      deviation = std::max(deviation, top.unitR ? AdjustMargin<true>(observed_[k].data(), top.cells, top.R.data(), count)
                                                : AdjustMargin<false>(observed_[k].data(), top.cells, top.R.data(), count));
      top.unitR = false;
    } else {
      deviation = std::max(deviation, SetMargin(observed_[k].data(), top.cells, count));
    }
  }

  // A term alone in its run that leaves out only the first factor of the level's cover is
  // adjusted along that factor's lines in one sweep of the level (a factor pending on it
  // included), in place of pushing a level for it.
  bool AdjustLines(size_t k, double& deviation) {
    Level& top = stack_[depth_];
    const FactorMask term = terms_[k];
    const FactorMask first = top.cover & (~top.cover + 1);
    if (term != (top.cover & ~first) || CoverFor(k) != term || !LineAdjustPays()) return false;
    LineSweep lines;
    if (!lines.Plan(levels_, n_, top.cover, top.hasPending ? top.pendingCover : 0, term)) return false;
    const AlsoMode alsoMode = depth_ == 0 ? AlsoNone : top.unitR ? AlsoSet : AlsoScale;
    const double largest =
        LineAdjustBest(lines, alsoMode, top.cells, depth_ > 0 ? top.R.data() : nullptr,
                       top.hasPending ? top.pending.data() : nullptr, observed_[k].data(), SizeOf(top.cover, levels_, n_));
    deviation = std::max(deviation, largest);
    top.hasPending = false;
    if (depth_ > 0) top.unitR = false;
    return true;
  }

  void Finish() {
    while (depth_ > 0) Pop();
    ApplyPending(stack_[0]);
  }

  // Two terms that each leave out one factor of their union are adjusted together on the level
  // over that union (pushed if need be, as Adjust would on its way to the first term).
  bool AdjustPair(size_t k, double& deviation) {
    const FactorMask first = terms_[k], second = terms_[k + 1];
    const FactorMask both = first | second;
    const int size = std::popcount(both);
    if (std::popcount(first) != size - 1 || std::popcount(second) != size - 1) return false;
    const int p = std::countr_zero(both & ~first) + 1, q = std::countr_zero(both & ~second) + 1;
    if (!PairSweepPays()) return false;
    PairSweep g;
    if (!g.Plan(levels_, n_, both, p, q, 0)) return false;
    while (depth_ > 0 && !Contains(stack_[depth_].cover, both)) Pop();
    if (depth_ > 0 || both != stack_[0].cover) {
      while (stack_[depth_].cover != both) Push(CoverFor(k));
      Level& top = stack_[depth_];
      ApplyPending(top);
      // Buffers only grow, as in Push.
      if (keepFirst_.size() < observed_[k].size()) keepFirst_.resize(observed_[k].size());
      if (keepSecond_.size() < observed_[k + 1].size()) keepSecond_.resize(observed_[k + 1].size());
      const double largest = PairSweepBest(g, top.cells, top.R.data(), top.unitR ? AlsoSet : AlsoScale,
                                           observed_[k].data(), observed_[k + 1].data(), keepFirst_.data(),
                                           keepSecond_.data(), nullptr);
      deviation = std::max(deviation, largest);
      top.unitR = false;
      return true;
    }
    Level& bottom = stack_[0];
    if (bottom.hasPending) {
      // The pending factor is applied in the same sweep where its shape allows.
      PairSweep withPending;
      if (withPending.Plan(levels_, n_, both, p, q, bottom.pendingCover)) {
        g = withPending;
      } else {
        ApplyPending(bottom);
      }
    }
    const double* factor = bottom.hasPending ? bottom.pending.data() : nullptr;
    const double largest =
        PairSweepBest(g, bottom.cells, nullptr, AlsoNone, observed_[k].data(), observed_[k + 1].data(), nullptr,
                      nullptr, factor);
    deviation = std::max(deviation, largest);
    bottom.hasPending = false;
    return true;
  }

 private:
  struct Level {
    FactorMask cover = 0;
    std::vector<double> T;  // storage of the fitted margin over the cover (not used at the bottom)
    double* cells = nullptr;  // the fitted margin (the whole table at the bottom)
    std::vector<double> R;  // adjustments not yet applied to the level below
    bool unitR = true;      // no adjustment yet: R stands for 1.0 everywhere and is not filled
    std::vector<double> pending;  // a popped level's R, applied to neither T nor R yet
    FactorMask pendingCover = 0;
    bool hasPending = false;
  };

  // The largest set, smaller than the current cover, that holds the term and the run of
  // terms right after it.
  FactorMask CoverFor(size_t k) const {
    const FactorMask current = stack_[depth_].cover;
    const int limit = std::popcount(current);
    FactorMask cover = terms_[k];
    for (size_t j = k + 1; j < terms_.size(); ++j) {
      const FactorMask wider = cover | terms_[j];
      if (!Contains(current, wider) || std::popcount(wider) >= limit) break;
      cover = wider;
    }
    return cover;
  }

  void Push(FactorMask cover) {
    Level& below = stack_[depth_];
    Level& level = stack_[depth_ + 1];
    level.cover = cover;
    const auto size = static_cast<size_t>(SizeOf(cover, levels_, n_));
    // Buffers only grow: they pass between levels, and a shrink and regrow would clear them
    // again for nothing (every entry in use is written before it is read).
    if (level.T.size() < size) level.T.resize(size);
    level.cells = level.T.data();
    // Slack: two vectors of factor entries may be loaded from the last ones.
    if (level.R.size() < size + 16) level.R.resize(size + 16);
    level.unitR = true;
    level.hasPending = false;
    if (below.hasPending && depth_ > 0 && below.unitR) {
      SumSweep<AlsoSet>(levels_, n_, below.cover, below.pendingCover, cover, below.cells, below.R.data(),
                        below.pending.data(), level.cells);
      below.unitR = false;
    } else if (below.hasPending && depth_ > 0) {
      SumSweep<AlsoScale>(levels_, n_, below.cover, below.pendingCover, cover, below.cells, below.R.data(),
                          below.pending.data(), level.cells);
    } else if (below.hasPending) {
      SumSweep<AlsoNone>(levels_, n_, below.cover, below.pendingCover, cover, below.cells, nullptr,
                         below.pending.data(), level.cells);
    } else {
      SumSweep<AlsoNone>(levels_, n_, below.cover, 0, cover, below.cells, nullptr, nullptr, level.cells);
    }
    below.hasPending = false;
    ++depth_;
  }

  void Pop() {
    Level& top = stack_[depth_];
    Level& below = stack_[depth_ - 1];
    --depth_;
    if (top.unitR) {
      // Nothing adjusted here: what reaches the level below is at most the pending factor.
      if (top.hasPending) {
        below.pending.swap(top.pending);
        below.pendingCover = top.pendingCover;
        below.hasPending = true;
      }
      top.hasPending = false;
      return;
    }
    // The popped level's T is dropped, so a factor still pending on it only joins its R.
    if (top.hasPending) {
      Sweep<true, AlsoNone, false>(levels_, n_, top.cover, top.pendingCover, 0, top.R.data(), nullptr,
                                   top.pending.data(), nullptr);
    }
    below.pending.swap(top.R);
    below.pendingCover = top.cover;
    below.hasPending = true;
    top.hasPending = false;
  }

  void ApplyPending(Level& level) {
    if (!level.hasPending) return;
    if (&level == &stack_[0]) {
      Sweep<true, AlsoNone, false>(levels_, n_, level.cover, level.pendingCover, 0, level.cells, nullptr,
                                   level.pending.data(), nullptr);
    } else if (level.unitR) {
      Sweep<true, AlsoSet, false>(levels_, n_, level.cover, level.pendingCover, 0, level.cells, level.R.data(),
                                  level.pending.data(), nullptr);
    } else {
      Sweep<true, AlsoScale, false>(levels_, n_, level.cover, level.pendingCover, 0, level.cells, level.R.data(),
                                    level.pending.data(), nullptr);
    }
    level.unitR = false;
    level.hasPending = false;
  }

  const integer7& levels_;
  const int n_;
  const std::vector<FactorMask>& terms_;
  std::vector<std::vector<double>> observed_;
  std::vector<double> keepFirst_, keepSecond_;  // a margin table's pair sweep: the lines' ratios
  std::array<Level, MaxFactors + 1> stack_{};
  int depth_ = 0;
};

}  // namespace

int SetIpfVectorLimit(int doubles) {
  const int previous = vectorLimit;
  vectorLimit = doubles;
  return previous;
}

IpfOutcome FitHierarchical(const TConTableRec& table, const std::vector<FactorMask>& terms, double converge,
                           int maxIterations, std::vector<double>& expected, std::vector<int32_t>& zeroMargins,
                           std::vector<bool>* cellInDf) {
  IpfOutcome outcome;
  if (terms.empty() || table.NCells < 1) {
    expected.assign(static_cast<size_t>(std::max(table.NCells, 0)) + 1, 0.0);
    return outcome;
  }
  Fitter fitter(table, terms, expected);
  fitter.ObserveMargins(table.OBS, zeroMargins, cellInDf);
  double deviation = fitter.StartFrom(table.OBS);
  outcome.passes = 1;
  for (;;) {
    for (size_t k = outcome.passes == 1 ? 1 : 0; k < terms.size();) k += fitter.Step(k, deviation);
    outcome.lastDeviation = deviation;
    outcome.converged = deviation < converge;
    if (outcome.converged || outcome.passes > maxIterations) break;
    ++outcome.passes;
    deviation = 0;
  }
  fitter.Finish();
  return outcome;
}

}  // namespace qora
