#include "core/chi_square.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "core/stat_text.h"

namespace qora {
namespace {

// An independent reference: for whole df the chi-square tail is a finite sum of Poisson-like
// terms (Abramowitz & Stegun 26.4.4 and 26.4.5), here summed in long double in log space.
//   even df: Q = sum_{k < df/2} e^{-x/2} (x/2)^k / k!
//   odd df:  Q = erfc(sqrt(x/2)) + sum_{k = 1}^{(df-1)/2} e^{-x/2} (x/2)^{k-1/2} / Gamma(k + 1/2)
long double ClosedFormTail(long double x, int df) {
  const long double half = x / 2;
  long double sum = 0;
  if (df % 2 == 0) {
    for (int k = 0; k < df / 2; ++k) sum += std::exp(-half + k * std::log(half) - std::lgamma(k + 1.0L));
  } else {
    sum = std::erfc(std::sqrt(half));
    for (int k = 1; k <= (df - 1) / 2; ++k) {
      sum += std::exp(-half + (k - 0.5L) * std::log(half) - std::lgamma(k + 0.5L));
    }
  }
  return sum;
}

TEST(ChiSquareUpperTailTest, AgreesWithTheClosedFormToTenDigitsFromOneToAThousandDf) {
  const std::vector<int> dfs{1, 2, 3, 4, 5, 7, 10, 17, 30, 50, 99, 100, 101, 250, 333, 500, 777, 999, 1000};
  std::vector<double> statistics{1e-6, 1e-4, 0.01, 0.5, 1, 2, 3.841458820694124, 10, 30, 100, 300, 1000, 3000, 1e4};
  for (const int df : dfs) {
    // Near the mean, where neither expansion has it easy.
    for (const double x : {df - 1.0, static_cast<double>(df), df + 1.0, df + 2.5 * std::sqrt(2.0 * df)}) {
      if (x > 0) statistics.push_back(x);
    }
    for (const double x : statistics) {
      const long double reference = ClosedFormTail(x, df);
      const double tail = ChiSquareUpperTail(x, df);
      if (reference < 1e-300L) {
        // Below the normal doubles the tail may underflow; it must not come out as anything larger.
        EXPECT_LT(tail, 1e-290) << "x=" << x << " df=" << df;
        continue;
      }
      EXPECT_NEAR(tail / static_cast<double>(reference), 1.0, 1e-10) << "x=" << x << " df=" << df;
    }
  }
}

TEST(ChiSquareUpperTailTest, PublishedCriticalValuesAndTheEdges) {
  // Upper 5% and 1% points from the standard chi-square tables (Abramowitz & Stegun Table 26.8).
  EXPECT_NEAR(ChiSquareUpperTail(3.841458820694124, 1), 0.05, 1e-14);
  EXPECT_NEAR(ChiSquareUpperTail(5.991464547107979, 2), 0.05, 1e-14);
  EXPECT_NEAR(ChiSquareUpperTail(9.487729036781154, 4), 0.05, 1e-14);
  EXPECT_NEAR(ChiSquareUpperTail(6.634896601021214, 1), 0.01, 1e-14);
  // As with the approximation, no df or no statistic gives 1, an endless one 0.
  EXPECT_EQ(ChiSquareUpperTail(5, 0), 1.0);
  EXPECT_EQ(ChiSquareUpperTail(-1, 3), 1.0);
  EXPECT_EQ(ChiSquareUpperTail(0, 1), 1.0);
  EXPECT_EQ(ChiSquareUpperTail(HUGE_VAL, 4), 0.0);
  EXPECT_EQ(ChiSquareUpperTail(1e6, 1), 0.0);
}

TEST(ChiSquareUpperTailTest, PValueTextUsesItOnlyWhenAskedFor) {
  // 3.84 with 1 df: .047 by Wilson-Hilferty, .050 from the distribution.
  EXPECT_EQ(PValueOf(3.84, 1, 3), ".047");
  EXPECT_EQ(PValueOf(3.84, 1, 3, true), ".050");
  EXPECT_EQ(PValueOf(0, 1, 2), ".95");
  EXPECT_EQ(PValueOf(0, 1, 2, true), "1.00");
  EXPECT_EQ(PValueOf(1e6, 1, 3, true), "<.001");
}

}  // namespace
}  // namespace qora
