#pragma once
// The two-way table that the roles of the factors cut out of a multiway table: one factor
// indexes the rows, one the columns, pooled factors are summed over, listed factors are held
// at a chosen level. Also the check of the roles and the stepping through listed levels.

#include <array>
#include <cstdint>

#include "core/contable.h"
#include "core/settings.h"
#include "twoway/quasi_independence.h"

namespace qora {

// The item order of a factor's role selector.
enum class FactorRole { Row = 0, Col = 1, Pool = 2, List = 3 };

// One role per factor, indexed 1..7 like the factors; entry 0 is never used.
using TRoles = std::array<FactorRole, MaxFactors + 1>;

struct TPooledTable {
  // What the table was built from: the roles and the chosen level of every factor.
  TRoles Roles{};
  integer7 ChosenLevels{};
  int RowFactor = 0;
  int ColFactor = 0;
  // Element 0 the number of listed factors, then their factor numbers in increasing order.
  std::array<int, MaxFactors + 1> ListFactorX{};
  int NRows = 0;
  int NCols = 0;
  // Cells [1..NRows][1..NCols] (-1 a structural zero), row totals in column 0, column totals
  // in row 0, N at [0][0]; structural zeros are in no total.
  dynCount2 Counts;
  dynReal2 Expected;
  dynReal2 Residual;
  dynReal2 Adjusted;
};

// The default roles of a table: the last factor col, the one before it row, others list.
TRoles DefaultRoles(int NFactors);

// True when exactly one factor is row and exactly one is col.
bool RolesAccepted(const TRoles& roles, int NFactors);

inline constexpr const char* RoleErrorText = "Check one, and only one, row and column factor.";

// Pools `table` into the two-way table of `roles` (which must pass RolesAccepted; otherwise
// std::invalid_argument) with every listed factor at its level in `chosenLevels`, and fits
// the expected counts with the settings' convergence criterion and iteration limit.
TPooledTable BuildPooledTable(const TConTableRec& table, const TRoles& roles, const integer7& chosenLevels,
                              const TQoraSettings& settings);

enum class LevelStep { First, Prior, Next, Last };

// Steps the chosen levels of the listed factors, the last listed factor fastest, without
// wrapping around. Returns true when the table is to be built again: first and last whenever
// a factor is listed, next and prior only when they changed something.
bool StepListedLevels(LevelStep step, const std::array<int, MaxFactors + 1>& ListFactorX, const integer7& NLevels,
                      integer7& chosenLevels);

}  // namespace qora
