#pragma once
// Expected counts of a two-way table under quasi-independence, by iterative proportional
// fitting around its structural zeros.

#include <cstdint>
#include <vector>

#include "core/contable.h"

namespace qora {

// Pooled counts of a two-way table: cells at [1..NRows][1..NCols], -1 for a structural zero;
// row totals in column 0, column totals in row 0, N at [0][0]. Totals can exceed 32 bits.
using dynCount2 = std::vector<std::vector<int64_t>>;

struct TFitOutcome {
  int Passes = 0;
  bool Converged = false;
};

// Fills Expected[1..NRows][1..NCols] (row 0 and column 0 are the fit's scratch space).
// Without marginsReady, row 0 and column 0 of Counts are first recomputed from its cells.
// Stops when no fitted value moved by more than Converge in a pass, or after the pass whose
// number exceeds MaxIterations; a fit that has not converged by then keeps its last values.
TFitOutcome FitQuasiIndependence(dynCount2& Counts, int NRows, int NCols, dynReal2& Expected, bool marginsReady,
                                 double Converge, int MaxIterations);

// Recomputes row 0 and column 0 of Counts from the cells that are not structural zeros.
void ComputeMargins(dynCount2& Counts, int NRows, int NCols);

}  // namespace qora
