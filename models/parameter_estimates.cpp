#include "models/parameter_estimates.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>

#include "core/stat_text.h"
#include "models/ipf_kernels.h"

namespace qora {

const std::array<std::string, EstimateColumnCount> EstimateColumnTitles = {
    "Term", "Levels", "\u03BB", "SE", "z", "p", "Lower", "Upper", "exp(\u03BB)"};

namespace {

using ipf::Bit;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// A column of the design whose weighted length is explained by the columns before it up to
// this share depends on them: the data cannot tell its parameter apart from theirs.
constexpr double DependentShare = 1e-9;
// A λ is estimable when its contrast is orthogonal to every direction the data cannot see; a
// cosine this small is rounding.
constexpr double EstimableCosine = 1e-7;
constexpr double NormalQuantile975 = 1.959963984540054;

std::vector<int> FactorsOf(FactorMask set, int nFactors) {
  std::vector<int> factors;
  for (int f = 1; f <= nFactors; ++f) {
    if ((set & Bit(f)) != 0) factors.push_back(f);
  }
  return factors;
}

// Steps the levels of `factors` to the next combination, the last factor fastest, each from
// 1 to its entry of `top`; false after the last combination.
bool NextLevels(const std::vector<int>& factors, const integer7& top, integer7& levels) {
  for (size_t i = factors.size(); i-- > 0;) {
    const int f = factors[i];
    if (++levels[f] <= top[f]) return true;
    levels[f] = 1;
  }
  return false;
}

// The terms of the model, the intercept first, then by size; within a size in the reverse of
// the term list's order, so that the main effects follow the table's own factor order.
std::vector<FactorMask> OrderedTerms(const std::vector<bool>& present) {
  std::vector<FactorMask> terms;
  for (FactorMask set = 0; set < present.size(); ++set) {
    if (present[set]) terms.push_back(set);
  }
  std::sort(terms.begin(), terms.end(), [](FactorMask a, FactorMask b) {
    if (std::popcount(a) != std::popcount(b)) return std::popcount(a) < std::popcount(b);
    return FactorsOf(a, MaxFactors) > FactorsOf(b, MaxFactors);
  });
  return terms;
}

// Per-factor numbers of a term: levels, and free parameters (levels - 1).
int64_t ProductOver(const std::vector<int>& factors, const integer7& levels, int less) {
  int64_t product = 1;
  for (const int f : factors) product *= levels[f] - less;
  return product;
}

// ---- The saturated model of a full table: the closed form -------------------------------

// λ of a term at given levels is a contrast Σ a_c ln n_c over the cells whose coefficients are,
// per factor, δ - 1/L for the term's factors and 1/L for the others; its variance is Σ a_c² / n_c.
// Both work factor by factor: each axis of L levels becomes L + 1 entries, entry 0 for "not in
// the term" and entry l for level l, so that one pass per factor gives every λ of every term.
void TransformAxis(std::vector<double>& data, size_t inner, int L, size_t outer, bool variance) {
  std::vector<double> result(inner * static_cast<size_t>(L + 1) * outer);
  std::vector<double> sums(inner);
  const double invL = 1.0 / L;
  for (size_t o = 0; o < outer; ++o) {
    const double* from = data.data() + o * static_cast<size_t>(L) * inner;
    double* to = result.data() + o * static_cast<size_t>(L + 1) * inner;
    std::fill(sums.begin(), sums.end(), 0.0);
    for (int l = 0; l < L; ++l) {
      for (size_t i = 0; i < inner; ++i) sums[i] += from[static_cast<size_t>(l) * inner + i];
    }
    for (size_t i = 0; i < inner; ++i) to[i] = variance ? sums[i] * invL * invL : sums[i] * invL;
    for (int l = 0; l < L; ++l) {
      const double* x = from + static_cast<size_t>(l) * inner;
      double* y = to + static_cast<size_t>(l + 1) * inner;
      for (size_t i = 0; i < inner; ++i) y[i] = variance ? x[i] * (1 - 2 * invL) + to[i] : x[i] - to[i];
    }
  }
  data.swap(result);
}

void SaturatedClosedForm(const TConTableRec& table, const std::vector<double>& counts, TParameterEstimates& est) {
  const int n = table.NFactors;
  std::vector<double> logs(counts.size()), inverses(counts.size());
  for (size_t c = 0; c < counts.size(); ++c) {
    logs[c] = std::log(counts[c]);
    inverses[c] = 1.0 / counts[c];
  }
  size_t inner = 1;
  size_t outer = counts.size();
  integer7 stride{};
  for (int f = 1; f <= n; ++f) {
    const int L = table.NLevels[f];
    outer /= static_cast<size_t>(L);
    TransformAxis(logs, inner, L, outer, false);
    TransformAxis(inverses, inner, L, outer, true);
    stride[f] = static_cast<int32_t>(inner);
    inner *= static_cast<size_t>(L + 1);
  }
  size_t row = 0;
  for (const TEstimatedTerm& term : est.Terms) {
    integer7 levels{};
    for (const int f : term.Factors) levels[f] = 1;
    do {
      size_t at = 0;
      for (const int f : term.Factors) at += static_cast<size_t>(levels[f]) * static_cast<size_t>(stride[f]);
      est.Lambda[row] = logs[at];
      est.SE[row] = std::sqrt(inverses[at]);
      ++row;
    } while (NextLevels(term.Factors, table.NLevels, levels));
  }
}

// ---- Any model: the information matrix from the fitted margins --------------------------

// The fitted counts summed over the cells outside a factor set, and the same of m·ln m.
struct Margin {
  integer7 stride{};  // by model factor, 0 outside the set
  std::vector<double> weight, weightedLog;
};

// The effect-coded columns of a term: one per combination of levels 1 .. L - 1 of its factors.
struct TermColumns {
  FactorMask set = 0;
  std::vector<int> factors;
  std::vector<integer7> levels;  // per column
  size_t first = 0;              // its first column in the matrix
};

// Up to two (position, coefficient) pairs per factor: the sum of a margin against a product of
// per-factor codings touches only the levels where the codings are not 0.
struct Choices {
  std::array<std::array<std::ptrdiff_t, 2>, MaxFactors> at{};
  std::array<std::array<double, 2>, MaxFactors> coefficient{};
  std::array<int, MaxFactors> count{};
  int factors = 0;

