#pragma once
// The chi-square upper tail from the distribution itself: the regularized incomplete gamma
// function, accurate to about 1e-13 relative wherever the tail is a normal double.

namespace qora {

// Q(a, x) = Γ(a, x) / Γ(a) for a > 0 and x >= 0: the upper regularized incomplete gamma.
double RegularizedGammaQ(double a, double x);

// The upper-tail probability of a chi-square statistic X with DF degrees of freedom. Like the
// approximation it stands beside, DF <= 0 or X <= 0 gives 1; a tail below the smallest normal
// double may come out as 0.
double ChiSquareUpperTail(double X, double DF);

}  // namespace qora
