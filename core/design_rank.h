#pragma once
// The exact rank of the design matrix of a hierarchical log-linear model on the cells that take
// part in a fit, and the exact sparse rank over the rationals that it rests on. The design is
// never built as a matrix: the model's margins give it implicitly, row by row.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/contable.h"

namespace qora {

// A set of factors: bit f - 1 stands for factor f.
using FactorSet = uint32_t;

// One row of an integer matrix: (column, value) pairs in increasing column order, no zero value.
using SparseRow = std::vector<std::pair<int32_t, int64_t>>;

// Hands every row of a matrix, in a fixed order, to `emit`; may be called more than once.
using SparseRowSource = std::function<void(const std::function<void(const SparseRow&)>& emit)>;

enum class RankArithmetic {
  // Integer elimination, every product checked; moves to the modular one only on overflow.
  Integer,
  // Elimination modulo enough 61-bit primes that no minor of the matrix can be divisible by all.
  Modular
};

// The rank over the rationals of the matrix of `rows` (columns 0 .. columns - 1).
int64_t SparseRank(const SparseRowSource& rows, int32_t columns, RankArithmetic arithmetic = RankArithmetic::Integer);

// The maximal sets among the non-empty generators, each once.
std::vector<FactorSet> MaximalSets(const std::vector<FactorSet>& generators, int NFactors);

// The sets outside the model all of whose proper subsets are in it, but for those with a factor
// of one level: a function of the cells lies in the model's span exactly when, for each such
// set, its mixed differences along the set's factors (adjacent levels, within every combination
// of the other factors) are all zero.
std::vector<FactorSet> MinimalSetsOutside(const std::vector<FactorSet>& generators, const integer7& NLevels, int NFactors);

// The number of free parameters of the model with these generators on a full table of these
// levels: 1 for the mean plus the product of (levels - 1) over the factors of every term that
// lies in a generator.
int64_t CountedParameters(const integer7& NLevels, int NFactors, const std::vector<FactorSet>& generators);

// The rank of the design matrix of the hierarchical model with these generators (any sets of
// factors; sub-terms are implied) restricted to the cells marked in `included` (NCells + 1
// entries in cell order, factor 1 fastest; entry 0 unused). No generator gives the mean alone.
int64_t HierarchicalDesignRank(const integer7& NLevels, int NFactors, const std::vector<FactorSet>& generators,
                               const dynBoolean& included);

// Degrees of freedom on the included cells: their number less the rank above.
int64_t ExactDegreesOfFreedom(const integer7& NLevels, int NFactors, const std::vector<FactorSet>& generators,
                              const dynBoolean& included);

}  // namespace qora
