// Parameter estimates against values computed independently here: a Poisson regression on a
// dense effect-coded design, fitted by Newton steps with an eigen-decomposition pseudo-inverse,
// and the closed form of the saturated model (λ a contrast of ln n, SE² = Σ c² / n).

#include "models/parameter_estimates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/stat_text.h"
#include "models/model_workspace.h"
#include "tests/models/model_test_tables.h"

namespace qora {
namespace {

using test::MakeTable;
using Matrix = std::vector<std::vector<double>>;

// ---- The independent reference --------------------------------------------------------

// Eigenvalues and eigenvectors (columns of `vectors`) of a symmetric matrix, by cyclic Jacobi
// rotations.
void JacobiEigen(Matrix a, std::vector<double>& values, Matrix& vectors) {
  const size_t p = a.size();
  vectors.assign(p, std::vector<double>(p, 0.0));
  for (size_t i = 0; i < p; ++i) vectors[i][i] = 1;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0;
    for (size_t i = 0; i < p; ++i) {
      for (size_t j = i + 1; j < p; ++j) off += a[i][j] * a[i][j];
    }
    if (off < 1e-30) break;
    for (size_t i = 0; i < p; ++i) {
      for (size_t j = i + 1; j < p; ++j) {
        if (a[i][j] == 0) continue;
        const double theta = (a[j][j] - a[i][i]) / (2 * a[i][j]);
        const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (size_t k = 0; k < p; ++k) {
          const double aki = a[k][i], akj = a[k][j];
          a[k][i] = c * aki - s * akj;
          a[k][j] = s * aki + c * akj;
        }
        for (size_t k = 0; k < p; ++k) {
          const double aik = a[i][k], ajk = a[j][k];
          a[i][k] = c * aik - s * ajk;
          a[j][k] = s * aik + c * ajk;
        }
        for (size_t k = 0; k < p; ++k) {
          const double vki = vectors[k][i], vkj = vectors[k][j];
          vectors[k][i] = c * vki - s * vkj;
          vectors[k][j] = s * vki + c * vkj;
        }
      }
    }
  }
  values.resize(p);
  for (size_t i = 0; i < p; ++i) values[i] = a[i][i];
}

// The effect coding of level `level` of a factor of `levels` levels for its column `column`.
double Coding(int level, int column, int levels) { return level == levels ? -1 : level == column ? 1 : 0; }

struct Reference {
  std::vector<bool> estimable;
  std::vector<double> lambda, se;
};

// A Poisson log-linear regression of the counts of `table` on the effect-coded columns of the
// terms `terms` (the factor lists the estimates report), over the cells that are no structural
// zero and lie in no zero observed margin of a term; its λ and SE for every level combination
// of every term, in the estimates' row order.
Reference PoissonReference(const TConTableRec& table, const std::vector<TEstimatedTerm>& terms) {
  const int n = table.NFactors;
  std::vector<integer7> cellLevels;
  integer7 levels{};
  for (int f = 1; f <= n; ++f) levels[f] = 1;
  int position = 1;
  while (position <= n) {
    cellLevels.push_back(levels);
    StepLevels(position, levels, table.NLevels, n);
  }
  // Observed margins: a term's margin cell is the tuple of its factors' levels.
  const auto marginTotal = [&](const TEstimatedTerm& term, const integer7& at) {
    double total = 0;
    for (size_t c = 0; c < cellLevels.size(); ++c) {
      bool same = true;
      for (const int f : term.Factors) same = same && cellLevels[c][f] == at[f];
      if (same) total += std::max(table.OBS[c + 1], 0);
    }
    return total;
  };
  std::vector<size_t> used;
  for (size_t c = 0; c < cellLevels.size(); ++c) {
    bool takesPart = table.OBS[c + 1] >= 0;
    for (const TEstimatedTerm& term : terms) takesPart = takesPart && marginTotal(term, cellLevels[c]) > 0;
    if (takesPart) used.push_back(c);
  }

  // The design: per term, one column per combination of levels 1 .. L - 1 of its factors.
  struct Column {
    size_t term;
    integer7 levels;
  };
  std::vector<Column> columns;
  for (size_t t = 0; t < terms.size(); ++t) {
    std::vector<integer7> combos{integer7{}};
    for (const int f : terms[t].Factors) {
      std::vector<integer7> longer;
      for (const integer7& combo : combos) {
        for (int l = 1; l < table.NLevels[f]; ++l) {
          integer7 next = combo;
          next[f] = l;
          longer.push_back(next);
        }
      }
      combos = longer;
    }
    for (const integer7& combo : combos) columns.push_back({t, combo});
  }
  const size_t p = columns.size();
  Matrix X(used.size(), std::vector<double>(p));
  std::vector<double> y(used.size());
  for (size_t i = 0; i < used.size(); ++i) {
    y[i] = table.OBS[used[i] + 1];
    for (size_t j = 0; j < p; ++j) {
      double x = 1;
      for (const int f : terms[columns[j].term].Factors) {
        x *= Coding(cellLevels[used[i]][f], columns[j].levels[f], table.NLevels[f]);
      }
      X[i][j] = x;
    }
  }

  // Newton steps on the Poisson log-likelihood, with the pseudo-inverse of the information.
  std::vector<double> beta(p, 0.0);
  double mean = 0;
  for (const double count : y) mean += count / static_cast<double>(y.size());
  beta[0] = std::log(mean);
  Matrix pseudoInverse, vectors;
  std::vector<double> values;
  double largest = 0;
  for (int iteration = 0; iteration < 200; ++iteration) {
    Matrix info(p, std::vector<double>(p, 0.0));
    std::vector<double> gradient(p, 0.0);
    for (size_t i = 0; i < used.size(); ++i) {
      double eta = 0;
      for (size_t j = 0; j < p; ++j) eta += X[i][j] * beta[j];
      const double mu = std::exp(eta);
      for (size_t j = 0; j < p; ++j) {
        gradient[j] += X[i][j] * (y[i] - mu);
        for (size_t k = 0; k < p; ++k) info[j][k] += X[i][j] * mu * X[i][k];
      }
    }
    JacobiEigen(info, values, vectors);
    largest = 0;
    for (const double v : values) largest = std::max(largest, v);
    pseudoInverse.assign(p, std::vector<double>(p, 0.0));
    for (size_t e = 0; e < p; ++e) {
      if (values[e] < 1e-10 * largest) continue;
      for (size_t j = 0; j < p; ++j) {
        for (size_t k = 0; k < p; ++k) pseudoInverse[j][k] += vectors[j][e] * vectors[k][e] / values[e];
      }
    }
    double step = 0;
    for (size_t j = 0; j < p; ++j) {
      double delta = 0;
      for (size_t k = 0; k < p; ++k) delta += pseudoInverse[j][k] * gradient[k];
      beta[j] += delta;
      step = std::max(step, std::fabs(delta));
    }
    if (step < 1e-13) break;
  }

  Reference ref;
  for (size_t t = 0; t < terms.size(); ++t) {
    integer7 at{};
    for (const int f : terms[t].Factors) at[f] = 1;
    for (;;) {
      std::vector<double> c(p, 0.0);
      double length = 0;
      for (size_t j = 0; j < p; ++j) {
        if (columns[j].term != t) continue;
        c[j] = 1;
        for (const int f : terms[t].Factors) c[j] *= Coding(at[f], columns[j].levels[f], table.NLevels[f]);
        length += c[j] * c[j];
      }
      bool estimable = true;
      for (size_t e = 0; e < p; ++e) {
        if (values[e] >= 1e-10 * largest) continue;
        double along = 0;
        for (size_t j = 0; j < p; ++j) along += c[j] * vectors[j][e];
        estimable = estimable && std::fabs(along) < 1e-6 * std::sqrt(length);
      }
      double lambda = 0, variance = 0;
      for (size_t j = 0; j < p; ++j) {
        lambda += c[j] * beta[j];
        for (size_t k = 0; k < p; ++k) variance += c[j] * pseudoInverse[j][k] * c[k];
      }
      ref.estimable.push_back(estimable);
      ref.lambda.push_back(lambda);
      ref.se.push_back(std::sqrt(variance));
      // Next combination, the last factor fastest.
      size_t i = terms[t].Factors.size();
      while (i > 0 && ++at[terms[t].Factors[i - 1]] > table.NLevels[terms[t].Factors[i - 1]]) at[terms[t].Factors[--i]] = 1;
      if (i == 0) break;
    }
  }
  return ref;
}

// ---- The estimates of a model chosen as in the window ----------------------------------

struct Estimated {
  ModelWorkspace ws;
  TParameterEstimates estimates;
};

// The model of these generating terms (letters of the term list), fitted far past the
// program's own convergence so that the fit matches the regression's maximum.
Estimated Estimate(const TConTableRec& table, const std::vector<std::string>& generators, bool addHalf = false) {
  Estimated e;
  e.ws.ResetModels(table);
  int row = 1;  // the saturated model
  if (!generators.empty()) {
    row = 2;
    e.ws.ApplyTermSelection(SelectionKind::NewModel, row, generators);
  }
  TQoraSettings tight;
  tight.Converge = 1e-11;
  tight.MaxIterations = 100000;
  e.ws.TermZeroMargins.assign(static_cast<size_t>(e.ws.NTerms) + 1, 0);
  e.ws.CellInDf.assign(static_cast<size_t>(e.ws.ModelTable.NCells) + 1, true);
  EXPECT_TRUE(e.ws.FitModel(row, tight).converged);
  e.estimates = EstimateParameters(e.ws.ModelTable, e.ws.TermSets(row), e.ws.ModelExpected, addHalf);
  return e;
}

// Equal to 1e-6 relative, or absolute where the value is about 0.
void ExpectClose(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-6 * std::max(std::fabs(expected), 1e-3)) << what;
}

