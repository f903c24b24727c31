#pragma once
// The bodies of the vector sweeps (their plans are in ipf_kernels.h), as templates over the
// lanes they use. Only ipf_width.cpp includes this: there each body is built into a function
// compiled for the vector width it is chosen for.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "models/ipf_kernels.h"

namespace qora::ipf {

// Summing sweeps by columns.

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

// kColumns adjacent columns of lanes V, each totalled in a register of its own: the columns'
// additions are independent chains, so they overlap instead of each waiting on the one before.
// Each column's total is the same sum, in the same order, as one column taken alone.
template <class V, ColumnScale kScale, AlsoMode kAlso, int kColumns = 1>
[[gnu::always_inline]] inline void SumColumn(const ColumnSweep& g, double* __restrict x, double* __restrict y,
                                             const double* __restrict f, double* __restrict s,
                                             [[maybe_unused]] const Indices8* spread = nullptr) {
  constexpr int kLanes = sizeof(V) / sizeof(double);
  // Along the run the factor entries move with the cells, or one serves all (broadcast).
  constexpr int kEntryStep = kScale == ColumnEach ? kLanes : 0;
  std::array<V, kColumns> total{};
  for (int u = 0; u < g.summed; ++u) {
    const auto at = g.offX[static_cast<size_t>(u)];
    for (int c = 0; c < kColumns; ++c) {
      V cell;
      std::memcpy(&cell, x + at + c * kLanes, sizeof cell);
      if constexpr (kScale != ColumnPlain) {
        V by;
        if constexpr (kScale == ColumnGrouped) {
          V entries;
          std::memcpy(&entries, f + g.offF[static_cast<size_t>(u)], sizeof entries);
          Spread(by, entries, *spread);
        } else if constexpr (kScale == ColumnBroadcast) {
          by = V{} + f[g.offF[static_cast<size_t>(u)]];
        } else {
          std::memcpy(&by, f + g.offF[static_cast<size_t>(u)] + c * kEntryStep, sizeof by);
        }
        cell *= by;
        std::memcpy(x + at + c * kLanes, &cell, sizeof cell);
        if constexpr (kAlso == AlsoSet) std::memcpy(y + at + c * kLanes, &by, sizeof by);
        if constexpr (kAlso == AlsoScale) {
          V other;
          std::memcpy(&other, y + at + c * kLanes, sizeof other);
          other *= by;
          std::memcpy(y + at + c * kLanes, &other, sizeof other);
        }
      }
      total[static_cast<size_t>(c)] += cell;
    }
  }
  for (int c = 0; c < kColumns; ++c) std::memcpy(s + c * kLanes, &total[static_cast<size_t>(c)], sizeof(V));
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
        for (; j + 32 <= j1; j += 32) {
          SumColumn<Lanes8, kScale, kAlso, 4>(g, cells + x + j, kAlso != AlsoNone ? y + j : nullptr,
                                              factor + f + j * kStep, sums + s + j);
        }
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

// Pair sweeps.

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

// Line sweeps.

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

}  // namespace qora::ipf
