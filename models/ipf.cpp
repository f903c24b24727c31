// Iterative proportional fitting: the plan of a fit.
//
// DESIGN
//
// A fit adjusts, pass after pass, every present term's margin of the fitted table to the
// observed one, in term order (largest terms first). Done as written, each adjustment is two
// sweeps of the whole table (sum the margin, rescale the cells); the fitter gets the same
// adjustments, in the same order, from far fewer and cheaper sweeps. Its parts:
//
// - The plan (this file). Observed margins are summed once per fit (ObserveMargins). The
//   fitted table is kept as a stack of margin tables over nested factor sets (covers): the
//   bottom is the whole table; each level above holds the fitted margin over its cover and the
//   product R of the adjustments made on it since it was pushed. R reaches the level below
//   only when the level is popped, as a factor pending on that level, which is applied on
//   the way through its next sweep. A run of consecutive terms that share a small cover thus
//   costs sweeps of that cover's margin, not of the whole table. Each term is adjusted on the
//   level whose cover is the term itself (Adjust), except where a sweep of the level can
//   adjust along the level's lines directly:
//     * two consecutive terms that each leave out one factor of their union: a pair sweep of
//       the level over that union (AdjustPair);
//     * a term that leaves out only the cover's first factor: a line sweep (AdjustLines).
// - The sweep kernels (ipf_kernels.h, .cpp; bodies in ipf_vector_kernels.h). A push sums the
//   level below into the new margin (SumSweep, which takes the fastest of: a line sweep when
//   the sum leaves out only the first factor; a column sweep when the first factor is kept;
//   the plain sweep otherwise); a pop or an adjustment applies a pending factor (ScaleSweep,
//   or within the sweep that follows); an adjustment of a margin table is AdjustMargin.
// - The runtime choice of vector width (ipf_width.cpp): column sweeps need four- or
//   eight-double vectors, pair and line sweeps eight; without them the plain sweeps run.
// - The storage (IpfScratch): every margin table and its adjustments start on a cache line,
//   since the sweeps of a margin table run from the cache and a vector of eight doubles that
//   straddles two lines costs them two accesses (the whole table's sweeps wait on memory
//   either way, so it is fitted in place, in the caller's cells); and the storage is kept for
//   the next fit, so that a run of fits does not fault in fresh megabytes for each.
//
// Only the order of additions inside sums differs from adjusting the whole table term by
// term, so passes and fitted counts agree with the textbook loop up to rounding; for one
// processor the result is the same to the last bit on every run.
//
// One fit from start to end: FitHierarchical builds a Fitter over the table; ObserveMargins
// sums the observed margins, each from the smallest margin already known that contains it;
// StartFrom makes the first adjustment from 1.0 in every cell in closed form; then each pass
// calls Step for the terms in order (Step adjusts one term or a pair and says how many), and
// Finish pops every level so that the whole table holds the fitted counts.

#include "models/ipf.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "models/ipf_kernels.h"

namespace qora {

namespace {

using namespace ipf;

// The fitter: the plan above, carried out term by term.
class Fitter {
 public:
  // The whole table is fitted in place in `expected` (entry 0 unused); the margin tables live
  // in the storage of `scratch`, which the fitter hands back when it is done.
  Fitter(const TConTableRec& table, const std::vector<FactorMask>& terms, std::vector<double>& expected,
         IpfScratch& scratch)
      : levels_(table.NLevels), n_(table.NFactors), terms_(terms), scratch_(scratch) {
    static_assert(std::tuple_size_v<decltype(scratch.levels)> == std::tuple_size_v<decltype(stack_)>);
    SwapStorage();
    stack_[0].cover = (FactorMask{1} << n_) - 1;
    const auto cells = static_cast<size_t>(table.NCells);
    expected.resize(cells + 1);
    expected[0] = 0;
    stack_[0].cells = expected.data() + 1;
  }

  ~Fitter() { SwapStorage(); }

  Fitter(const Fitter&) = delete;
  Fitter& operator=(const Fitter&) = delete;

