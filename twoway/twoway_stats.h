#pragma once
// Residuals, X², G², the odds ratio and Yule's Q of a pooled two-way table, their texts, and
// the lines that write the checked statistics to the results.

#include <array>
#include <string>
#include <vector>

#include "core/contable.h"
#include "core/settings.h"
#include "twoway/fisher_exact.h"
#include "twoway/pooled_table.h"

namespace qora {

struct TMoreTwoWayStats;
struct TResidualP;

struct TTwoWayStats {
  int DF = 0;
  double XSquare = 0.0;
  double GSquare = 0.0;
  std::string XSquareText;
  std::string GSquareText;
  // Only for a 2 x 2 table; empty otherwise.
  std::string OddsRatioText;
  std::string YulesQText;
  // Only with the option "Fisher's exact test"; empty otherwise.
  std::string FisherText;
  // With the df by rank: zero counts force fitted zeros outside every empty row and column, so
  // the fit lies on the boundary; X² and G² are those of the fit on the other cells, and both
  // texts say so.
  bool Boundary = false;
};

// "X²(df, N = n) = statistic, p=p": the caption, then the statistic with DigitsG2 decimals and
// its chi-square p (exact when the settings ask for exact p values).
std::string ChiSquareText(const std::string& caption, double statistic, int df, int64_t N,
                          const TQoraSettings& settings);

// The degrees of freedom of independence (quasi-independence) on the cells its fit holds above 0
// (`positive`, in cell order with the row factor fastest, entry 0 unused): their number less
// the rank of the rows and columns they span. Rows or columns that hold no such cell, and
// blocks the structural zeros or forced zeros cut apart, cost no df.
int ExactTwoWayDf(const TPooledTable& pooled, const dynBoolean& positive);

// "Fisher's exact test: p=..." with the way p was found, for a two-way table.
std::string FisherExactText(const TPooledTable& pooled, const TQoraSettings& settings);
std::string FisherResultText(const TFisherResult& result, const TQoraSettings& settings);

// Fills Residual and Adjusted of `pooled` (whose Expected is fitted) and returns the
// statistics with their texts, formatted with the settings' digits. With the setting ExactDf
// the df is ExactTwoWayDf on the cells fitted above 0, decided exactly; where zero counts
// force fitted zeros, Expected is first refitted with those cells held at 0. With FisherExact
// the Fisher text is filled.
TTwoWayStats ComputeTwoWayStats(TPooledTable& pooled, const TQoraSettings& settings);

// The write check boxes, in their order: the four tables, then the four statistics.
enum StatCheckIndex { StatJntf = 1, StatExpf, StatRsdl, StatAdjr, StatXsquare, StatGsquare, StatOddsRatio, StatYulesQ };
using TStatChecks = std::array<bool, 9>;  // indexed by StatCheckIndex; entry 0 unused

inline constexpr std::array<const char*, 5> TwoWayStatCodes{"", "JNTF", "EXPF", "RAWR", "ADJR"};

// The text of one cell of table statistic k (1 joint frequency, 2 expected, 3 raw residual,
// 4 adjusted residual): "*" for a structural zero.
std::string StatCellText(int k, const TPooledTable& pooled, int r, int c, const TQoraSettings& settings);

// Texts as wide as the widest that table statistic k shows in a cell, and the widest column
// total: digits being equally wide, those of the statistic's least and greatest value.
std::vector<std::string> WidestCellTexts(int k, const TPooledTable& pooled, const TQoraSettings& settings);

// The lines of one written table statistic k, starting with its empty line. With `marks`, the
// adjusted residuals of cells significant after Holm's adjustment carry the mark.
std::vector<std::string> WriteStatTable(int k, const TConTableRec& table, const TPooledTable& pooled,
                                        const TQoraSettings& settings, const TResidualP* marks = nullptr);

// The factors the roles hold, as the written results name them: "Region=North C=pooled";
// empty for a table of two factors.
std::string HeldFactorsText(const TConTableRec& table, const TPooledTable& pooled);

// The lines that the checked statistics of the table on show append to the results; nothing
// when no box is checked. The "File:" block comes first while FilenameToResults is false,
// which it then becomes. A Fisher text follows the X² and G² lines whenever either is written,
// and so do the lines of `more`; with residual p values in `more`, the adjusted residuals are
// marked and followed by their p tables.
std::vector<std::string> WriteCheckedStats(const TConTableRec& table, const TPooledTable& pooled,
                                           const TTwoWayStats& stats, const TStatChecks& checked,
                                           const TQoraSettings& settings, const std::string& fileName,
                                           bool& FilenameToResults, const TMoreTwoWayStats* more = nullptr);

}  // namespace qora