  void Add(std::ptrdiff_t at0, double c0) {
    at[static_cast<size_t>(factors)] = {at0, 0};
    coefficient[static_cast<size_t>(factors)] = {c0, 0};
    count[static_cast<size_t>(factors++)] = 1;
  }
  void Add(std::ptrdiff_t at0, double c0, std::ptrdiff_t at1, double c1) {
    at[static_cast<size_t>(factors)] = {at0, at1};
    coefficient[static_cast<size_t>(factors)] = {c0, c1};
    count[static_cast<size_t>(factors++)] = 2;
  }

  double SumOver(const std::vector<double>& values) const {
    double total = 0;
    std::array<int, MaxFactors> pick{};
    for (;;) {
      std::ptrdiff_t pos = 0;
      double product = 1;
      for (size_t i = 0; i < static_cast<size_t>(factors); ++i) {
        pos += at[i][static_cast<size_t>(pick[i])];
        product *= coefficient[i][static_cast<size_t>(pick[i])];
      }
      total += product * values[static_cast<size_t>(pos)];
      size_t i = 0;
      while (i < static_cast<size_t>(factors) && ++pick[i] == count[i]) pick[i++] = 0;
      if (i == static_cast<size_t>(factors)) return total;
    }
  }
};

class InformationSolver {
 public:
  InformationSolver(const TConTableRec& table, const std::vector<double>& weights, const std::vector<FactorMask>& terms);
  void Solve(TParameterEstimates& est);