  // Observed margins of every term, each summed from the smallest margin already known that
  // contains it; zero margins counted and their cells marked.
  void ObserveMargins(const dynInteger& obs, std::vector<int32_t>& zeroMargins, std::vector<bool>* cellInDf) {
    const FactorMask all = stack_[0].cover;
    // The counts are summed from the whole-table cells, which StartFrom overwrites afterwards.
    double* counts = stack_[0].cells;
    for (size_t c = 1; c < obs.size(); ++c) counts[c - 1] = std::max(obs[c], 0);
    // Margins left from an earlier fit keep their storage; each is refilled below.
    observed_.resize(std::max(observed_.size(), terms_.size()));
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
      SumSweep(AlsoNone, levels_, n_, parent, 0, term, source, nullptr, nullptr, sum);  // reads source only
      const auto zeros = std::count_if(margin.begin(), margin.end(), [](double s) { return s <= 0; });
      zeroMargins[k] = static_cast<int32_t>(zeros);
      if (zeros > 0 && cellInDf != nullptr) {
        Walk(levels_, n_, all, term, [&](std::ptrdiff_t x, std::ptrdiff_t a) {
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
    Walk(levels_, n_, all, first, [&](std::ptrdiff_t x, std::ptrdiff_t a) {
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
    // The whole table is never the term: the saturated model is no fit.
    deviation = std::max(deviation, AdjustMargin(top.unitR, observed_[k].data(), top.cells, top.R.data(),
                                                 observed_[k].size()));
    top.unitR = false;
  }

  // A term alone in its run that leaves out only the first factor of the level's cover is
  // adjusted along that factor's lines in one sweep of the level (a factor pending on it
  // included), in place of pushing a level for it.
  bool AdjustLines(size_t k, double& deviation) {
    Level& top = stack_[depth_];
    const FactorMask term = terms_[k];
    const FactorMask first = top.cover & (~top.cover + 1);
    if (term != (top.cover & ~first) || CoverFor(k) != term || !LineSweepPays()) return false;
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
  // Trades the fitter's working storage with the kept storage: on construction it takes the
  // storage earlier fits left, on destruction it hands it back for the next fit.
  void SwapStorage() {
    for (size_t i = 0; i < stack_.size(); ++i) {
      stack_[i].T.swap(scratch_.levels[i].margin);
      stack_[i].R.swap(scratch_.levels[i].ratios);
      stack_[i].pending.swap(scratch_.levels[i].pending);
    }
    observed_.swap(scratch_.observed);
    keepFirst_.swap(scratch_.keepFirst);
    keepSecond_.swap(scratch_.keepSecond);
  }

  struct Level {
    FactorMask cover = 0;
    AlignedDoubles T;  // storage of the fitted margin over the cover (not used at the bottom)
    double* cells = nullptr;  // the fitted margin
    AlignedDoubles R;  // adjustments not yet applied to the level below
    bool unitR = true;      // no adjustment yet: R stands for 1.0 everywhere and is not filled
    AlignedDoubles pending;  // a popped level's R, applied to neither T nor R yet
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
      SumSweep(AlsoSet, levels_, n_, below.cover, below.pendingCover, cover, below.cells, below.R.data(),
               below.pending.data(), level.cells);
      below.unitR = false;
    } else if (below.hasPending && depth_ > 0) {
      SumSweep(AlsoScale, levels_, n_, below.cover, below.pendingCover, cover, below.cells, below.R.data(),
               below.pending.data(), level.cells);
    } else if (below.hasPending) {
      SumSweep(AlsoNone, levels_, n_, below.cover, below.pendingCover, cover, below.cells, nullptr,
               below.pending.data(), level.cells);
    } else {
      SumSweep(AlsoNone, levels_, n_, below.cover, 0, cover, below.cells, nullptr, nullptr, level.cells);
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
      ScaleSweep(AlsoNone, levels_, n_, top.cover, top.pendingCover, top.R.data(), nullptr, top.pending.data());
    }
    below.pending.swap(top.R);
    below.pendingCover = top.cover;
    below.hasPending = true;
    top.hasPending = false;
  }

  void ApplyPending(Level& level) {
    if (!level.hasPending) return;
    if (&level == &stack_[0]) {
      ScaleSweep(AlsoNone, levels_, n_, level.cover, level.pendingCover, level.cells, nullptr,
                 level.pending.data());
    } else if (level.unitR) {
      ScaleSweep(AlsoSet, levels_, n_, level.cover, level.pendingCover, level.cells, level.R.data(),
                 level.pending.data());
    } else {
      ScaleSweep(AlsoScale, levels_, n_, level.cover, level.pendingCover, level.cells, level.R.data(),
                 level.pending.data());
    }
    level.unitR = false;
    level.hasPending = false;
  }

  const integer7& levels_;
  const int n_;
  const std::vector<FactorMask>& terms_;
  IpfScratch& scratch_;
  std::vector<AlignedDoubles> observed_;  // by term; entries past the terms are left over
  AlignedDoubles keepFirst_, keepSecond_;  // a margin table's pair sweep: the lines' ratios
  std::array<Level, MaxFactors + 1> stack_{};
  int depth_ = 0;
};

}  // namespace

void FitEmptyModel(const TConTableRec& table, std::vector<double>& expected) {
  const auto cells = static_cast<size_t>(std::max(table.NCells, 0));
  expected.assign(cells + 1, 0.0);
  const auto free = static_cast<size_t>(std::count_if(table.OBS.begin() + 1, table.OBS.begin() + 1 + static_cast<std::ptrdiff_t>(cells),
                                                      [](int32_t o) { return o >= 0; }));
  if (free == 0) return;
  // A structural zero holds no case, so the cases are spread over the other cells alone.
  const double each = static_cast<double>(GrandTotal(table)) / static_cast<double>(free);
  for (size_t c = 1; c <= cells; ++c) {
    if (table.OBS[c] >= 0) expected[c] = each;
  }
}

IpfOutcome FitHierarchical(const TConTableRec& table, const std::vector<FactorMask>& terms, double converge,
                           int maxIterations, std::vector<double>& expected, std::vector<int32_t>& zeroMargins,
                           std::vector<bool>* cellInDf) {
  IpfScratch scratch;
  return FitHierarchical(table, terms, converge, maxIterations, expected, zeroMargins, cellInDf, scratch);
}

IpfOutcome FitHierarchical(const TConTableRec& table, const std::vector<FactorMask>& terms, double converge,
                           int maxIterations, std::vector<double>& expected, std::vector<int32_t>& zeroMargins,
                           std::vector<bool>* cellInDf, IpfScratch& scratch) {
  IpfOutcome outcome;
  if (terms.empty() || table.NCells < 1) {
    zeroMargins.clear();
    FitEmptyModel(table, expected);
    outcome.converged = true;
    return outcome;
  }
  Fitter fitter(table, terms, expected, scratch);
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
