#include "core/chi_square.h"

#include <cmath>
#include <limits>

namespace qora {

namespace {

// Long double carries the prefactor's exponent, which reaches thousands for a thousand df,
// with a relative error far below what the result needs.
using Real = long double;

constexpr int MaxTerms = 1'000'000;
constexpr Real Epsilon = std::numeric_limits<Real>::epsilon();

// x^a e^-x / Γ(a), the factor both expansions share.
Real Prefactor(Real a, Real x) { return std::exp(a * std::log(x) - x - std::lgamma(a)); }

// P(a, x) by its power series, which converges fast for x < a + 1.
Real LowerSeries(Real a, Real x) {
  Real term = 1 / a;
  Real sum = term;
  for (int n = 1; n < MaxTerms; ++n) {
    term *= x / (a + n);
    sum += term;
    if (term < sum * Epsilon) break;
  }
  return sum * Prefactor(a, x);
}

// Q(a, x) by its continued fraction (modified Lentz), which converges fast for x >= a + 1.
Real UpperFraction(Real a, Real x) {
  constexpr Real Tiny = std::numeric_limits<Real>::min() / Epsilon;
  Real b = x + 1 - a;
  Real c = 1 / Tiny;
  Real d = 1 / b;
  Real h = d;
  for (int i = 1; i < MaxTerms; ++i) {
    const Real an = -static_cast<Real>(i) * (static_cast<Real>(i) - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < Tiny) d = Tiny;
    c = b + an / c;
    if (std::fabs(c) < Tiny) c = Tiny;
    d = 1 / d;
    const Real step = d * c;
    h *= step;
    if (std::fabs(step - 1) < Epsilon) break;
  }
  return h * Prefactor(a, x);
}

}  // namespace

double RegularizedGammaQ(double a, double x) {
  if (x <= 0 || a <= 0) return 1.0;
  const Real A = a;
  const Real X = x;
  if (X < A + 1) return static_cast<double>(1 - LowerSeries(A, X));
  return static_cast<double>(UpperFraction(A, X));
}

double ChiSquareUpperTail(double X, double DF) {
  if (DF <= 0 || X <= 0) return 1.0;
  if (std::isinf(X)) return 0.0;
  return RegularizedGammaQ(DF / 2, X / 2);
}

}  // namespace qora
