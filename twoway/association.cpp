#include "twoway/association.h"

#include <algorithm>
#include <numeric>

#include "core/stat_text.h"

namespace qora {

namespace {

using Matrix = std::vector<std::vector<double>>;

double Ratio(double a, double b) { return b != 0 ? a / b : NAN; }

// The filled rows and columns of the table as a dense matrix of counts.
struct Filled {
  Matrix n;
  std::vector<double> rows, cols;  // totals
  std::vector<int> rowLevel, colLevel;  // their level numbers
  double N = 0;
};

Filled FilledPart(const TPooledTable& pooled) {
  Filled f;
  const auto& Counts = pooled.Counts;
  for (int r = 1; r <= pooled.NRows; ++r) {
    if (Counts[static_cast<size_t>(r)][0] > 0) f.rowLevel.push_back(r);
  }
  for (int c = 1; c <= pooled.NCols; ++c) {
    if (Counts[0][static_cast<size_t>(c)] > 0) f.colLevel.push_back(c);
  }
  for (const int r : f.rowLevel) {
    std::vector<double> row;
    for (const int c : f.colLevel) row.push_back(static_cast<double>(Counts[static_cast<size_t>(r)][static_cast<size_t>(c)]));
    f.n.push_back(row);
    f.rows.push_back(static_cast<double>(Counts[static_cast<size_t>(r)][0]));
  }
  for (const int c : f.colLevel) f.cols.push_back(static_cast<double>(Counts[0][static_cast<size_t>(c)]));
  f.N = static_cast<double>(Counts[0][0]);
  return f;
}

// phi, V and C are functions of f = sum p_ij² / (p_i. p_.j) = 1 + phi²; the delta method gives
// the standard error of f, and theirs follow by the chain rule.
void NominalFromChiSquare(const Filled& t, TAssociation& a) {
  const size_t R = t.rows.size(), C = t.cols.size();
  const double N = t.N;
  std::vector<double> pr(R), pc(C);
  for (size_t i = 0; i < R; ++i) pr[i] = t.rows[i] / N;
  for (size_t j = 0; j < C; ++j) pc[j] = t.cols[j] / N;
  double f = 0;
  std::vector<double> rowTerm(R, 0.0), colTerm(C, 0.0);
  for (size_t i = 0; i < R; ++i) {
    for (size_t j = 0; j < C; ++j) {
      const double p = t.n[i][j] / N;
      const double q = p * p / (pr[i] * pc[j]);
      f += q;
      rowTerm[i] += q / pr[i];
      colTerm[j] += q / pc[j];
    }
  }
  double mean = 0, square = 0;
  for (size_t i = 0; i < R; ++i) {
    for (size_t j = 0; j < C; ++j) {
      const double p = t.n[i][j] / N;
      const double d = 2 * p / (pr[i] * pc[j]) - rowTerm[i] - colTerm[j];
      mean += p * d;
      square += p * d * d;
    }
  }
  const double aseF = std::sqrt(std::max(square - mean * mean, 0.0) / N);
  const double phiSquare = std::max(f - 1, 0.0);
  const double phi = std::sqrt(phiSquare);
  const double m = static_cast<double>(std::min(R, C));
  const auto aseOf = [&](double value, double derivative) { return value > 0 ? aseF * derivative : NAN; };

  a.Phi.Value = phi;
  if (R == 2 && C == 2 && t.n[0][0] * t.n[1][1] < t.n[0][1] * t.n[1][0]) a.Phi.Value = -phi;
  a.Phi.ASE = aseOf(phi, Ratio(1, 2 * phi));
  // Only a 2 x 2 table's phi has a sign; no phi is above 1 but a 2 x 2 one.
  if (!(R == 2 && C == 2)) {
    a.Phi.Least = 0;
    a.Phi.Most = HUGE_VAL;
  }
  if (m > 1) {
    const double V = std::sqrt(phiSquare / (m - 1));
    a.CramersV = {V, aseOf(V, Ratio(1, 2 * V * (m - 1))), 0, 1};
  }
  const double Cc = std::sqrt(phiSquare / f);
  a.Contingency = {Cc, aseOf(Cc, Ratio(1, 2 * Cc * f * f)), 0, 1};
}

void Ordinal(const Filled& t, TAssociation& a) {
  const size_t R = t.rows.size(), C = t.cols.size();
  const double N = t.N;
  // Cumulative sums S[i][j] over rows < i and columns < j give each cell's concordant (A) and
  // discordant (D) counts in constant time.
  std::vector<std::vector<long double>> S(R + 1, std::vector<long double>(C + 1, 0));
  for (size_t i = 0; i < R; ++i) {
    for (size_t j = 0; j < C; ++j) S[i + 1][j + 1] = S[i][j + 1] + S[i + 1][j] - S[i][j] + t.n[i][j];
  }
  const auto rowsUpTo = [&](size_t i) { return S[i][C]; };  // rows < i
  const auto colsUpTo = [&](size_t j) { return S[R][j]; };  // columns < j
  Matrix A(R, std::vector<double>(C)), D(R, std::vector<double>(C));
  long double P = 0, Q = 0;
  for (size_t i = 0; i < R; ++i) {
    for (size_t j = 0; j < C; ++j) {
      const long double aboveLeft = S[i][j];
      const long double belowRight = N - rowsUpTo(i + 1) - colsUpTo(j + 1) + S[i + 1][j + 1];
      const long double belowLeft = colsUpTo(j) - S[i + 1][j];
      const long double aboveRight = rowsUpTo(i) - S[i][j + 1];
      A[i][j] = static_cast<double>(aboveLeft + belowRight);
      D[i][j] = static_cast<double>(belowLeft + aboveRight);
      P += t.n[i][j] * A[i][j];
      Q += t.n[i][j] * D[i][j];
    }
  }
  const double PQ = static_cast<double>(P - Q);
  double wr = N * N, wc = N * N;
  for (const double x : t.rows) wr -= x * x;
  for (const double x : t.cols) wc -= x * x;
  const double w = std::sqrt(wr * wc);

  // Sums over the cells of n_ij g_ij² for the pieces the standard errors need.
  const auto cellSum = [&](auto g) {
    long double sum = 0;
    for (size_t i = 0; i < R; ++i) {
      for (size_t j = 0; j < C; ++j) {
        const double v = g(i, j);
        sum += t.n[i][j] * v * v;
      }
    }
    return static_cast<double>(sum);
  };
  const double pairs = static_cast<double>(P + Q);
  if (pairs > 0) {
    a.Gamma.Value = PQ / pairs;
    const double Pd = static_cast<double>(P), Qd = static_cast<double>(Q);
    a.Gamma.ASE = 4 / (pairs * pairs) * std::sqrt(cellSum([&](size_t i, size_t j) { return Qd * A[i][j] - Pd * D[i][j]; }));
  }
  if (w > 0) {
    const double tau = PQ / w;
    a.TauB.Value = tau;
    const double spread = cellSum([&](size_t i, size_t j) {
      return 2 * w * (A[i][j] - D[i][j]) + tau * (t.rows[i] * wc + t.cols[j] * wr);
    });
    a.TauB.ASE = std::sqrt(std::max(spread - N * N * N * tau * tau * (wr + wc) * (wr + wc), 0.0)) / (w * w);
  }
  const double m = static_cast<double>(std::min(R, C));
  if (m > 1) {
    a.TauC.Value = m * PQ / (N * N * (m - 1));
    const double d2 = cellSum([&](size_t i, size_t j) { return A[i][j] - D[i][j]; });
    a.TauC.ASE = 2 * m / ((m - 1) * N * N) * std::sqrt(std::max(d2 - PQ * PQ / N, 0.0));
  }
  // Somers' d: (P - Q) over the pairs untied on the predictor; symmetric over their mean.
  const auto somers = [&](double denominator, auto tiedShare) {
    TMeasure d;
    if (denominator <= 0) return d;
    d.Value = PQ / denominator;
    d.ASE = 2 / (denominator * denominator) *
            std::sqrt(cellSum([&](size_t i, size_t j) {
              return denominator * (A[i][j] - D[i][j]) - PQ * (N - tiedShare(i, j));
            }));
    return d;
  };
  a.SomersColumnsOnRows = somers(wr, [&](size_t i, size_t) { return t.rows[i]; });
  a.SomersRowsOnColumns = somers(wc, [&](size_t, size_t j) { return t.cols[j]; });
  a.SomersSymmetric = somers((wr + wc) / 2, [&](size_t i, size_t j) { return (t.rows[i] + t.cols[j]) / 2; });
}

// Goodman and Kruskal's lambda; ties for a largest count go to the first level, as in their
// paper's standard errors.
void Lambda(const Filled& t, TAssociation& a) {
  const size_t R = t.rows.size(), C = t.cols.size();
  const double N = t.N;
  const auto argmax = [](const std::vector<double>& v) {
    return static_cast<size_t>(std::max_element(v.begin(), v.end()) - v.begin());
  };
  std::vector<size_t> rowArg(R), colArg(C);  // where each row's and column's largest count is
  std::vector<double> rowMax(R), colMax(C);
  for (size_t i = 0; i < R; ++i) {
    rowArg[i] = argmax(t.n[i]);
    rowMax[i] = t.n[i][rowArg[i]];
  }
  for (size_t j = 0; j < C; ++j) {
    std::vector<double> column(R);
    for (size_t i = 0; i < R; ++i) column[i] = t.n[i][j];
    colArg[j] = argmax(column);
    colMax[j] = column[colArg[j]];
  }
  const size_t l = argmax(t.cols), k = argmax(t.rows);
  const double r = t.cols[l], c = t.rows[k];
  const double sumRowMax = std::accumulate(rowMax.begin(), rowMax.end(), 0.0);
  const double sumColMax = std::accumulate(colMax.begin(), colMax.end(), 0.0);
  double rowMaxInL = 0, colMaxInK = 0;
  for (size_t i = 0; i < R; ++i) rowMaxInL += rowArg[i] == l ? rowMax[i] : 0;
  for (size_t j = 0; j < C; ++j) colMaxInK += colArg[j] == k ? colMax[j] : 0;

  const auto asymmetric = [N](double sumMax, double margin, double maxInMargin) {
    TMeasure m;
    m.Least = 0;
    if (N - margin <= 0) return m;
    m.Value = (sumMax - margin) / (N - margin);
    m.ASE = std::sqrt(std::max((N - sumMax) * (sumMax + margin - 2 * maxInMargin), 0.0) / std::pow(N - margin, 3));
    return m;
  };
  a.LambdaColumnsOnRows = asymmetric(sumRowMax, r, rowMaxInL);
  a.LambdaRowsOnColumns = asymmetric(sumColMax, c, colMaxInK);
  a.LambdaSymmetric.Least = 0;

  const double w = 2 * N - r - c;
  if (w <= 0) return;
  const double v = 2 * N - sumRowMax - sumColMax;
  const double x = rowMaxInL + colMaxInK + rowMax[k] + colMax[l];
  const double y = 8 * N - w - v - 2 * x;
  double both = 0;  // the counts that are the largest of their row and of their column
  for (size_t i = 0; i < R; ++i) both += colArg[rowArg[i]] == i ? rowMax[i] : 0;
  a.LambdaSymmetric.Value = (sumRowMax + sumColMax - r - c) / w;
  const double variance = (w * v * y - 2 * w * w * (N - both) - 2 * v * v * (N - t.n[k][l])) / std::pow(w, 4);
  a.LambdaSymmetric.ASE = std::sqrt(std::max(variance, 0.0));
}

void Uncertainty(const Filled& t, TAssociation& a) {
  const size_t R = t.rows.size(), C = t.cols.size();
  const double N = t.N;
  const auto entropy = [N](double count) { return count > 0 ? -(count / N) * std::log(count / N) : 0.0; };
  double HX = 0, HY = 0, HXY = 0;
  for (const double x : t.rows) HX += entropy(x);
  for (const double x : t.cols) HY += entropy(x);
  for (const auto& row : t.n) {
    for (const double x : row) HXY += entropy(x);
  }
  const double shared = HX + HY - HXY;
  const auto sum = [&](auto g) {
    long double s = 0;
    for (size_t i = 0; i < R; ++i) {
      for (size_t j = 0; j < C; ++j) {
        if (t.n[i][j] <= 0) continue;
        const double v = g(i, j, std::log(t.n[i][j] / N));
        s += t.n[i][j] * v * v;
      }
    }
    return static_cast<double>(s);
  };
  const auto lnRow = [&](size_t i) { return std::log(t.rows[i] / N); };
  const auto lnCol = [&](size_t j) { return std::log(t.cols[j] / N); };
  for (TMeasure* u : {&a.UncertaintyColumnsOnRows, &a.UncertaintyRowsOnColumns, &a.UncertaintySymmetric}) u->Least = 0;
  if (HY > 0) {
    a.UncertaintyColumnsOnRows.Value = shared / HY;
    a.UncertaintyColumnsOnRows.ASE =
        std::sqrt(sum([&](size_t i, size_t j, double lnCell) { return HY * (lnCell - lnRow(i)) + (HX - HXY) * lnCol(j); })) /
        (N * HY * HY);
  }
  if (HX > 0) {
    a.UncertaintyRowsOnColumns.Value = shared / HX;
    a.UncertaintyRowsOnColumns.ASE =
        std::sqrt(sum([&](size_t i, size_t j, double lnCell) { return HX * (lnCell - lnCol(j)) + (HY - HXY) * lnRow(i); })) /
        (N * HX * HX);
  }
  if (HX + HY > 0) {
    a.UncertaintySymmetric.Value = 2 * shared / (HX + HY);
    a.UncertaintySymmetric.ASE =
        2 * std::sqrt(sum([&](size_t i, size_t j, double lnCell) { return HXY * (lnRow(i) + lnCol(j)) - (HX + HY) * lnCell; })) /
        (N * (HX + HY) * (HX + HY));
  }
}

// M² = (N - 1) r², r the correlation of the row and column level numbers over the cases.
double LinearByLinear(const Filled& t) {
  double sr = 0, sc = 0, srr = 0, scc = 0, src = 0;
  for (size_t i = 0; i < t.rows.size(); ++i) {
    for (size_t j = 0; j < t.cols.size(); ++j) {
      const double n = t.n[i][j], u = t.rowLevel[i], v = t.colLevel[j];
      sr += n * u;
      sc += n * v;
      srr += n * u * u;
      scc += n * v * v;
      src += n * u * v;
    }
  }
  const double N = t.N;
  const double covariance = src - sr * sc / N, varRows = srr - sr * sr / N, varCols = scc - sc * sc / N;
  if (varRows <= 0 || varCols <= 0) return NAN;
  return (N - 1) * covariance * covariance / (varRows * varCols);
}

}  // namespace

TAssociation ComputeAssociation(const TPooledTable& pooled) {
  TAssociation a;
  for (int r = 1; r <= pooled.NRows; ++r) {
    for (int c = 1; c <= pooled.NCols; ++c) {
      if (pooled.Counts[static_cast<size_t>(r)][static_cast<size_t>(c)] < 0) a.Status = AssociationStatus::StructuralZeros;
    }
  }
  a.N = pooled.Counts[0][0];
  if (a.Status != AssociationStatus::Ok) return a;
  if (a.N < 1) {
    a.Status = AssociationStatus::NoCases;
    return a;
  }
  const Filled t = FilledPart(pooled);
  NominalFromChiSquare(t, a);
  Ordinal(t, a);
  Lambda(t, a);
  Uncertainty(t, a);
  a.M2 = LinearByLinear(t);
  return a;
}

std::string MeasureText(const std::string& name, const TMeasure& measure, const TQoraSettings& settings) {
  const int digits = std::max(settings.DigitsAdj, 2);
  const auto text = [digits](double x) { return DropLeadingZero(FixedText(x, digits)); };
  std::string line = name + " = ";
  if (!std::isfinite(measure.Value)) return line + "undefined";
  line += text(measure.Value);
  if (!std::isfinite(measure.ASE)) return line + " (ASE undefined)";
  const double h = NormalQuantile975 * measure.ASE;
  const double lower = std::max(measure.Value - h, measure.Least), upper = std::min(measure.Value + h, measure.Most);
  return line + " (ASE " + text(measure.ASE) + ") [" + text(lower) + ", " + text(upper) + "]";
}

std::vector<std::string> AssociationLines(const TAssociation& a, const TQoraSettings& settings) {
  const std::string heading = "Association measures (ASE) [95% interval]";
  if (a.Status == AssociationStatus::StructuralZeros) return {heading + ": not for tables with structural zeros"};
  if (a.Status == AssociationStatus::NoCases) return {heading + ": no cases"};
  std::vector<std::string> lines{heading + ":"};
  const std::pair<const char*, const TMeasure*> measures[] = {
      {"phi", &a.Phi},
      {"Cram\u00E9r's V", &a.CramersV},
      {"contingency coefficient", &a.Contingency},
      {"gamma", &a.Gamma},
      {"Kendall's tau-b", &a.TauB},
      {"Kendall's tau-c", &a.TauC},
      {"Somers' d rows on columns", &a.SomersRowsOnColumns},
      {"Somers' d columns on rows", &a.SomersColumnsOnRows},
      {"Somers' d symmetric", &a.SomersSymmetric},
      {"lambda rows on columns", &a.LambdaRowsOnColumns},
      {"lambda columns on rows", &a.LambdaColumnsOnRows},
      {"lambda symmetric", &a.LambdaSymmetric},
      {"uncertainty coefficient rows on columns", &a.UncertaintyRowsOnColumns},
      {"uncertainty coefficient columns on rows", &a.UncertaintyColumnsOnRows},
      {"uncertainty coefficient symmetric", &a.UncertaintySymmetric}};
  for (const auto& [name, measure] : measures) lines.push_back(MeasureText(name, *measure, settings));
  std::string m2 = "M\u00B2(1, N = " + std::to_string(a.N) + ") = ";
  if (std::isfinite(a.M2)) {
    m2 += FixedText(a.M2, settings.DigitsG2) + ", p=" + PValueOf(a.M2, 1, settings.DigitsAdj, settings.ExactPValues);
  } else {
    m2 += "undefined";
  }
  lines.push_back(m2);
  return lines;
}

}  // namespace qora