struct ModelCase {
  const char* name;
  std::vector<int> levels;
  std::vector<int32_t> counts;
  std::vector<std::string> generators;  // empty: the saturated model
  int notEstimable;                     // rows the data cannot identify
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class AgainstPoissonRegression : public ::testing::TestWithParam<ModelCase> {};

TEST_P(AgainstPoissonRegression, LambdaAndStandardErrors) {
  const ModelCase& c = GetParam();
  const Estimated e = Estimate(MakeTable(c.levels, c.counts), c.generators);
  ASSERT_EQ(e.estimates.State, EstimatesState::Estimated);
  const Reference ref = PoissonReference(e.ws.ModelTable, e.estimates.Terms);
  ASSERT_EQ(ref.lambda.size(), e.estimates.RowCount());
  int notEstimable = 0;
  for (size_t row = 0; row < e.estimates.RowCount(); ++row) {
    const auto texts = EstimateRowTexts(e.estimates, row, 2);
    const std::string what = texts[0] + " " + texts[1];
    const TEstimate got = EstimateAt(e.estimates, row);
    ASSERT_EQ(got.Estimable, ref.estimable[row]) << what;
    if (!got.Estimable) {
      ++notEstimable;
      continue;
    }
    ExpectClose(got.Lambda, ref.lambda[row], what + " lambda");
    ExpectClose(got.SE, ref.se[row], what + " SE");
  }
  EXPECT_EQ(notEstimable, c.notEstimable);
}

INSTANTIATE_TEST_SUITE_P(
    Models, AgainstPoissonRegression,
    ::testing::Values(
        ModelCase{"MainEffects", {3, 2, 4}, {12, 7, 30, 5, 9, 14, 22, 3, 8, 17, 11, 6, 25, 4, 13, 9, 19, 10, 7, 16, 28, 2, 5, 21},
                  {"C", "B", "A"}, 0},
        ModelCase{"AllTwoFactor", {2, 3, 3}, {20, 5, 8, 30, 12, 25, 40, 10, 7, 3, 15, 22, 9, 18, 6, 11, 27, 14},
                  {"CB", "CA", "BA"}, 0},
        // Model factors run from the table's last: DCB is the table's factors 2, 3 and 4.
        ModelCase{"ThreeFactorTerm", {2, 3, 2, 2}, {5, 9, 12, 4, 7, 15, 8, 6, 11, 3, 9, 14,
                                                    10, 6, 4, 13, 8, 5, 16, 7, 9, 12, 3, 8},
                  {"DCB", "DA"}, 0},
        ModelCase{"StructuralZeros", {3, 3, 2}, {14, -1, 9, 6, 20, 11, 8, 13, -1, 10, 7, 15, 12, 5, 9, 16, 4, 18},
                  {"CB", "CA", "BA"}, 0},
        // The A1 B2 margin is empty: the λ of every term that contrasts it with the other
        // margin cells cannot be told, the C effect and the interactions with C can.
        ModelCase{"ZeroMargin", {2, 2, 3}, {10, 4, 0, 7, 6, 12, 0, 9, 8, 5, 0, 11}, {"CB", "CA", "BA"}, 9},
        // Every effect-coded λ of the saturated model weighs every cell, the missing one too.
        ModelCase{"SaturatedStructuralZero", {2, 3}, {15, 8, -1, 12, 9, 20}, {}, 12}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

// ---- The saturated model ---------------------------------------------------------------

// λ of the saturated model at a term's levels is Σ_c a_c ln n_c with, per factor, a = δ - 1/L
// for the term's factors and 1/L for the others; its variance is Σ_c a_c² / n_c.
void ExpectSaturatedClosedForm(const TParameterEstimates& est, const TConTableRec& table, double added) {
  const int n = table.NFactors;
  for (const TEstimatedTerm& term : est.Terms) {
    for (size_t r = 0; r < term.RowCount; ++r) {
      integer7 at{};
      size_t place = r;
      for (size_t i = term.Factors.size(); i-- > 0;) {
        const int f = term.Factors[i];
        at[f] = static_cast<int32_t>(place % static_cast<size_t>(table.NLevels[f])) + 1;
        place /= static_cast<size_t>(table.NLevels[f]);
      }
      double lambda = 0, variance = 0;
      integer7 levels{};
      for (int f = 1; f <= n; ++f) levels[f] = 1;
      int position = 1;
      while (position <= n) {
        double a = 1;
        for (int f = 1; f <= n; ++f) {
          const bool inTerm = std::find(term.Factors.begin(), term.Factors.end(), f) != term.Factors.end();
          a *= (inTerm && levels[f] == at[f] ? 1.0 : 0.0) - (inTerm ? 1.0 : -1.0) / table.NLevels[f];
        }
        const double count = table.OBS[static_cast<size_t>(CellIndex(levels, table.NLevels, n))] + added;
        lambda += a * std::log(count);
        variance += a * a / count;
        StepLevels(position, levels, table.NLevels, n);
      }
      const TEstimate got = EstimateAt(est, term.FirstRow + r);
      ASSERT_TRUE(got.Estimable);
      ExpectClose(got.Lambda, lambda, term.Letters + " lambda");
      ExpectClose(got.SE, std::sqrt(variance), term.Letters + " SE");
    }
  }
}

TEST(SaturatedEstimatesTest, ClosedFormAndZeroCounts) {
  const TConTableRec positive = MakeTable({2, 3, 2}, {12, 5, 9, 20, 7, 3, 15, 8, 11, 4, 6, 10});
  const Estimated full = Estimate(positive, {});
  ASSERT_EQ(full.estimates.State, EstimatesState::Estimated);
  EXPECT_EQ(full.estimates.RowCount(), 3u * 4u * 3u) << "every level of every term and the intercept";
  EXPECT_FALSE(full.estimates.HalfAdded);
  ExpectSaturatedClosedForm(full.estimates, full.ws.ModelTable, 0);

  const TConTableRec withZero = MakeTable({2, 3, 2}, {12, 5, 9, 20, 7, 0, 15, 8, 11, 4, 6, 10});
  const Estimated infinite = Estimate(withZero, {});
  EXPECT_EQ(infinite.estimates.State, EstimatesState::Infinite);
  EXPECT_EQ(infinite.estimates.RowCount(), 0u);
  const Estimated halfAdded = Estimate(withZero, {}, true);
  ASSERT_EQ(halfAdded.estimates.State, EstimatesState::Estimated);
  EXPECT_TRUE(halfAdded.estimates.HalfAdded);
  ExpectSaturatedClosedForm(halfAdded.estimates, halfAdded.ws.ModelTable, 0.5);

  // The option touches the saturated model only.
  const Estimated independence = Estimate(withZero, {"C", "B", "A"}, true);
  EXPECT_FALSE(independence.estimates.HalfAdded);
}

TEST(SaturatedEstimatesTest, ClosedFormHasNoSizeLimitTheMatrixHas) {
  std::vector<int32_t> counts(2500);
  for (size_t c = 0; c < counts.size(); ++c) counts[c] = static_cast<int32_t>(1 + (c * 7919) % 50);
  const Estimated full = Estimate(MakeTable({50, 50}, counts), {});
  EXPECT_EQ(full.estimates.State, EstimatesState::Estimated);
  EXPECT_EQ(full.estimates.RowCount(), 51u * 51u);

  counts[0] = -1;
  const Estimated quasi = Estimate(MakeTable({50, 50}, counts), {});
  EXPECT_EQ(quasi.estimates.State, EstimatesState::TooManyParameters);
  EXPECT_EQ(quasi.estimates.Parameters, 2500);
}

// ---- Texts and the written block -------------------------------------------------------

TEST(EstimatesTextTest, TwoByTwoBlockAndOddsRatio) {
  // Counts 10, 20, 30, 40, the first factor fastest: the interaction is ln(10·40 / (20·30)) / 4,
  // so exp(4λ) is the odds ratio 2/3; its SE² is (1/10 + 1/20 + 1/30 + 1/40) / 16.
  const Estimated e = Estimate(MakeTable({2, 2}, {10, 20, 30, 40}), {});
  const std::vector<std::string> lines = EstimatesLines(e.estimates, 2);
  ASSERT_EQ(lines.size(), 2u + 9u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "Term\tLevels\t\u03BB\tSE\tz\tp\tLower\tUpper\texp(\u03BB)");
  EXPECT_EQ(lines[2].substr(0, 11), "intercept\t\t");
  EXPECT_EQ(lines[3].substr(0, 5), "A\tA1\t");
  EXPECT_EQ(lines[5].substr(0, 5), "B\tB1\t");
  EXPECT_EQ(lines[7], "BA\tB1 A1\t-0.101\t0.114\t-0.89\t.37\t-0.325\t0.122\t0.904");
  EXPECT_EQ(lines[8].substr(0, 16), "BA\tB1 A2\t0.101\t0");
  EXPECT_NEAR(std::exp(4 * EstimateAt(e.estimates, 5).Lambda), 2.0 / 3.0, 1e-12);

  SetDecimalSeparator(',');
  EXPECT_EQ(EstimatesLines(e.estimates, 3)[7], "BA\tB1 A1\t-0,101\t0,114\t-0,888\t,374\t-0,325\t0,122\t0,904");
  SetDecimalSeparator('.');
}

TEST(EstimatesTextTest, NotEstimableMessagesAndNote) {
  const Estimated zeroMargin = Estimate(MakeTable({2, 2, 3}, {10, 4, 0, 7, 6, 12, 0, 9, 8, 5, 0, 11}), {"CB", "CA", "BA"});
  const std::vector<std::string> lines = EstimatesLines(zeroMargin.estimates, 2);
  EXPECT_EQ(lines[2], "intercept\t\tnot estimable");
  const auto texts = EstimateRowTexts(zeroMargin.estimates, 0, 2);
  EXPECT_EQ(texts[2], "not estimable");
  EXPECT_EQ(texts[3], "");

  const TConTableRec withZero = MakeTable({2, 2}, {10, 0, 30, 40});
  EXPECT_EQ(EstimatesLines(Estimate(withZero, {}).estimates, 2),
            (std::vector<std::string>{"", "The saturated model of a table with a zero count has infinite estimates. The "
                                          "option \"Add 0.5 to every cell for saturated-model estimates\" gives finite ones."}));
  const std::vector<std::string> half = EstimatesLines(Estimate(withZero, {}, true).estimates, 2);
  EXPECT_EQ(half[1], "0.5 added to every cell.");
  EXPECT_EQ(half[2].substr(0, 5), "Term\t");

  TParameterEstimates tooMany;
  tooMany.State = EstimatesState::TooManyParameters;
  tooMany.Parameters = 4936;
  EXPECT_EQ(EstimatesMessage(tooMany), "This model has 4936 parameters; estimates are given for at most 2000.");
}

}  // namespace
}  // namespace qora
