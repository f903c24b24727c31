#pragma once
// Each cell's adjusted residual read as a test: its two-sided normal p, and that p adjusted by
// Holm's step-down method over the cells of the table, so that a cell marked significant at .05
// is marked with the whole table in view.

#include <string>
#include <vector>

#include "core/contable.h"
#include "core/settings.h"
#include "twoway/pooled_table.h"

namespace qora {

struct TResidualP {
  // [1..NRows][1..NCols]; NaN for a structural zero and for a cell whose residual has no
  // variance (a row or column without cases), which is no test and not in Holm's count.
  dynReal2 P;
  dynReal2 Holm;
  int Tests = 0;  // cells in the family
};

inline constexpr double ResidualAlpha = 0.05;
// The mark of a cell whose Holm-adjusted p is below .05; "*" already marks structural zeros.
inline constexpr const char* SignificantMark = "\u2020";

// From the adjusted residuals of `pooled` (ComputeTwoWayStats fills them).
TResidualP ComputeResidualP(const TPooledTable& pooled);

bool IsSignificant(const TResidualP& p, int r, int c);

// The adjusted residual's cell text with the mark where the cell is significant.
std::string MarkedAdjustedText(const TPooledTable& pooled, const TResidualP& p, int r, int c, const TQoraSettings& settings);

// The two written tables that follow the adjusted residuals, "ADJP" (two-sided p) and "HOLM"
// (Holm-adjusted p), each laid out like the other written tables and starting with its empty
// line, then the line that explains the mark.
std::vector<std::string> ResidualPTables(const TConTableRec& table, const TPooledTable& pooled, const TResidualP& p,
                                         const TQoraSettings& settings);

}  // namespace qora
