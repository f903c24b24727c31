#include "twoway/quasi_independence.h"

#include <cmath>

namespace qora {

void ComputeMargins(dynCount2& Counts, int NRows, int NCols) {
  for (int c = 0; c <= NCols; ++c) Counts[0][c] = 0;
  for (int r = 0; r <= NRows; ++r) Counts[r][0] = 0;
  for (int c = 1; c <= NCols; ++c) {
    for (int r = 1; r <= NRows; ++r) {
      const int64_t n = Counts[r][c];
      if (n < 0) continue;
      Counts[0][c] += n;
      Counts[r][0] += n;
      Counts[0][0] += n;
    }
  }
}

TFitOutcome FitQuasiIndependence(dynCount2& Counts, int NRows, int NCols, dynReal2& Expected, bool marginsReady,
                                 double Converge, int MaxIterations) {
  if (!marginsReady) ComputeMargins(Counts, NRows, NCols);
  Expected.assign(static_cast<size_t>(NRows) + 1, std::vector<double>(static_cast<size_t>(NCols) + 1, 0.0));
  for (int r = 1; r <= NRows; ++r) {
    for (int c = 1; c <= NCols; ++c) Expected[r][c] = Counts[r][c] < 0 ? 0.0 : 1.0;
  }

  dynReal2 previous;
  TFitOutcome outcome;
  while (true) {
    ++outcome.Passes;
    previous = Expected;

    for (int c = 1; c <= NCols; ++c) {
      double sum = 0.0;
      for (int r = 1; r <= NRows; ++r) sum += Expected[r][c];
      Expected[0][c] = sum;
    }
    for (int c = 1; c <= NCols; ++c) {
      const double factor = Expected[0][c] > 0 ? static_cast<double>(Counts[0][c]) / Expected[0][c] : 1.0;
      for (int r = 1; r <= NRows; ++r) Expected[r][c] *= factor;
    }

    for (int r = 1; r <= NRows; ++r) {
      double sum = 0.0;
      for (int c = 1; c <= NCols; ++c) sum += Expected[r][c];
      Expected[r][0] = sum;
    }
    for (int r = 1; r <= NRows; ++r) {
      const double factor = Expected[r][0] > 0 ? static_cast<double>(Counts[r][0]) / Expected[r][0] : 1.0;
      for (int c = 1; c <= NCols; ++c) Expected[r][c] *= factor;
    }

    bool converged = true;
    for (int r = 1; r <= NRows && converged; ++r) {
      for (int c = 1; c <= NCols; ++c) {
        if (std::fabs(Expected[r][c] - previous[r][c]) > Converge) {
          converged = false;
          break;
        }
      }
    }
    outcome.Converged = converged;
    if (converged || outcome.Passes > MaxIterations) return outcome;
  }
}

}  // namespace qora
