#include "twoway/twoway_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/design_rank.h"
#include "core/fitted_support.h"
#include "core/stat_text.h"
#include "twoway/more_stats.h"
#include "twoway/residual_p.h"

namespace qora {

namespace {

constexpr const char* FisherCaption = "Fisher's exact test: ";
constexpr const char* BoundaryText = ", fit on the boundary";

// The levels of a two-factor table of the pooled table's shape, the row factor first (and
// fastest in cell order).
integer7 TwoWayLevels(const TPooledTable& pooled) {
  integer7 levels{};
  levels[1] = pooled.NRows;
  levels[2] = pooled.NCols;
  return levels;
}

// Which cells independence (quasi-independence) fits above 0. Only the pattern of the counts
// matters, so each cell is passed as its sign: pooled cells can exceed the 32 bits of a count.
FittedSupport TwoWayFittedSupport(const TPooledTable& pooled) {
  dynInteger signs(static_cast<size_t>(pooled.NRows) * static_cast<size_t>(pooled.NCols) + 1, 0);
  size_t cell = 1;
  for (size_t c = 1; c <= static_cast<size_t>(pooled.NCols); ++c) {
    for (size_t r = 1; r <= static_cast<size_t>(pooled.NRows); ++r, ++cell) {
      const int64_t count = pooled.Counts[r][c];
      signs[cell] = count > 0 ? 1 : count < 0 ? -1 : 0;
    }
  }
  return PositiveFittedCells(TwoWayLevels(pooled), 2, {1, 2}, signs);
}

// The fit with the zero cells the margins force to 0 held at 0, as structural zeros are: it
// exists there, and the iterations reach it instead of creeping towards it.
void FitOnSupport(TPooledTable& pooled, const dynBoolean& positive, const TQoraSettings& settings) {
  dynCount2 counts = pooled.Counts;
  size_t cell = 1;
  for (size_t c = 1; c <= static_cast<size_t>(pooled.NCols); ++c) {
    for (size_t r = 1; r <= static_cast<size_t>(pooled.NRows); ++r, ++cell) {
      if (!positive[cell] && counts[r][c] == 0) counts[r][c] = StructuralZero;
    }
  }
  // The cells held at 0 had count 0, so the margins stand as they are.
  FitQuasiIndependence(counts, pooled.NRows, pooled.NCols, pooled.Expected, true, settings.Converge,
                       settings.MaxIterations);
}

}  // namespace

std::string ChiSquareText(const std::string& caption, double statistic, int df, int64_t N,
                          const TQoraSettings& settings) {
  return caption + "(" + std::to_string(df) + ", N = " + std::to_string(N) + ") = " +
         FixedText(statistic, settings.DigitsG2) + ", p=" + PValueOf(statistic, df, settings.DigitsAdj, settings.ExactPValues);
}

namespace {

// A cross product of two counts, exact while it fits 64 bits.
long double CrossProduct(int64_t a, int64_t b) {
  int64_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return static_cast<long double>(product);
  return static_cast<long double>(a) * static_cast<long double>(b);
}

std::string OddsRatioText(int64_t x11, int64_t x12, int64_t x21, int64_t x22) {
  std::string text = "odds ratio = ";
  if (x21 > 0 && x12 > 0) {
    const double oddsRatio = ((static_cast<double>(x11) / static_cast<double>(x12)) * static_cast<double>(x22)) /
                             static_cast<double>(x21);
    text += FixedText(oddsRatio, 2);
    if (x11 > 0 && x22 > 0) {
      const double L = std::log(oddsRatio);
      const double h = 1.96 * std::sqrt(1.0 / static_cast<double>(x11) + 1.0 / static_cast<double>(x12) +
                                        1.0 / static_cast<double>(x21) + 1.0 / static_cast<double>(x22));
      text += " [" + FixedText(std::exp(L - h), 2) + ", " + FixedText(std::exp(L + h), 2) + "]";
    } else {
      text += "(no CIs)";
    }
  } else {
    text += "infinity";
  }
  return text;
}

std::string YulesQText(int64_t x11, int64_t x12, int64_t x21, int64_t x22, const TQoraSettings& settings) {
  const long double concordant = CrossProduct(x11, x22);
  const long double discordant = CrossProduct(x21, x12);
  const long double D = concordant + discordant;
  if (D <= 0) return "Yule's Q = undefined";
  const double Q = static_cast<double>((concordant - discordant) / D);
  return "Yule's Q = " + DropLeadingZero(FixedText(Q, std::max(settings.DigitsAdj, 2)));
}

// Appends one tab-separated field.
void AddField(std::string& line, const std::string& field) {
  line += '\t';
  line += field;
}

}  // namespace

TTwoWayStats ComputeTwoWayStats(TPooledTable& pooled, const TQoraSettings& settings) {
  std::optional<FittedSupport> support;
  if (settings.ExactDf) {
    support = TwoWayFittedSupport(pooled);
    if (support->Boundary) FitOnSupport(pooled, support->Positive, settings);
  }
  const auto& Counts = pooled.Counts;
  const auto& Expected = pooled.Expected;
  const int64_t N = Counts[0][0];
  const double n = static_cast<double>(N);
  const auto rows = static_cast<size_t>(pooled.NRows) + 1;
  const auto cols = static_cast<size_t>(pooled.NCols) + 1;
  pooled.Residual.assign(rows, std::vector<double>(cols, 0.0));
  pooled.Adjusted.assign(rows, std::vector<double>(cols, 0.0));

  for (size_t r = 1; r < rows; ++r) {
    for (size_t c = 1; c < cols; ++c) {
      const double O = static_cast<double>(Counts[r][c]);
      const double E = Expected[r][c];
      pooled.Residual[r][c] = O - E;
      if (N < 1) continue;
      const double v = (1.0 - static_cast<double>(Counts[r][0]) / n) * E * (1.0 - static_cast<double>(Counts[0][c]) / n);
      pooled.Adjusted[r][c] = v <= 0 ? 0.0 : (O - E) / std::sqrt(v);
    }
  }

  TTwoWayStats stats;
  int cellCount = 0;
  double gSum = 0.0;
  for (size_t r = 1; r < rows; ++r) {
    for (size_t c = 1; c < cols; ++c) {
      if (Counts[r][c] < 0) continue;
      ++cellCount;
      const double O = static_cast<double>(Counts[r][c]);
      const double E = Expected[r][c];
      if (E > 0) stats.XSquare += (O - E) * (O - E) / E;
      if (O > 0 && E > 0) gSum += O * std::log(O / E);
    }
  }
  stats.GSquare = 2.0 * gSum;
  stats.DF = support ? ExactTwoWayDf(pooled, support->Positive) : cellCount - pooled.NRows - pooled.NCols + 1;
  stats.Boundary = support && support->Boundary;

  if (stats.DF <= 0) {
    stats.XSquareText = "Can't compute X\u00B2, df = 0";
    stats.GSquareText = "Can't compute G\u00B2, df = 0";
  } else {
    stats.XSquareText = ChiSquareText("X\u00B2", stats.XSquare, stats.DF, N, settings);
    stats.GSquareText = ChiSquareText("G\u00B2", stats.GSquare, stats.DF, N, settings);
  }
  if (stats.Boundary) {
    stats.XSquareText += BoundaryText;
    stats.GSquareText += BoundaryText;
  }

  if (pooled.NRows == 2 && pooled.NCols == 2) {
    const int64_t x11 = Counts[1][1], x12 = Counts[1][2], x21 = Counts[2][1], x22 = Counts[2][2];
    if (std::min({x11, x12, x21, x22}) < 0) {
      // A structural zero is no count: neither measure means anything for this table.
      stats.OddsRatioText = "odds ratio = undefined (structural zero)";
      stats.YulesQText = "Yule's Q = undefined (structural zero)";
    } else {
      stats.OddsRatioText = OddsRatioText(x11, x12, x21, x22);
      stats.YulesQText = YulesQText(x11, x12, x21, x22, settings);
    }
  }
  if (settings.FisherExact) stats.FisherText = FisherExactText(pooled, settings);
  return stats;
}

int ExactTwoWayDf(const TPooledTable& pooled, const dynBoolean& positive) {
  return static_cast<int>(ExactDegreesOfFreedom(TwoWayLevels(pooled), 2, {1, 2}, positive));
}

std::string FisherExactText(const TPooledTable& pooled, const TQoraSettings& settings) {
  std::vector<std::vector<int64_t>> counts;
  for (size_t r = 1; r <= static_cast<size_t>(pooled.NRows); ++r) {
    counts.emplace_back(pooled.Counts[r].begin() + 1, pooled.Counts[r].begin() + 1 + pooled.NCols);
    // The test conditions on independence; a table with cells that cannot hold counts has none.
    if (std::any_of(counts.back().begin(), counts.back().end(), [](int64_t x) { return x < 0; })) {
      return std::string(FisherCaption) + "not for tables with structural zeros";
    }
  }
  return FisherResultText(FisherExactTest(counts), settings);
}

std::string FisherResultText(const TFisherResult& result, const TQoraSettings& settings) {
  if (result.Method == FisherMethod::TooLarge) return std::string(FisherCaption) + "not done, the table is too large";
  const int digits = std::max(settings.DigitsAdj, 2);
  std::string text = std::string(FisherCaption) + "p=" + PValueText(FixedText(result.P, digits), settings.DigitsAdj);
  if (result.Method == FisherMethod::Exact) return text + " (exact)";
  return text + " (Monte Carlo, " + std::to_string(result.Tables) + " tables, SE " +
         DropLeadingZero(FixedText(result.StandardError, digits + 2)) + ")";
}

std::string StatCellText(int k, const TPooledTable& pooled, int r, int c, const TQoraSettings& settings) {
  const auto row = static_cast<size_t>(r);
  const auto col = static_cast<size_t>(c);
  if (pooled.Counts[row][col] < 0) return "*";
  switch (k) {
    case 1: return std::to_string(pooled.Counts[row][col]);
    case 2: return FixedText(pooled.Expected[row][col], settings.DigitsRaw);
    case 3: return FixedText(pooled.Residual[row][col], settings.DigitsRaw);
    default: return FixedText(pooled.Adjusted[row][col], settings.DigitsAdj);
  }
}

std::vector<std::string> WidestCellTexts(int k, const TPooledTable& pooled, const TQoraSettings& settings) {
  const auto value = [&pooled, k](size_t r, size_t c) {
    switch (k) {
      case 1: return static_cast<double>(pooled.Counts[r][c]);
      case 2: return pooled.Expected[r][c];
      case 3: return pooled.Residual[r][c];
      default: return pooled.Adjusted[r][c];
    }
  };
  std::vector<std::string> texts{"*"};
  std::pair<size_t, size_t> least{0, 0};
  std::pair<size_t, size_t> greatest{0, 0};
  for (size_t r = 1; r <= static_cast<size_t>(pooled.NRows); ++r) {
    for (size_t c = 1; c <= static_cast<size_t>(pooled.NCols); ++c) {
      if (pooled.Counts[r][c] < 0) continue;
      if (least.first == 0 || value(r, c) < value(least.first, least.second)) least = {r, c};
      if (greatest.first == 0 || value(r, c) > value(greatest.first, greatest.second)) greatest = {r, c};
    }
  }
  for (const auto& [r, c] : {least, greatest}) {
    if (r != 0) texts.push_back(StatCellText(k, pooled, static_cast<int>(r), static_cast<int>(c), settings));
  }
  int64_t widestTotal = 0;
  for (int c = 1; c <= pooled.NCols; ++c) widestTotal = std::max(widestTotal, pooled.Counts[0][static_cast<size_t>(c)]);
  texts.push_back(std::to_string(widestTotal));
  return texts;
}

std::vector<std::string> WriteStatTable(int k, const TConTableRec& table, const TPooledTable& pooled,
                                        const TQoraSettings& settings, const TResidualP* marks) {
  const auto& rowNames = table.LevelNames[static_cast<size_t>(pooled.RowFactor)];
  const auto& colNames = table.LevelNames[static_cast<size_t>(pooled.ColFactor)];
  std::vector<std::string> lines;
  lines.emplace_back();
  lines.push_back(std::string(TwoWayStatCodes[static_cast<size_t>(k)]) + "\t" +
                  table.FactorNames[static_cast<size_t>(pooled.ColFactor)] + ":");

  std::string header = table.FactorNames[static_cast<size_t>(pooled.RowFactor)] + ":";
  for (int c = 1; c <= pooled.NCols; ++c) AddField(header, colNames[static_cast<size_t>(c)]);
  if (k == 1) AddField(header, "Totals");
  lines.push_back(header);

  for (int r = 1; r <= pooled.NRows; ++r) {
    std::string line = rowNames[static_cast<size_t>(r)];
    for (int c = 1; c <= pooled.NCols; ++c) {
      AddField(line, marks != nullptr && k == StatAdjr ? MarkedAdjustedText(pooled, *marks, r, c, settings)
                                                        : StatCellText(k, pooled, r, c, settings));
    }
    if (k == 1) AddField(line, std::to_string(pooled.Counts[static_cast<size_t>(r)][0]));
    lines.push_back(line);
  }
  if (k == 1) {
    std::string totals = "Totals";
    for (int c = 1; c <= pooled.NCols; ++c) AddField(totals, std::to_string(pooled.Counts[0][static_cast<size_t>(c)]));
    AddField(totals, std::to_string(pooled.Counts[0][0]));
    lines.push_back(totals);
  }
  return lines;
}

std::string HeldFactorsText(const TConTableRec& table, const TPooledTable& pooled) {
  std::string held;
  for (int k = 1; k <= table.NFactors; ++k) {
    const auto f = static_cast<size_t>(k);
    if (pooled.Roles[f] == FactorRole::Pool) {
      held += " " + table.FactorNames[f] + "=pooled";
    } else if (pooled.Roles[f] == FactorRole::List) {
      held += " " + table.FactorNames[f] + "=" + table.LevelNames[f][static_cast<size_t>(pooled.ChosenLevels[f])];
    }
  }
  return held.empty() ? held : held.substr(1);
}

std::vector<std::string> WriteCheckedStats(const TConTableRec& table, const TPooledTable& pooled,
                                           const TTwoWayStats& stats, const TStatChecks& checked,
                                           const TQoraSettings& settings, const std::string& fileName,
                                           bool& FilenameToResults, const TMoreTwoWayStats* more) {
  std::vector<std::string> lines;
  if (std::none_of(checked.begin() + 1, checked.end(), [](bool b) { return b; })) return lines;

  if (!FilenameToResults) {
    lines.emplace_back();
    lines.push_back("File:\t" + fileName);
    FilenameToResults = true;
  }

  if (table.NFactors > 2) {
    lines.emplace_back();
    lines.push_back(HeldFactorsText(table, pooled));
  }

  const TResidualP* marks = more != nullptr && more->HasResidualP ? &more->ResidualP : nullptr;
  for (int k = 1; k <= 4; ++k) {
    if (!checked[static_cast<size_t>(k)]) continue;
    const auto block = WriteStatTable(k, table, pooled, settings, marks);
    lines.insert(lines.end(), block.begin(), block.end());
    if (k == StatAdjr && marks != nullptr) {
      const auto pTables = ResidualPTables(table, pooled, *marks, settings);
      lines.insert(lines.end(), pTables.begin(), pTables.end());
    }
  }

  if (checked[StatXsquare] || checked[StatGsquare] || checked[StatOddsRatio] || checked[StatYulesQ]) {
    lines.emplace_back();
  }
  const bool twoByTwo = pooled.NRows == 2 && pooled.NCols == 2;
  if (checked[StatXsquare]) lines.push_back(stats.XSquareText);
  if (checked[StatGsquare]) lines.push_back(stats.GSquareText);
  if ((checked[StatXsquare] || checked[StatGsquare]) && !stats.FisherText.empty()) lines.push_back(stats.FisherText);
  if ((checked[StatXsquare] || checked[StatGsquare]) && more != nullptr) {
    lines.insert(lines.end(), more->Lines.begin(), more->Lines.end());
  }
  if (twoByTwo && checked[StatOddsRatio]) lines.push_back(stats.OddsRatioText);
  if (twoByTwo && checked[StatYulesQ]) lines.push_back(stats.YulesQText);
  return lines;
}

}  // namespace qora
