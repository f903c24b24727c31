#include "twoway/small_matrix.h"

#include <algorithm>
#include <cmath>

namespace qora {

bool CholeskyFactor(DenseMatrix& A) {
  const size_t n = A.size();
  double largest = 0;
  for (size_t i = 0; i < n; ++i) largest = std::max(largest, std::fabs(A[i][i]));
  if (largest <= 0) return n == 0;
  for (size_t j = 0; j < n; ++j) {
    double pivot = A[j][j];
    for (size_t k = 0; k < j; ++k) pivot -= A[j][k] * A[j][k];
    if (!(pivot > 1e-12 * largest)) return false;
    const double root = std::sqrt(pivot);
    A[j][j] = root;
    for (size_t i = j + 1; i < n; ++i) {
      double sum = A[i][j];
      for (size_t k = 0; k < j; ++k) sum -= A[i][k] * A[j][k];
      A[i][j] = sum / root;
    }
  }
  return true;
}

void ForwardSolve(const DenseMatrix& L, std::vector<double>& b) {
  for (size_t i = 0; i < b.size(); ++i) {
    for (size_t k = 0; k < i; ++k) b[i] -= L[i][k] * b[k];
    b[i] /= L[i][i];
  }
}

bool SolveSymmetric(DenseMatrix A, std::vector<double> b, std::vector<double>& x) {
  if (!CholeskyFactor(A)) return false;
  ForwardSolve(A, b);
  for (size_t i = b.size(); i-- > 0;) {
    for (size_t k = i + 1; k < b.size(); ++k) b[i] -= A[k][i] * b[k];
    b[i] /= A[i][i];
  }
  x = std::move(b);
  return true;
}

double QuadraticForm(const DenseMatrix& A, const std::vector<double>& b) {
  std::vector<double> x;
  if (!SolveSymmetric(A, b, x)) return NAN;
  double sum = 0;
  for (size_t i = 0; i < b.size(); ++i) sum += b[i] * x[i];
  return sum;
}

}  // namespace qora
