#include "twoway/square_table.h"

#include <algorithm>

#include "core/stat_text.h"
#include "twoway/small_matrix.h"
#include "twoway/twoway_stats.h"

namespace qora {

namespace {

using Matrix = std::vector<std::vector<double>>;

double Count(const TPooledTable& pooled, size_t i, size_t j) { return static_cast<double>(pooled.Counts[i + 1][j + 1]); }

void Symmetry(const TPooledTable& pooled, TSquareTable& t) {
  const auto R = static_cast<size_t>(pooled.NRows);
  double bowker = 0, g2 = 0;
  for (size_t i = 0; i < R; ++i) {
    for (size_t j = i + 1; j < R; ++j) {
      const double a = Count(pooled, i, j), b = Count(pooled, j, i);
      if (a + b <= 0) continue;
      ++t.SymmetryDf;
      bowker += (a - b) * (a - b) / (a + b);
      const double m = (a + b) / 2;
      if (a > 0) g2 += a * std::log(a / m);
      if (b > 0) g2 += b * std::log(b / m);
    }
  }
  t.Bowker = bowker;
  t.SymmetryG2 = 2 * g2;
}

// Marginal homogeneity by Stuart (1955) and Maxwell (1970). A category whose cases all sit on
// the diagonal has no variance and no difference: it is left out, and one of the rest, whose
// difference the others fix.
void StuartMaxwell(const TPooledTable& pooled, TSquareTable& t) {
  const auto R = static_cast<size_t>(pooled.NRows);
  std::vector<size_t> kept;
  for (size_t i = 0; i < R; ++i) {
    const double variance = static_cast<double>(pooled.Counts[i + 1][0] + pooled.Counts[0][i + 1]) - 2 * Count(pooled, i, i);
    if (variance > 0) kept.push_back(i);
  }
  if (kept.size() < 2) return;
  kept.pop_back();
  const size_t k = kept.size();
  std::vector<double> d(k);
  Matrix S(k, std::vector<double>(k));
  for (size_t a = 0; a < k; ++a) {
    const size_t i = kept[a];
    d[a] = static_cast<double>(pooled.Counts[i + 1][0] - pooled.Counts[0][i + 1]);
    for (size_t b = 0; b < k; ++b) {
      const size_t j = kept[b];
      S[a][b] = a == b ? static_cast<double>(pooled.Counts[i + 1][0] + pooled.Counts[0][i + 1]) - 2 * Count(pooled, i, i)
                       : -(Count(pooled, i, j) + Count(pooled, j, i));
    }
  }
  t.StuartMaxwell = QuadraticForm(S, d);
  t.StuartMaxwellDf = static_cast<int>(k);
}

// Adjusted residuals (O - E) / sqrt(E (1 - h)) from the hat matrix of the Poisson model
// log m_ij = (pair {i, j}) + (row i), which is quasi-symmetry; h = m xᵀ (Xᵀ W X)⁻¹ x.
bool QuasiSymmetryAdjusted(const TPooledTable& pooled, TQuasiSymmetryFit& fit) {
  const auto R = static_cast<size_t>(pooled.NRows);
  // Columns: one per unordered pair with a fitted count, one per row after the first.
  std::vector<std::vector<int>> pairColumn(R, std::vector<int>(R, -1));
  int columns = 0;
  for (size_t i = 0; i < R; ++i) {
    for (size_t j = i; j < R; ++j) {
      if (fit.Expected[i + 1][j + 1] > 0 || fit.Expected[j + 1][i + 1] > 0) pairColumn[i][j] = pairColumn[j][i] = columns++;
    }
  }
  std::vector<int> rowColumn(R, -1);
  for (size_t i = 1; i < R; ++i) {
    if (pooled.Counts[i + 1][0] > 0) rowColumn[i] = columns++;
  }
  const auto p = static_cast<size_t>(columns);
  Matrix information(p, std::vector<double>(p, 0.0));
  const auto eachCell = [&](auto visit) {
    for (size_t i = 0; i < R; ++i) {
      for (size_t j = 0; j < R; ++j) {
        const double m = fit.Expected[i + 1][j + 1];
        if (m <= 0) continue;
        std::vector<size_t> x{static_cast<size_t>(pairColumn[i][j])};
        if (rowColumn[i] >= 0) x.push_back(static_cast<size_t>(rowColumn[i]));
        visit(i, j, m, x);
      }
    }
  };
  eachCell([&](size_t, size_t, double m, const std::vector<size_t>& x) {
    for (const size_t a : x) {
      for (const size_t b : x) information[a][b] += m;
    }
  });
  if (!CholeskyFactor(information)) return false;
  std::vector<double> v(p);
  eachCell([&](size_t i, size_t j, double m, const std::vector<size_t>& x) {
    std::fill(v.begin(), v.end(), 0.0);
    for (const size_t a : x) v[a] = 1;
    ForwardSolve(information, v);
    double h = 0;
    for (const double e : v) h += e * e;
    h *= m;
    const double spread = m * (1 - h);
    fit.Adjusted[i + 1][j + 1] = spread > 1e-9 * m ? (Count(pooled, i, j) - m) / std::sqrt(spread) : 0.0;
  });
  return true;
}

// Quasi-symmetry by iterative proportional fitting of its sufficient margins: each pair's sum
// n_ij + n_ji, the row totals and the column totals, with the settings' criterion and limit.
void FitQuasiSymmetry(const TPooledTable& pooled, const TQoraSettings& settings, TSquareTable& t) {
  TQuasiSymmetryFit& fit = t.QuasiSymmetry;
  const auto R = static_cast<size_t>(pooled.NRows);
  fit.Expected.assign(R + 1, std::vector<double>(R + 1, 0.0));
  auto& m = fit.Expected;
  for (size_t i = 1; i <= R; ++i) {
    for (size_t j = 1; j <= R; ++j) m[i][j] = 1;
  }
  Matrix previous = m;
  for (int pass = 1;; ++pass) {
    previous = m;
    for (size_t i = 1; i <= R; ++i) {
      for (size_t j = i; j <= R; ++j) {
        const double sum = m[i][j] + (i == j ? 0 : m[j][i]);
        const double target = static_cast<double>(pooled.Counts[i][j] + (i == j ? 0 : pooled.Counts[j][i]));
        const double factor = sum > 0 ? target / sum : 1;
        m[i][j] *= factor;
        if (i != j) m[j][i] *= factor;
      }
    }
    for (size_t i = 1; i <= R; ++i) {
      double sum = 0;
      for (size_t j = 1; j <= R; ++j) sum += m[i][j];
      const double factor = sum > 0 ? static_cast<double>(pooled.Counts[i][0]) / sum : 1;
      for (size_t j = 1; j <= R; ++j) m[i][j] *= factor;
    }
    for (size_t j = 1; j <= R; ++j) {
      double sum = 0;
      for (size_t i = 1; i <= R; ++i) sum += m[i][j];
      const double factor = sum > 0 ? static_cast<double>(pooled.Counts[0][j]) / sum : 1;
      for (size_t i = 1; i <= R; ++i) m[i][j] *= factor;
    }
    double change = 0;
    for (size_t i = 1; i <= R; ++i) {
      for (size_t j = 1; j <= R; ++j) change = std::max(change, std::fabs(m[i][j] - previous[i][j]));
    }
    fit.Outcome.Passes = pass;
    fit.Outcome.Converged = change <= settings.Converge;
    if (fit.Outcome.Converged || pass > settings.MaxIterations) break;
  }
  fit.Residual.assign(R + 1, std::vector<double>(R + 1, 0.0));
  fit.Adjusted.assign(R + 1, std::vector<double>(R + 1, 0.0));
  double g2 = 0;
  for (size_t i = 1; i <= R; ++i) {
    for (size_t j = 1; j <= R; ++j) {
      const double n = static_cast<double>(pooled.Counts[i][j]);
      fit.Residual[i][j] = n - m[i][j];
      if (n > 0 && m[i][j] > 0) g2 += n * std::log(n / m[i][j]);
    }
  }
  fit.G2 = 2 * g2;
  fit.Df = t.SymmetryDf - (pooled.NRows - 1);
  if (pooled.NRows <= QuasiSymmetryAdjustedLimit) fit.AdjustedKnown = QuasiSymmetryAdjusted(pooled, fit);
  if (!fit.AdjustedKnown) fit.Adjusted.assign(R + 1, std::vector<double>(R + 1, 0.0));
  t.MarginalHomogeneityDf = pooled.NRows - 1;
  t.MarginalHomogeneityG2 = t.SymmetryG2 - fit.G2;
}

// Cohen's kappa with agreement weights w; its standard error by Fleiss, Cohen & Everitt (1969).
TMeasure Kappa(const TPooledTable& pooled, const Matrix& w) {
  const auto R = static_cast<size_t>(pooled.NRows);
  const double N = static_cast<double>(pooled.Counts[0][0]);
  std::vector<double> pr(R), pc(R);
  for (size_t i = 0; i < R; ++i) {
    pr[i] = static_cast<double>(pooled.Counts[i + 1][0]) / N;
    pc[i] = static_cast<double>(pooled.Counts[0][i + 1]) / N;
  }
  double po = 0, pe = 0;
  std::vector<double> wRow(R, 0.0), wCol(R, 0.0);
  for (size_t i = 0; i < R; ++i) {
    for (size_t j = 0; j < R; ++j) {
      po += w[i][j] * Count(pooled, i, j) / N;
      pe += w[i][j] * pr[i] * pc[j];
      wRow[i] += pc[j] * w[i][j];
      wCol[j] += pr[i] * w[i][j];
    }
  }
  TMeasure kappa;
  if (!(pe < 1)) return kappa;
  kappa.Value = (po - pe) / (1 - pe);
  double sum = 0;
  for (size_t i = 0; i < R; ++i) {
    for (size_t j = 0; j < R; ++j) {
      const double d = w[i][j] * (1 - pe) - (wRow[i] + wCol[j]) * (1 - po);
      sum += Count(pooled, i, j) / N * d * d;
    }
  }
  const double lack = po * pe - 2 * pe + po;
  kappa.ASE = std::sqrt(std::max(sum - lack * lack, 0.0) / (N * std::pow(1 - pe, 4)));
  return kappa;
}

Matrix Weights(size_t R, int power) {
  Matrix w(R, std::vector<double>(R));
  for (size_t i = 0; i < R; ++i) {
    for (size_t j = 0; j < R; ++j) {
      const double distance = std::fabs(static_cast<double>(i) - static_cast<double>(j)) / static_cast<double>(R - 1);
      w[i][j] = power == 0 ? (i == j ? 1.0 : 0.0) : 1 - std::pow(distance, power);
    }
  }
  return w;
}

}  // namespace

double McNemarExactP(int64_t b, int64_t c) {
  const int64_t n = b + c;
  if (n <= 0) return 1.0;
  const int64_t smaller = std::min(b, c);
  // Terms in log space: C(n, k) 2^-n underflows for a few thousand discordant pairs.
  const double lnHalfN = static_cast<double>(n) * std::log(0.5);
  const double lnNFact = std::lgamma(static_cast<double>(n) + 1);
  long double tail = 0;
  for (int64_t k = 0; k <= smaller; ++k) {
    tail += std::exp(static_cast<long double>(lnNFact - std::lgamma(static_cast<double>(k) + 1) -
                                              std::lgamma(static_cast<double>(n - k) + 1) + lnHalfN));
  }
  return std::min(1.0, static_cast<double>(2 * tail));
}

TSquareTable ComputeSquareTable(const TPooledTable& pooled, const TQoraSettings& settings) {
  TSquareTable t;
  if (pooled.NRows != pooled.NCols) {
    t.Status = SquareStatus::NotSquare;
    return t;
  }
  if (pooled.NRows > SquareTableLevelLimit) {
    t.Status = SquareStatus::TooLarge;
    return t;
  }
  const auto R = static_cast<size_t>(pooled.NRows);
  for (size_t i = 1; i <= R; ++i) {
    for (size_t j = 1; j <= R; ++j) {
      if (pooled.Counts[i][j] < 0) t.Status = SquareStatus::StructuralZeros;
    }
  }
  t.N = pooled.Counts[0][0];
  if (t.Status != SquareStatus::Ok) return t;
  if (t.N < 1) {
    t.Status = SquareStatus::NoCases;
    return t;
  }
  if (R == 2) {
    const int64_t b = pooled.Counts[1][2], c = pooled.Counts[2][1];
    if (b + c > 0) t.McNemar = static_cast<double>(b - c) * static_cast<double>(b - c) / static_cast<double>(b + c);
    t.McNemarExactP = McNemarExactP(b, c);
  }
  Symmetry(pooled, t);
  StuartMaxwell(pooled, t);
  FitQuasiSymmetry(pooled, settings, t);
  t.Kappa = Kappa(pooled, Weights(R, 0));
  t.KappaLinear = Kappa(pooled, Weights(R, 1));
  t.KappaQuadratic = Kappa(pooled, Weights(R, 2));
  return t;
}

TPooledTable WithQuasiSymmetry(const TPooledTable& pooled, const TQuasiSymmetryFit& fit) {
  TPooledTable shown = pooled;
  shown.Expected = fit.Expected;
  shown.Residual = fit.Residual;
  shown.Adjusted = fit.Adjusted;
  return shown;
}

std::vector<std::string> SquareTableLines(const TSquareTable& t, const TQoraSettings& settings) {
  if (t.Status == SquareStatus::NotSquare) return {};
  const std::string heading = "Square-table tests";
  if (t.Status == SquareStatus::StructuralZeros) return {heading + ": not for tables with structural zeros"};
  if (t.Status == SquareStatus::NoCases) return {heading + ": no cases"};
  if (t.Status == SquareStatus::TooLarge) {
    return {heading + ": not for tables of more than " + std::to_string(SquareTableLevelLimit) + " levels"};
  }
  std::vector<std::string> lines{heading + ":"};
  const auto chiSquare = [&](const std::string& caption, double statistic, int df) {
    if (df <= 0 || !std::isfinite(statistic)) return "Can't compute " + caption + ", df = " + std::to_string(std::max(df, 0));
    return ChiSquareText(caption, statistic, df, t.N, settings);
  };
  if (std::isfinite(t.McNemarExactP)) {
    lines.push_back(chiSquare("McNemar X\u00B2", t.McNemar, std::isfinite(t.McNemar) ? 1 : 0));
    lines.push_back("McNemar exact binomial p=" + ProbabilityText(t.McNemarExactP, settings.DigitsAdj));
  }
  lines.push_back(chiSquare("Bowker symmetry X\u00B2", t.Bowker, t.SymmetryDf));
  lines.push_back(chiSquare("Stuart-Maxwell marginal homogeneity X\u00B2", t.StuartMaxwell, t.StuartMaxwellDf));
  lines.push_back(chiSquare("symmetry G\u00B2", t.SymmetryG2, t.SymmetryDf));
  std::string qs = chiSquare("quasi-symmetry G\u00B2", t.QuasiSymmetry.G2, t.QuasiSymmetry.Df);
  if (!t.QuasiSymmetry.Outcome.Converged) qs += " (not converged)";
  lines.push_back(qs);
  lines.push_back(chiSquare("marginal homogeneity G\u00B2(S) - G\u00B2(QS)", t.MarginalHomogeneityG2,
                            t.QuasiSymmetry.Df > 0 ? t.MarginalHomogeneityDf : 0));
  lines.push_back(MeasureText("kappa", t.Kappa, settings));
  lines.push_back(MeasureText("kappa linear weights", t.KappaLinear, settings));
  lines.push_back(MeasureText("kappa quadratic weights", t.KappaQuadratic, settings));
  return lines;
}

}  // namespace qora
