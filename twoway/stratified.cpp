#include "twoway/stratified.h"

#include <algorithm>

#include "core/stat_text.h"
#include "twoway/association.h"
#include "twoway/small_matrix.h"
#include "twoway/twoway_stats.h"

namespace qora {

namespace {

// The counts of one stratum, [r][c] from 0, with its margins.
struct Stratum {
  std::vector<std::vector<double>> n;
  std::vector<double> rows, cols;
  double N = 0;
};

// Every stratum's counts, one stratum after the other and row by row within each: a large
// table may have a great many strata, which then cost no more than their counts.
struct AllStrata {
  size_t Count = 0, R = 0, C = 0;
  std::vector<double> Counts;
};

// Every stratum's counts in one walk over the table; false when a pooled cell is a structural zero.
bool CollectStrata(const TConTableRec& table, const TPooledTable& pooled, AllStrata& all) {
  const int listed = pooled.ListFactorX[0];
  all.Count = 1;
  for (int k = 1; k <= listed; ++k) {
    all.Count *= static_cast<size_t>(table.NLevels[static_cast<size_t>(pooled.ListFactorX[static_cast<size_t>(k)])]);
  }
  all.R = static_cast<size_t>(pooled.NRows);
  all.C = static_cast<size_t>(pooled.NCols);
  all.Counts.assign(all.Count * all.R * all.C, 0.0);
  integer7 levels{};
  levels.fill(1);
  int position = 1;
  bool structuralZero = false;
  for (int32_t cell = 1; cell <= table.NCells; ++cell) {
    size_t s = 0;
    for (int k = 1; k <= listed; ++k) {
      const auto f = static_cast<size_t>(pooled.ListFactorX[static_cast<size_t>(k)]);
      s = s * static_cast<size_t>(table.NLevels[f]) + static_cast<size_t>(levels[f] - 1);
    }
    const int32_t n = table.OBS[static_cast<size_t>(cell)];
    if (n < 0) structuralZero = true;
    const auto r = static_cast<size_t>(levels[static_cast<size_t>(pooled.RowFactor)] - 1);
    const auto c = static_cast<size_t>(levels[static_cast<size_t>(pooled.ColFactor)] - 1);
    all.Counts[(s * all.R + r) * all.C + c] += std::max(n, 0);
    if (cell < table.NCells) StepLevels(position, levels, table.NLevels, table.NFactors);
  }
  return !structuralZero;
}

bool EveryRowAndColumnFilled(const Stratum& s) {
  return std::all_of(s.rows.begin(), s.rows.end(), [](double x) { return x > 0; }) &&
         std::all_of(s.cols.begin(), s.cols.end(), [](double x) { return x > 0; });
}

// Calls visit with each stratum that has every row and column filled, in one reused record.
template <class Visit>
void ForEachUsedStratum(const AllStrata& all, Visit visit) {
  Stratum s{std::vector<std::vector<double>>(all.R, std::vector<double>(all.C)), std::vector<double>(all.R),
            std::vector<double>(all.C), 0};
  for (size_t k = 0; k < all.Count; ++k) {
    std::fill(s.rows.begin(), s.rows.end(), 0.0);
    std::fill(s.cols.begin(), s.cols.end(), 0.0);
    s.N = 0;
    for (size_t r = 0; r < all.R; ++r) {
      for (size_t c = 0; c < all.C; ++c) {
        const double n = all.Counts[(k * all.R + r) * all.C + c];
        s.n[r][c] = n;
        s.rows[r] += n;
        s.cols[c] += n;
        s.N += n;
      }
    }
    if (EveryRowAndColumnFilled(s)) visit(static_cast<const Stratum&>(s));
  }
}

// Landis, Heyman and Koch (1978): the first (R-1)(C-1) cells' deviations from their
// expectations, summed over the strata, against their summed hypergeometric covariance.
double GeneralAssociation(const AllStrata& all) {
  const size_t R = all.R, C = all.C;
  const size_t dim = (R - 1) * (C - 1);
  std::vector<double> deviation(dim, 0.0);
  DenseMatrix V(dim, std::vector<double>(dim, 0.0));
  ForEachUsedStratum(all, [&](const Stratum& stratum) {
    const Stratum* s = &stratum;
    const double N = s->N;
    const double scale = N * N / (N - 1);
    std::vector<double> pr(R), pc(C);
    for (size_t r = 0; r < R; ++r) pr[r] = s->rows[r] / N;
    for (size_t c = 0; c < C; ++c) pc[c] = s->cols[c] / N;
    for (size_t r = 0; r + 1 < R; ++r) {
      for (size_t c = 0; c + 1 < C; ++c) {
        const size_t a = r * (C - 1) + c;
        deviation[a] += s->n[r][c] - N * pr[r] * pc[c];
        for (size_t r2 = 0; r2 + 1 < R; ++r2) {
          const double vr = (r == r2 ? pr[r] : 0.0) - pr[r] * pr[r2];
          for (size_t c2 = 0; c2 + 1 < C; ++c2) {
            const double vc = (c == c2 ? pc[c] : 0.0) - pc[c] * pc[c2];
            V[a][r2 * (C - 1) + c2] += scale * vr * vc;
          }
        }
      }
    }
  });
  return QuadraticForm(V, deviation);
}

// The stratum's cell (1, 1) where its odds ratio is psi, its margins kept: the root of
// a (n2 - m1 + a) = psi (n1 - a)(m1 - a) between the bounds the margins set, by bisection
// (the left side less the right rises over that range).
double FittedCell(const Stratum& s, double psi) {
  const double n1 = s.rows[0], n2 = s.rows[1], m1 = s.cols[0];
  double low = std::max(0.0, m1 - n2), high = std::min(n1, m1);
  for (int i = 0; i < 200 && high - low > 0; ++i) {
    const double mid = (low + high) / 2;
    if (mid * (n2 - m1 + mid) - psi * (n1 - mid) * (m1 - mid) < 0) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return (low + high) / 2;
}

void TwoByTwo(const AllStrata& all, TStratified& t) {
  t.BreslowDayDf = t.Used - 1;
  double deviation = 0, variance = 0;
  double R = 0, S = 0, PR = 0, PSQR = 0, QS = 0;  // Robins, Breslow and Greenland's sums
  ForEachUsedStratum(all, [&](const Stratum& stratum) {
    const Stratum* s = &stratum;
    const double a = s->n[0][0], b = s->n[0][1], c = s->n[1][0], d = s->n[1][1], N = s->N;
    deviation += a - s->rows[0] * s->cols[0] / N;
    variance += s->rows[0] * s->rows[1] * s->cols[0] * s->cols[1] / (N * N * (N - 1));
    const double Rh = a * d / N, Sh = b * c / N, Ph = (a + d) / N, Qh = (b + c) / N;
    R += Rh;
    S += Sh;
    PR += Ph * Rh;
    PSQR += Ph * Sh + Qh * Rh;
    QS += Qh * Sh;
  });
  if (variance > 0) {
    t.CMH = deviation * deviation / variance;
    const double corrected = std::max(std::fabs(deviation) - 0.5, 0.0);
    t.CMHCorrected = corrected * corrected / variance;
  }
  if (S == 0 && R == 0) return;
  t.OddsRatio = S > 0 ? R / S : HUGE_VAL;
  if (R <= 0 || S <= 0) return;
  const double varLog = PR / (2 * R * R) + PSQR / (2 * R * S) + QS / (2 * S * S);
  const double h = NormalQuantile975 * std::sqrt(varLog);
  t.OddsLower = t.OddsRatio * std::exp(-h);
  t.OddsUpper = t.OddsRatio * std::exp(h);

  double bd = 0, sumA = 0, sumFitted = 0, sumVar = 0;
  ForEachUsedStratum(all, [&](const Stratum& stratum) {
    const Stratum* s = &stratum;
    const double fitted = FittedCell(*s, t.OddsRatio);
    const double n1 = s->rows[0], n2 = s->rows[1], m1 = s->cols[0];
    const double inverse = 1 / fitted + 1 / (n1 - fitted) + 1 / (m1 - fitted) + 1 / (n2 - m1 + fitted);
    if (!std::isfinite(inverse) || inverse <= 0) return;  // a fitted cell on a bound: no spread
    const double var = 1 / inverse;
    bd += (s->n[0][0] - fitted) * (s->n[0][0] - fitted) / var;
    sumA += s->n[0][0];
    sumFitted += fitted;
    sumVar += var;
  });
  if (t.BreslowDayDf < 1) return;
  t.BreslowDay = bd;
  t.Tarone = sumVar > 0 ? bd - (sumA - sumFitted) * (sumA - sumFitted) / sumVar : bd;
}

}  // namespace

TStratified ComputeStratified(const TConTableRec& table, const TPooledTable& pooled) {
  TStratified t;
  const int listed = pooled.ListFactorX[0];
  if (listed < 1) {
    t.Status = StratifiedStatus::NoListedFactor;
    return t;
  }
  for (int k = 1; k <= listed; ++k) {
    if (k > 1) t.ListedNames += " x ";
    t.ListedNames += table.FactorNames[static_cast<size_t>(pooled.ListFactorX[static_cast<size_t>(k)])];
  }
  AllStrata all;
  const bool noZeros = CollectStrata(table, pooled, all);
  t.Strata = static_cast<int>(all.Count);
  if (!noZeros) {
    t.Status = StratifiedStatus::StructuralZeros;
    return t;
  }
  ForEachUsedStratum(all, [&t](const Stratum& s) {
    ++t.Used;
    t.N += static_cast<int64_t>(s.N);
  });
  if (t.Used == 0) {
    t.Status = StratifiedStatus::NoStratumUsed;
    return t;
  }
  t.GeneralDf = static_cast<int>((all.R - 1) * (all.C - 1));
  if (t.GeneralDf <= GeneralAssociationDfLimit) t.General = GeneralAssociation(all);
  if (all.R == 2 && all.C == 2) TwoByTwo(all, t);
  return t;
}

std::vector<std::string> StratifiedLines(const TStratified& t, const TQoraSettings& settings) {
  if (t.Status == StratifiedStatus::NoListedFactor) return {};
  std::string heading = "Stratified by " + t.ListedNames + ": ";
  if (t.Status == StratifiedStatus::StructuralZeros) return {heading + "not for tables with structural zeros"};
  const int leftOut = t.Strata - t.Used;
  heading += std::to_string(t.Strata) + (t.Strata == 1 ? " stratum, " : " strata, ") + std::to_string(t.Used) +
             " used, " + std::to_string(leftOut) + " with an empty row or column left out";
  std::vector<std::string> lines{heading};
  if (t.Status == StratifiedStatus::NoStratumUsed) return lines;

  const auto chiSquare = [&](const std::string& caption, double statistic, int df) {
    if (!std::isfinite(statistic)) return caption + ": can't compute";
    return ChiSquareText(caption, statistic, df, t.N, settings);
  };
  if (t.GeneralDf > GeneralAssociationDfLimit) {
    lines.push_back("CMH general association X\u00B2: not computed for more than " +
                    std::to_string(GeneralAssociationDfLimit) + " df");
  } else {
    lines.push_back(chiSquare("CMH general association X\u00B2", t.General, t.GeneralDf));
  }
  if (t.GeneralDf != 1) return lines;
  lines.push_back(chiSquare("CMH X\u00B2", t.CMH, 1));
  lines.push_back(chiSquare("CMH X\u00B2 corrected", t.CMHCorrected, 1));
  std::string odds = "Mantel-Haenszel odds ratio = ";
  if (std::isnan(t.OddsRatio)) {
    odds += "undefined";
  } else if (std::isinf(t.OddsRatio)) {
    odds += "infinity";
  } else {
    odds += FixedText(t.OddsRatio, 2);
    odds += std::isfinite(t.OddsLower) ? " [" + FixedText(t.OddsLower, 2) + ", " + FixedText(t.OddsUpper, 2) + "]"
                                       : "(no CIs)";
  }
  lines.push_back(odds);
  if (t.BreslowDayDf < 1) {
    lines.push_back("Breslow-Day: needs two strata or more");
  } else if (std::isnan(t.BreslowDay)) {
    lines.push_back("Breslow-Day: undefined, the common odds ratio is 0 or infinite");
  } else {
    lines.push_back(chiSquare("Breslow-Day X\u00B2", t.BreslowDay, t.BreslowDayDf));
    lines.push_back(chiSquare("Breslow-Day-Tarone X\u00B2", t.Tarone, t.BreslowDayDf));
  }
  return lines;
}

}  // namespace qora