 private:
  void SumMargins(const std::vector<double>& weights);
  double Entry(const TermColumns& a, size_t j, const TermColumns& b, size_t k) const;
  double RightSide(const TermColumns& a, size_t j) const;
  void Factorise();
  // Row `row` of the estimates: the term's contrast at these levels.
  void EstimateRow(const TermColumns& term, const integer7& levels, double& lambda, double& se) const;

  const TConTableRec& table_;
  std::vector<TermColumns> terms_;
  std::map<FactorMask, Margin> margins_;
  size_t p_ = 0;
  std::vector<double> info_;     // X'WX, p x p, row-major
  std::vector<double> inverse_;  // the inverse of the Cholesky factor on the independent columns
  std::vector<bool> dependent_;
  std::vector<double> beta_;
  std::vector<std::vector<double>> unseen_;  // directions of the parameters the data cannot see
  std::vector<std::vector<double>> covariance_;  // per term, its block, row-major
};

InformationSolver::InformationSolver(const TConTableRec& table, const std::vector<double>& weights,
                                     const std::vector<FactorMask>& terms)
    : table_(table) {
  const int n = table.NFactors;
  for (const FactorMask set : terms) {
    TermColumns columns;
    columns.set = set;
    columns.factors = FactorsOf(set, n);
    columns.first = p_;
    integer7 top = table.NLevels, levels{};
    for (const int f : columns.factors) {
      top[f] = table.NLevels[f] - 1;
      levels[f] = 1;
    }
    // A factor of one level would leave no column; tables have at least two.
    do {
      columns.levels.push_back(levels);
    } while (NextLevels(columns.factors, top, levels));
    p_ += columns.levels.size();
    terms_.push_back(std::move(columns));
  }
  SumMargins(weights);
}

// Every margin over the union of two terms, each summed from the smallest one already summed
// that contains it, or else from the cells.
void InformationSolver::SumMargins(const std::vector<double>& weights) {
  const int n = table_.NFactors;
  const FactorMask all = (FactorMask{1} << n) - 1;
  std::vector<FactorMask> unions;
  for (const TermColumns& a : terms_) {
    for (const TermColumns& b : terms_) unions.push_back(a.set | b.set);
  }
  std::sort(unions.begin(), unions.end(), [](FactorMask a, FactorMask b) {
    return std::popcount(a) != std::popcount(b) ? std::popcount(a) > std::popcount(b) : a < b;
  });
  unions.erase(std::unique(unions.begin(), unions.end()), unions.end());

  std::vector<double> weightedLogs(weights.size());
  for (size_t c = 0; c < weights.size(); ++c) weightedLogs[c] = weights[c] > 0 ? weights[c] * std::log(weights[c]) : 0;
  for (const FactorMask set : unions) {
    FactorMask from = all;
    for (const auto& [other, margin] : margins_) {
      if (ipf::Contains(other, set) && ipf::SizeOf(other, table_.NLevels, n) < ipf::SizeOf(from, table_.NLevels, n)) {
        from = other;
      }
    }
    const std::vector<double>& sourceWeights = from == all ? weights : margins_[from].weight;
    const std::vector<double>& sourceLogs = from == all ? weightedLogs : margins_[from].weightedLog;
    Margin margin;
    const auto size = static_cast<size_t>(ipf::SizeOf(set, table_.NLevels, n));
    margin.weight.assign(size, 0.0);
    margin.weightedLog.assign(size, 0.0);
    ipf::Walk(table_.NLevels, n, from, set, [&](std::ptrdiff_t cell, std::ptrdiff_t pos) {
      margin.weight[static_cast<size_t>(pos)] += sourceWeights[static_cast<size_t>(cell)];
      margin.weightedLog[static_cast<size_t>(pos)] += sourceLogs[static_cast<size_t>(cell)];
    });
    int32_t stride = 1;
    for (int f = 1; f <= n; ++f) {
      if ((set & Bit(f)) == 0) continue;
      margin.stride[f] = stride;
      stride *= table_.NLevels[f];
    }
    margins_.emplace(set, std::move(margin));
  }
}

// Σ over the cells of m · x_j · x_k for column j of term a and column k of term b. Per factor
// the effect coding of level l for column level j is 1 at l = j, -1 at the last level and 0
// elsewhere, so only two levels of each factor of a or b count, one when both codings are of
// different columns of the same factor.
double InformationSolver::Entry(const TermColumns& a, size_t j, const TermColumns& b, size_t k) const {
  const FactorMask both = a.set | b.set;
  const Margin& margin = margins_.at(both);
  const integer7& levelsA = a.levels[j];
  const integer7& levelsB = b.levels[k];
  Choices choices;
  for (int f = 1; f <= table_.NFactors; ++f) {
    if ((both & Bit(f)) == 0) continue;
    const std::ptrdiff_t stride = margin.stride[f];
    const std::ptrdiff_t last = (table_.NLevels[f] - 1) * stride;
    const bool inA = (a.set & Bit(f)) != 0;
    const bool inB = (b.set & Bit(f)) != 0;
    if (inA && inB) {
      if (levelsA[f] == levelsB[f]) {
        choices.Add((levelsA[f] - 1) * stride, 1, last, 1);
      } else {
        choices.Add(last, 1);
      }
    } else {
      const int level = inA ? levelsA[f] : levelsB[f];
      choices.Add((level - 1) * stride, 1, last, -1);
    }
  }
  return choices.SumOver(margin.weight);
}

// Σ over the cells of m · ln m · x_j.
double InformationSolver::RightSide(const TermColumns& a, size_t j) const {
  const Margin& margin = margins_.at(a.set);
  Choices choices;
  for (const int f : a.factors) {
    const std::ptrdiff_t stride = margin.stride[f];
    choices.Add((a.levels[j][f] - 1) * stride, 1, (table_.NLevels[f] - 1) * stride, -1);
  }
  return choices.SumOver(margin.weightedLog);
}

// Cholesky row by row, leaving out the columns that depend on earlier ones; then the inverse
// of the factor, whose columns give the covariances (X'WX)⁻¹ = L⁻ᵀ L⁻¹ on the independent
// columns, a generalised inverse that is exact for every estimable contrast.
void InformationSolver::Factorise() {
  const size_t p = p_;
  std::vector<double> chol(p * p, 0.0);
  dependent_.assign(p, false);
  for (size_t i = 0; i < p; ++i) {
    double* rowI = chol.data() + i * p;
    for (size_t k = 0; k < i; ++k) {
      if (dependent_[k]) continue;
      const double* rowK = chol.data() + k * p;
      double s = info_[i * p + k];
      for (size_t m = 0; m < k; ++m) s -= rowI[m] * rowK[m];
      rowI[k] = s / rowK[k];
    }
    double d = info_[i * p + i];
    for (size_t m = 0; m < i; ++m) d -= rowI[m] * rowI[m];
    if (!(info_[i * p + i] > 0) || !(d > DependentShare * info_[i * p + i])) {
      dependent_[i] = true;
      std::fill(rowI, rowI + i, 0.0);
      continue;
    }
    rowI[i] = std::sqrt(d);
  }

  inverse_.assign(p * p, 0.0);
  std::vector<double> sum(p);
  for (size_t i = 0; i < p; ++i) {
    if (dependent_[i]) continue;
    const double* rowL = chol.data() + i * p;
    std::fill(sum.begin(), sum.begin() + static_cast<std::ptrdiff_t>(i), 0.0);
    for (size_t m = 0; m < i; ++m) {
      if (rowL[m] == 0) continue;
      const double* rowX = inverse_.data() + m * p;
      for (size_t j = 0; j <= m; ++j) sum[j] += rowL[m] * rowX[j];
    }
    double* rowX = inverse_.data() + i * p;
    for (size_t j = 0; j < i; ++j) rowX[j] = -sum[j] / rowL[i];
    rowX[i] = 1 / rowL[i];
  }
}

// G·v with G = Xᵀ X, X lower triangular p x p (row-major): X v, then Xᵀ of that.
std::vector<double> TimesInverse(const std::vector<double>& X, size_t p, const std::vector<double>& v) {
  std::vector<double> y(p, 0.0), result(p, 0.0);
  for (size_t i = 0; i < p; ++i) {
    const double* row = X.data() + i * p;
    double s = 0;
    for (size_t j = 0; j <= i; ++j) s += row[j] * v[j];
    y[i] = s;
  }
  for (size_t i = 0; i < p; ++i) {
    const double* row = X.data() + i * p;
    for (size_t j = 0; j <= i; ++j) result[j] += row[j] * y[i];
  }
  return result;
}

void InformationSolver::Solve(TParameterEstimates& est) {
  const size_t p = p_;
  info_.assign(p * p, 0.0);
  std::vector<double> rightSide(p, 0.0);
  for (size_t ta = 0; ta < terms_.size(); ++ta) {
    const TermColumns& a = terms_[ta];
    for (size_t j = 0; j < a.levels.size(); ++j) {
      rightSide[a.first + j] = RightSide(a, j);
      for (size_t tb = ta; tb < terms_.size(); ++tb) {
        const TermColumns& b = terms_[tb];
        for (size_t k = tb == ta ? j : 0; k < b.levels.size(); ++k) {
          const double value = Entry(a, j, b, k);
          info_[(a.first + j) * p + b.first + k] = value;
          info_[(b.first + k) * p + a.first + j] = value;
        }
      }
    }
  }
  Factorise();
  beta_ = TimesInverse(inverse_, p, rightSide);

  // A dependent column k is the combination G·I[:, k] of the independent ones, so e_k - G·I[:, k]
  // is a direction of the parameters along which the fitted counts do not change.
  for (size_t k = 0; k < p; ++k) {
    if (!dependent_[k]) continue;
    std::vector<double> column(info_.begin() + static_cast<std::ptrdiff_t>(k * p),
                               info_.begin() + static_cast<std::ptrdiff_t>((k + 1) * p));
    std::vector<double> direction = TimesInverse(inverse_, p, column);
    for (double& value : direction) value = -value;
    direction[k] += 1;
    double norm = 0;
    for (const double value : direction) norm += value * value;
    norm = std::sqrt(norm);
    for (double& value : direction) value /= norm;
    unseen_.push_back(std::move(direction));
  }

  // Each term's block of the covariance: Σ over the rows i of the inverse factor of
  // X[i, block]ᵀ X[i, block].
  for (const TermColumns& term : terms_) {
    const size_t q = term.levels.size();
    std::vector<double> block(q * q, 0.0);
    for (size_t i = term.first; i < p; ++i) {
      const double* row = inverse_.data() + i * p + term.first;
      const size_t upTo = std::min(q, i - term.first + 1);
      for (size_t a = 0; a < upTo; ++a) {
        if (row[a] == 0) continue;
        for (size_t b = 0; b < upTo; ++b) block[a * q + b] += row[a] * row[b];
      }
    }
    covariance_.push_back(std::move(block));
  }

  size_t row = 0;
  for (size_t t = 0; t < terms_.size(); ++t) {
    const TEstimatedTerm& shown = est.Terms[t];
    integer7 levels{};
    for (const int f : shown.Factors) levels[f] = 1;
    do {
      EstimateRow(terms_[t], levels, est.Lambda[row], est.SE[row]);
      ++row;
    } while (NextLevels(shown.Factors, table_.NLevels, levels));
  }
}

// The λ of a term at given levels is Σ c_j β_j over the term's columns, with c_j the product
// over its factors of the coding of the level for the column: 1 where they agree, -1 for the
// last level, 0 otherwise.
void InformationSolver::EstimateRow(const TermColumns& term, const integer7& levels, double& lambda, double& se) const {
  const size_t q = term.levels.size();
  const size_t t = static_cast<size_t>(&term - terms_.data());
  std::vector<std::pair<size_t, double>> contrast;
  for (size_t j = 0; j < q; ++j) {
    double c = 1;
    for (const int f : term.factors) {
      if (levels[f] == table_.NLevels[f]) {
        c = -c;
      } else if (levels[f] != term.levels[j][f]) {
        c = 0;
        break;
      }
    }
    if (c != 0) contrast.emplace_back(j, c);
  }
  const double length = std::sqrt(static_cast<double>(contrast.size()));
  for (const std::vector<double>& direction : unseen_) {
    double along = 0;
    for (const auto& [j, c] : contrast) along += c * direction[term.first + j];
    if (std::fabs(along) > EstimableCosine * length) {
      lambda = se = NaN;
      return;
    }
  }
  const std::vector<double>& block = covariance_[t];
  double value = 0, variance = 0;
  for (const auto& [j, c] : contrast) {
    value += c * beta_[term.first + j];
    for (const auto& [k, d] : contrast) variance += c * d * block[j * q + k];
  }
  lambda = value;
  se = variance > 0 ? std::sqrt(variance) : NaN;
  if (std::isnan(se)) lambda = NaN;
}

}  // namespace

TParameterEstimates EstimateParameters(const TConTableRec& modelTable, const std::vector<FactorMask>& terms,
                                       const std::vector<double>& expected, bool addHalfToSaturated) {
  TParameterEstimates est;
  const int n = modelTable.NFactors;
  const FactorMask all = (FactorMask{1} << n) - 1;
  std::vector<bool> present(static_cast<size_t>(all) + 1, false);
  present[0] = true;
  for (const FactorMask term : terms) {
    const FactorMask set = term & all;
    for (FactorMask sub = set; sub != 0; sub = (sub - 1) & set) present[sub] = true;
  }
  const bool saturated = present[all];
  const std::vector<FactorMask> ordered = OrderedTerms(present);

  est.NLevels = modelTable.NLevels;
  for (int f = 1; f <= n; ++f) est.LevelNames[f] = modelTable.LevelNames[f];
  size_t rows = 0;
  for (const FactorMask set : ordered) {
    TEstimatedTerm term;
    term.Factors = FactorsOf(set, n);
    for (const int f : term.Factors) term.Letters += modelTable.FactorIDs[f];
    term.FirstRow = rows;
    term.RowCount = static_cast<size_t>(ProductOver(term.Factors, modelTable.NLevels, 0));
    rows += term.RowCount;
    est.Parameters += ProductOver(term.Factors, modelTable.NLevels, 1);
    est.Terms.push_back(std::move(term));
  }

  // The cells that take part, with their fitted counts; the others weigh 0.
  const auto cells = static_cast<size_t>(modelTable.NCells);
  std::vector<double> weights(cells, 0.0);
  bool structuralZeros = false, zeroCount = false;
  for (size_t c = 0; c < cells; ++c) {
    const int32_t count = modelTable.OBS[c + 1];
    structuralZeros = structuralZeros || count < 0;
    if (count < 0) continue;
    if (saturated) {
      zeroCount = zeroCount || count == 0;
      weights[c] = count + (addHalfToSaturated ? 0.5 : 0.0);
    } else if (expected[c + 1] > 0) {
      weights[c] = expected[c + 1];
    }
  }
  if (saturated && zeroCount && !addHalfToSaturated) {
    est.State = EstimatesState::Infinite;
    return est;
  }
  est.HalfAdded = saturated && addHalfToSaturated;
  if (!(saturated && !structuralZeros) && est.Parameters > MaxEstimatedParameters) {
    est.State = EstimatesState::TooManyParameters;
    return est;
  }
  est.Lambda.assign(rows, NaN);
  est.SE.assign(rows, NaN);
  if (saturated && !structuralZeros) {
    SaturatedClosedForm(modelTable, weights, est);
  } else {
    InformationSolver(modelTable, weights, ordered).Solve(est);
  }
  return est;
}

TEstimate EstimateAt(const TParameterEstimates& estimates, size_t row) {
  TEstimate e;
  e.Lambda = estimates.Lambda[row];
  e.SE = estimates.SE[row];
  e.Estimable = std::isfinite(e.Lambda) && std::isfinite(e.SE) && e.SE > 0;
  if (!e.Estimable) return e;
  e.Z = e.Lambda / e.SE;
  e.P = std::erfc(std::fabs(e.Z) / std::sqrt(2.0));
  e.Lower = e.Lambda - NormalQuantile975 * e.SE;
  e.Upper = e.Lambda + NormalQuantile975 * e.SE;
  return e;
}

namespace {

const TEstimatedTerm& TermOfRow(const TParameterEstimates& estimates, size_t row) {
  const auto after = std::upper_bound(estimates.Terms.begin(), estimates.Terms.end(), row,
                                      [](size_t r, const TEstimatedTerm& term) { return r < term.FirstRow; });
  return *(after - 1);
}

}  // namespace

std::array<std::string, EstimateColumnCount> EstimateRowTexts(const TParameterEstimates& estimates, size_t row,
                                                              int digitsAdj) {
  std::array<std::string, EstimateColumnCount> texts;
  const TEstimatedTerm& term = TermOfRow(estimates, row);
  texts[0] = term.Factors.empty() ? "intercept" : term.Letters;
  // The row's levels: its place in the term, the first factor's level changing slowest.
  size_t place = row - term.FirstRow;
  std::vector<std::string> names(term.Factors.size());
  for (size_t i = term.Factors.size(); i-- > 0;) {
    const int f = term.Factors[i];
    const auto levels = static_cast<size_t>(estimates.NLevels[f]);
    names[i] = estimates.LevelNames[f][place % levels + 1];
    place /= levels;
  }
  for (size_t i = 0; i < names.size(); ++i) texts[1] += (i == 0 ? "" : " ") + names[i];

  const TEstimate e = EstimateAt(estimates, row);
  if (!e.Estimable) {
    texts[2] = "not estimable";
    return texts;
  }
  const int digits = std::max(digitsAdj, 3);
  texts[2] = FixedText(e.Lambda, digits);
  texts[3] = FixedText(e.SE, digits);
  texts[4] = FixedText(e.Z, digitsAdj);
  texts[5] = PValueText(FixedText(e.P, std::max(digitsAdj, 2)), digitsAdj);
  texts[6] = FixedText(e.Lower, digits);
  texts[7] = FixedText(e.Upper, digits);
  texts[8] = FixedText(std::exp(e.Lambda), digits);
  return texts;
}

std::string EstimatesMessage(const TParameterEstimates& estimates) {
  switch (estimates.State) {
    case EstimatesState::Estimated:
      return {};
    case EstimatesState::Infinite:
      return "The saturated model of a table with a zero count has infinite estimates. The option \"Add 0.5 to "
             "every cell for saturated-model estimates\" gives finite ones.";
    case EstimatesState::TooManyParameters:
      return "This model has " + std::to_string(estimates.Parameters) + " parameters; estimates are given for at most " +
             std::to_string(MaxEstimatedParameters) + ".";
  }
  return {};
}

std::string EstimatesNote(const TParameterEstimates& estimates) {
  return estimates.HalfAdded ? "0.5 added to every cell." : std::string();
}

std::vector<std::string> EstimatesLines(const TParameterEstimates& estimates, int digitsAdj) {
  std::vector<std::string> lines{std::string()};
  if (estimates.State != EstimatesState::Estimated) {
    lines.push_back(EstimatesMessage(estimates));
    return lines;
  }
  if (estimates.HalfAdded) lines.push_back(EstimatesNote(estimates));
  const auto joined = [](const auto& texts, size_t count) {
    std::string line;
    for (size_t i = 0; i < count; ++i) line.append(i == 0 ? "" : "\t").append(texts[i]);
    return line;
  };
  lines.push_back(joined(EstimateColumnTitles, EstimateColumnCount));
  lines.reserve(lines.size() + estimates.RowCount());
  for (size_t row = 0; row < estimates.RowCount(); ++row) {
    const auto texts = EstimateRowTexts(estimates, row, digitsAdj);
    lines.push_back(joined(texts, texts[3].empty() ? 3 : EstimateColumnCount));
  }
  return lines;
}

}  // namespace qora
