#pragma once
// How strongly the rows and columns of a two-way table go together: nominal measures (phi,
// Cramér's V, the contingency coefficient, lambda, the uncertainty coefficient) and ordinal
// ones that take the level order as the order (gamma, Kendall's tau-b and tau-c, Somers' d),
// each with its asymptotic standard error; and the linear-by-linear association test M².

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"
#include "twoway/pooled_table.h"

namespace qora {

// A measure and its asymptotic standard error (not under independence, the one an interval
// needs); NaN where either is undefined. Its interval is kept within the measure's range.
struct TMeasure {
  double Value = NAN;
  double ASE = NAN;
  double Least = -1, Most = 1;
};

enum class AssociationStatus { Ok, NoCases, StructuralZeros };

struct TAssociation {
  AssociationStatus Status = AssociationStatus::Ok;
  int64_t N = 0;
  TMeasure Phi, CramersV, Contingency;
  TMeasure Gamma, TauB, TauC;
  // "RowsOnColumns": the rows predicted from the columns (R|C); "ColumnsOnRows" the reverse.
  TMeasure SomersRowsOnColumns, SomersColumnsOnRows, SomersSymmetric;
  TMeasure LambdaRowsOnColumns, LambdaColumnsOnRows, LambdaSymmetric;
  TMeasure UncertaintyRowsOnColumns, UncertaintyColumnsOnRows, UncertaintySymmetric;
  double M2 = NAN;  // (N - 1) r² on the level numbers, 1 df
};

// The measures of the two-way table's counts. Empty rows and columns take no part (so Cramér's
// V and tau-c count only the filled ones); a structural zero anywhere stops them all.
TAssociation ComputeAssociation(const TPooledTable& pooled);

// The written lines, from the heading on: one line per measure, "gamma = .22 (ASE .12)
// [-.01, .45]", then the M² line in the form of the X² line.
std::vector<std::string> AssociationLines(const TAssociation& association, const TQoraSettings& settings);

// The 95% normal quantile the intervals use.
inline constexpr double NormalQuantile975 = 1.959963984540054;

// "name = value (ASE ase) [lower, upper]" with max(DigitsAdj, 2) decimals and no leading zeros,
// the interval cut to the measure's range;
// "name = undefined" when the value is, "(ASE undefined)" when only the error is.
std::string MeasureText(const std::string& name, const TMeasure& measure, const TQoraSettings& settings);

}  // namespace qora
