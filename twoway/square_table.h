#pragma once
// Tests for a square two-way table, whose rows and columns classify the same cases twice
// (two raters, before and after, parents and children): McNemar's test with its exact binomial
// p for a 2 x 2 table, Bowker's test of symmetry, the Stuart-Maxwell test of marginal
// homogeneity, the quasi-symmetry model fitted by iterative proportional fitting with the
// conditional test of marginal homogeneity G²(S) - G²(QS), and Cohen's kappa unweighted and
// with linear and quadratic weights.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"
#include "twoway/association.h"
#include "twoway/pooled_table.h"

namespace qora {

// The quasi-symmetry fit in the shape of the pooled table's arrays ([1..R][1..R]).
struct TQuasiSymmetryFit {
  dynReal2 Expected, Residual, Adjusted;
  double G2 = NAN;
  int Df = 0;
  TFitOutcome Outcome;
  bool AdjustedKnown = false;  // false for tables too large for the hat matrix, or singular ones
};

// Adjusted residuals of quasi-symmetry need the fit's hat matrix, whose size grows as the
// square of the levels; beyond this many levels they are left out.
inline constexpr int QuasiSymmetryAdjustedLimit = 40;

// Stuart-Maxwell's matrix and the quasi-symmetry fit grow with the square of the levels: a
// table of more levels than this gets none of the square-table tests.
inline constexpr int SquareTableLevelLimit = 500;

enum class SquareStatus { Ok, NotSquare, StructuralZeros, NoCases, TooLarge };

struct TSquareTable {
  SquareStatus Status = SquareStatus::Ok;
  int64_t N = 0;
  double McNemar = NAN, McNemarExactP = NAN;  // 2 x 2 only
  double Bowker = NAN;
  int SymmetryDf = 0;  // the off-diagonal pairs that hold cases
  double StuartMaxwell = NAN;
  int StuartMaxwellDf = 0;
  double SymmetryG2 = NAN;
  TQuasiSymmetryFit QuasiSymmetry;
  double MarginalHomogeneityG2 = NAN;  // G²(S) - G²(QS)
  int MarginalHomogeneityDf = 0;
  TMeasure Kappa, KappaLinear, KappaQuadratic;
};

TSquareTable ComputeSquareTable(const TPooledTable& pooled, const TQoraSettings& settings);

// A copy of the pooled table whose expected counts and residuals are those of quasi-symmetry,
// for the grid and for the written tables of those statistics.
TPooledTable WithQuasiSymmetry(const TPooledTable& pooled, const TQuasiSymmetryFit& fit);

// The written lines: nothing for a table that is not square.
std::vector<std::string> SquareTableLines(const TSquareTable& square, const TQoraSettings& settings);

// Two-sided exact binomial p of McNemar's test: twice the smaller tail of Bin(b + c, 1/2),
// at most 1.
double McNemarExactP(int64_t b, int64_t c);

}  // namespace qora
