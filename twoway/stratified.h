#pragma once
// Tests of the row-column association over strata: every combination of the listed factors'
// levels is a stratum, pooled over the pooled factors. The generalized Cochran-Mantel-Haenszel
// statistic of general association for any table; for 2 x 2 strata also the CMH X² with and
// without continuity correction, the Mantel-Haenszel common odds ratio with the
// Robins-Breslow-Greenland interval, and the Breslow-Day test of equal odds ratios with
// Tarone's correction.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/contable.h"
#include "core/settings.h"
#include "twoway/pooled_table.h"

namespace qora {

// The generalized statistic inverts a covariance matrix of (R - 1)(C - 1) rows, whose storage
// grows with the square of that and its work with the cube: beyond this many df it is left out.
inline constexpr int GeneralAssociationDfLimit = 400;

enum class StratifiedStatus { Ok, NoListedFactor, StructuralZeros, NoStratumUsed };

struct TStratified {
  StratifiedStatus Status = StratifiedStatus::Ok;
  std::string ListedNames;  // "Region x Sex"
  int Strata = 0;           // every combination of listed levels
  int Used = 0;             // those with every row and column filled
  int64_t N = 0;            // cases in the strata used
  int GeneralDf = 0;
  double General = NAN;     // NaN when the summed covariance is singular
  // 2 x 2 strata only (NaN otherwise or where undefined).
  double CMH = NAN, CMHCorrected = NAN;
  double OddsRatio = NAN, OddsLower = NAN, OddsUpper = NAN;  // OddsRatio may be 0 or infinite
  double BreslowDay = NAN, Tarone = NAN;
  int BreslowDayDf = 0;
};

// The strata of the table's listed factors for the roles of `pooled`.
TStratified ComputeStratified(const TConTableRec& table, const TPooledTable& pooled);

// The written lines, starting with the line that names the strata and counts those left out;
// nothing when no factor is listed.
std::vector<std::string> StratifiedLines(const TStratified& stratified, const TQoraSettings& settings);

}  // namespace qora
