#pragma once
// The few dense matrix steps the two-way tests need: a symmetric positive definite system
// solved by Cholesky, and a quadratic form through it.

#include <vector>

namespace qora {

using DenseMatrix = std::vector<std::vector<double>>;

// Replaces the lower triangle of a symmetric positive definite A by L, A = L Lᵀ. False when a
// pivot is at or below 1e-12 of the largest diagonal element (singular to working precision).
bool CholeskyFactor(DenseMatrix& A);

// b := L⁻¹ b for the factor L of CholeskyFactor.
void ForwardSolve(const DenseMatrix& L, std::vector<double>& b);

// Solves A x = b for a symmetric positive definite A. False when A is singular or not positive
// definite to working precision (a pivot at or below 1e-12 of the largest diagonal element).
bool SolveSymmetric(DenseMatrix A, std::vector<double> b, std::vector<double>& x);

// bᵀ A⁻¹ b, or NaN when SolveSymmetric fails.
double QuadraticForm(const DenseMatrix& A, const std::vector<double>& b);

}  // namespace qora
