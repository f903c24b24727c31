#pragma once
// The log-linear parameters (λ) of a fitted hierarchical model in effect coding, with their
// standard errors, z tests, 95% intervals and exp(λ); and the texts of their grid and of the
// block written to the results, which the windows and the command runner share.
//
// Effect coding: every effect sums to zero over each of its indices, so each term has
// (levels - 1) free parameters per factor and the last level's λ follows from the others. The
// estimates come from the fitted counts: λ from their logarithms, the covariance from the
// inverse of the information matrix X'·diag(m)·X over the cells that are not structural zeros
// and are fitted above 0. That matrix is built from the fitted margins of the unions of two
// terms, never from a cells × parameters design.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/contable.h"
#include "models/ipf.h"

namespace qora {

// Beyond this many parameters a model gets no estimates (its information matrix and inverse
// would take minutes and gigabytes); the saturated model of a table without structural zeros
// has a closed form and no limit.
constexpr int64_t MaxEstimatedParameters = 2000;

enum class EstimatesState {
  Estimated,
  // The saturated model of a table with a zero count: its λ are infinite.
  Infinite,
  // More parameters than MaxEstimatedParameters.
  TooManyParameters
};

// One term of the model (the intercept is the empty term) and its rows, one per combination of
// its factors' levels, the first factor's level changing slowest.
struct TEstimatedTerm {
  std::string Letters;       // its factors' identifiers in model factor order; empty for the intercept
  std::vector<int> Factors;  // its model factors, ascending (the order of Letters)
  size_t FirstRow = 0;
  size_t RowCount = 0;
};

struct TParameterEstimates {
  EstimatesState State = EstimatesState::Estimated;
  bool HalfAdded = false;   // 0.5 was added to every cell (saturated model, on the user's option)
  int64_t Parameters = 0;   // the model's free parameters, the intercept included
  // The intercept first, then the terms from the smallest, the reverse of the term list.
  std::vector<TEstimatedTerm> Terms;
  // Per row: λ and its standard error, both NaN where the data cannot identify λ.
  std::vector<double> Lambda;
  std::vector<double> SE;
  // The model table's levels and their names, by model factor, for the texts.
  integer7 NLevels{};
  string7dyn LevelNames{};

  size_t RowCount() const { return Lambda.size(); }
};

// The estimates of the hierarchical model with these terms (any factor sets of the model table;
// their sub-terms are implied) from its fitted counts `expected` (NCells + 1 entries, in the
// model table's cell order). A model holding the set of all factors is the saturated one,
// estimated from the counts themselves, with 0.5 added to every cell when `addHalfToSaturated`.
TParameterEstimates EstimateParameters(const TConTableRec& modelTable, const std::vector<FactorMask>& terms,
                                       const std::vector<double>& expected, bool addHalfToSaturated);

// One row's numbers: z = λ / SE, its two-sided p, the 95% interval of λ; exp of λ and of the
// interval's ends give the multiplicative effect and its interval.
struct TEstimate {
  bool Estimable = false;
  double Lambda = 0, SE = 0, Z = 0, P = 1, Lower = 0, Upper = 0;
};
TEstimate EstimateAt(const TParameterEstimates& estimates, size_t row);

constexpr int EstimateColumnCount = 9;
extern const std::array<std::string, EstimateColumnCount> EstimateColumnTitles;

// The texts of one row, as the grid shows and the block writes them: term, levels, λ, SE, z,
// p, lower, upper, exp(λ). λ, SE, the interval and exp(λ) get at least three decimals, z
// `digitsAdj`, p the program's p text. A row that is not estimable says so in its λ column and
// leaves the others empty.
std::array<std::string, EstimateColumnCount> EstimateRowTexts(const TParameterEstimates& estimates, size_t row,
                                                              int digitsAdj);

// Why a model has no rows (empty when it has them), and the note above the rows of a saturated
// model with 0.5 added.
std::string EstimatesMessage(const TParameterEstimates& estimates);
std::string EstimatesNote(const TParameterEstimates& estimates);

// The block written to the results: an empty line, the note when there is one, the title line
// and a line per row (a row that is not estimable ends after its λ column); or an empty line
// and the message.
std::vector<std::string> EstimatesLines(const TParameterEstimates& estimates, int digitsAdj);

}  // namespace qora
