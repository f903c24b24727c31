#pragma once
// The mosaic tables of the windows that draw one: the two-way table on show with its
// independence or quasi-independence fit, and a slice of a fitted log-linear model.

#include <optional>
#include <string>
#include <vector>

#include "core/contable.h"
#include "core/settings.h"
#include "plots/mosaic.h"
#include "twoway/pooled_table.h"
#include "twoway/twoway_stats.h"

namespace qora {

// The two-way table on show (its Expected, Residual and Adjusted filled), titled by its
// factors, held factors, fit and G²: "Eye | Sex, independence, G² = 2.2, df = 3".
MosaicTable MosaicOfTwoWayTable(const TConTableRec& table, const TPooledTable& pooled, const TTwoWayStats& stats,
                                MosaicResidualKind kind, const TQoraSettings& settings);

// The slice of `table` at the slice factors' `levels` (factors 1..n-2): factor n - 1 gives
// the rows, factor n the columns, `expected` (in the table's cell order) the fit. The title
// names the slice and the model with its G² and, when known, df.
MosaicTable MosaicOfModelSlice(const TConTableRec& table, const std::vector<double>& expected, const integer7& levels,
                               const std::string& model, double g2, std::optional<int> df,
                               const TQoraSettings& settings);

}  // namespace qora
