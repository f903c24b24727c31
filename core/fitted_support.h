#pragma once
// Which cells the maximum-likelihood fit of a hierarchical log-linear model holds above 0,
// decided exactly from the counts and the model, not read off a finite fit.
//
// A cell is fitted 0 exactly when it is 0 in every table of non-negative reals that has the
// model's observed margins (and 0 in the structural zeros). Cells with a positive count never
// are, cells in a margin with a zero observed total always are; a cell with count 0 outside
// such margins can be too, when its zeros and other zeros pin each other down (two zeros at
// opposite corners of a 2 x 2 x 2 table under all two-factor terms). Then the fit lies on the
// boundary: its fitted counts tend to 0 there and no finite parameters give it.

#include <vector>

#include "core/contable.h"
#include "core/design_rank.h"

namespace qora {

struct FittedSupport {
  // NCells + 1 entries in cell order (factor 1 fastest), entry 0 unused: true where the fit is
  // above 0.
  dynBoolean Positive;
  // A cell with count 0 in no zero margin of the model is fitted 0.
  bool Boundary = false;
};

// counts: NCells + 1 entries (entry 0 unused), a negative count a structural zero.
// generators: the model's terms (sub-terms are implied); none is the model of the mean alone.
FittedSupport PositiveFittedCells(const integer7& NLevels, int NFactors, const std::vector<FactorSet>& generators,
                                  const dynInteger& counts);

// The model's terms can be ordered so that each meets the union of those before it inside one
// of them (its fit then has a closed form, and only zero margins give fitted zeros in a table
// without structural zeros).
bool IsDecomposable(const std::vector<FactorSet>& generators, int NFactors);

}  // namespace qora
