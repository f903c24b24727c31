// The plain sweeps, which run on any processor, and the plans of the vector sweeps.

#include "models/ipf_kernels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qora::ipf {

namespace {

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

// The divisions dominate, so they run two at a time where the processor allows.
template <bool kFirst>
double AdjustMarginWith(const double* __restrict s, double* __restrict t, double* __restrict r, size_t count) {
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

}  // namespace

void ScaleSweep(AlsoMode alsoMode, const integer7& levels, int nFactors, FactorMask cover, FactorMask scaleSet,
                double* cells, double* also, const double* factor) {
  switch (alsoMode) {
    case AlsoNone:
      Sweep<true, AlsoNone, false>(levels, nFactors, cover, scaleSet, 0, cells, nullptr, factor, nullptr);
      break;
    case AlsoScale:
      Sweep<true, AlsoScale, false>(levels, nFactors, cover, scaleSet, 0, cells, also, factor, nullptr);
      break;
    case AlsoSet:
      Sweep<true, AlsoSet, false>(levels, nFactors, cover, scaleSet, 0, cells, also, factor, nullptr);
      break;
  }
}

// Lines where they suit, then columns, then the plain sweep.
void SumSweep(AlsoMode alsoMode, const integer7& levels, int nFactors, FactorMask cover, FactorMask scaleSet,
              FactorMask sumSet, double* cells, double* also, const double* factor, double* sums) {
  if (factor == nullptr) scaleSet = 0;
  if (LineSweepPays()) {
    LineSweep lines;
    if (lines.Plan(levels, nFactors, cover, scaleSet, sumSet)) {
      LineSweepBest(lines, alsoMode, cells, also, factor, sums, SizeOf(cover, levels, nFactors));
      return;
    }
  }
  ColumnSweep g;
  if (g.Plan(levels, nFactors, cover, scaleSet, sumSet, VectorWidth() >= 8) &&
      ColumnSweepBest(g, alsoMode, cells, also, factor, sums)) {
    return;
  }
  if (factor == nullptr) {
    Sweep<false, AlsoNone, true>(levels, nFactors, cover, 0, sumSet, cells, nullptr, nullptr, sums);
    return;
  }
  switch (alsoMode) {
    case AlsoNone:
      Sweep<true, AlsoNone, true>(levels, nFactors, cover, scaleSet, sumSet, cells, nullptr, factor, sums);
      break;
    case AlsoScale:
      Sweep<true, AlsoScale, true>(levels, nFactors, cover, scaleSet, sumSet, cells, also, factor, sums);
      break;
    case AlsoSet:
      Sweep<true, AlsoSet, true>(levels, nFactors, cover, scaleSet, sumSet, cells, also, factor, sums);
      break;
  }
}

double AdjustMargin(bool first, const double* s, double* t, double* r, size_t count) {
  return first ? AdjustMarginWith<true>(s, t, r, count) : AdjustMarginWith<false>(s, t, r, count);
}

bool ColumnSweep::Plan(const integer7& levels, int nFactors, FactorMask cover, FactorMask scaleSet, FactorMask sumSet,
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

bool PairSweep::Plan(const integer7& levels, int nFactors, FactorMask cover, int p, int q, FactorMask pending) {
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

bool LineSweep::Plan(const integer7& levels, int nFactors, FactorMask cover, FactorMask scaleSet, FactorMask sumSet) {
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

}  // namespace qora::ipf
