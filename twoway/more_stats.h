#pragma once
// The two-way statistics beyond X², G², the odds ratio and Yule's Q, each group computed only
// when its option is on: association measures, residual p values, stratified tests and
// square-table tests. With every option off nothing here is computed or written.

#include <string>
#include <vector>

#include "core/contable.h"
#include "core/settings.h"
#include "twoway/pooled_table.h"
#include "twoway/residual_p.h"
#include "twoway/square_table.h"

namespace qora {

struct TMoreTwoWayStats {
  bool HasResidualP = false;
  TResidualP ResidualP;
  bool HasSquare = false;  // the option is on
  TSquareTable Square;
  // The lines shown under the statistics and written after the X² and G² lines: association
  // measures, then stratified tests, then square-table tests, each group from its own line on.
  std::vector<std::string> Lines;

  // The quasi-symmetry fit exists and can stand in the grid.
  bool HasQuasiSymmetry() const { return HasSquare && Square.Status == SquareStatus::Ok; }
};

// `pooled` has its residuals (ComputeTwoWayStats); `table` is the multiway table it was pooled
// from, whose listed factors make the strata.
TMoreTwoWayStats ComputeMoreTwoWayStats(const TConTableRec& table, const TPooledTable& pooled,
                                        const TQoraSettings& settings);

}  // namespace qora
