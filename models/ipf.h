#pragma once
// Iterative proportional fitting of a hierarchical model to a table of counts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "core/contable.h"

namespace qora {

// A set of model factors: bit f - 1 stands for factor f.
using FactorMask = uint32_t;

struct IpfOutcome {
  int passes = 0;
  bool converged = false;
  double lastDeviation = 0.0;  // the largest |observed - fitted| margin difference of the last pass
};

// Storage aligned to the 64-byte cache line, so that no vector of eight doubles a sweep loads
// or stores straddles two lines.
template <class T>
struct LineAligned {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{64};
  LineAligned() = default;
  template <class U>
  explicit LineAligned(const LineAligned<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kAlignment); }
  friend bool operator==(const LineAligned&, const LineAligned&) { return true; }
};
using AlignedDoubles = std::vector<double, LineAligned<double>>;

// The storage a fit works in (its margin tables and their adjustments), kept between fits so
// that a run of fits allocates it once rather than faulting in megabytes for each. What a fit
// leaves in it is never read by the next one. One per thread that fits.
struct IpfScratch {
  struct Level {
    AlignedDoubles margin, ratios, pending;
  };
  std::array<Level, MaxFactors + 1> levels;
  std::vector<AlignedDoubles> observed;
  AlignedDoubles keepFirst, keepSecond;
};

// Fits the terms (factor sets, in the order they are adjusted in every pass) to the counts of
// `table` (a negative count is a structural zero). Every fit starts from 1.0 in every cell; a
// pass adjusts each term's margins to the observed ones, measuring the largest difference
// before each adjustment; fitting stops after the first pass whose largest difference is below
// `converge`, or after maxIterations + 1 passes.
//
// expected gets NCells + 1 entries (entry 0 unused). zeroMargins gets, per term, the number of
// margin cells whose observed total is 0; cellInDf (when given, NCells + 1 entries) is set
// false for every cell that lies in such a margin cell.
//
// The terms must not include the set of all factors; with none, the fit is FitEmptyModel's.
IpfOutcome FitHierarchical(const TConTableRec& table, const std::vector<FactorMask>& terms, double converge,
                           int maxIterations, std::vector<double>& expected, std::vector<int32_t>& zeroMargins,
                           std::vector<bool>* cellInDf);
// The same in the storage of `scratch`.
IpfOutcome FitHierarchical(const TConTableRec& table, const std::vector<FactorMask>& terms, double converge,
                           int maxIterations, std::vector<double>& expected, std::vector<int32_t>& zeroMargins,
                           std::vector<bool>* cellInDf, IpfScratch& scratch);

// The fit of the model with no term: the N cases spread evenly over the cells that can hold
// them, 0 in every structural zero. expected gets NCells + 1 entries (entry 0 unused).
void FitEmptyModel(const TConTableRec& table, std::vector<double>& expected);

// Limits the vector instructions the fit may use to those handling `doubles` (2, 4 or 8)
// doubles at once; without a limit it uses the widest the processor has (with 2 it sums in the
// plain way). Only the rounding of sums can differ. Returns the previous limit. Tests use it to
// cover every kind of processor.
int SetIpfVectorLimit(int doubles);

// The threads a large fit shares its whole-table sweeps among (1, the default; 0: one per core).
// Each thread takes fixed cells, and the only totals combined across threads are largest
// differences, so passes and fitted counts are the same to the last bit whatever the number.
// Returns the previous number.
int SetIpfThreads(int threads);

// While alive, fits on this thread use this thread alone: for threads that fit several models
// side by side and so already keep the cores busy.
class FitsSideBySide {
 public:
  FitsSideBySide();
  ~FitsSideBySide();
  FitsSideBySide(const FitsSideBySide&) = delete;
  FitsSideBySide& operator=(const FitsSideBySide&) = delete;

 private:
  bool previous_;
};

}  // namespace qora
