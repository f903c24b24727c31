#pragma once
// The settings every analysis reads; the main window owns them, the options dialog edits them.

#include <array>
#include <functional>
#include <string>

namespace qora {

struct TQoraSettings {
  int ConvergeIndex = 0;
  double Converge = 0.01;
  int MaxIterIndex = 2;
  int MaxIterations = 50;
  int DigitsG2 = 1;
  int DigitsRaw = 0;
  int DigitsAdj = 2;
  int DecSepIndex = 0;
  char HostDecSep = '.';
  bool WriteLog = false;
  // "More statistics", all off by default, so that with them off every text is as before.
  bool ExactDf = false;       // df by the rank of the design on the cells fitted above 0
  bool InfoCriteria = false;  // AIC and BIC of the models
  bool FisherExact = false;   // Fisher's exact test of the two-way tables
  // "Two-way statistics", all off by default for the same reason.
  bool AssociationMeasures = false;  // nominal and ordinal measures with ASEs, and M²
  bool ResidualPValues = false;      // each cell's p and Holm-adjusted p beside its adjusted residual
  bool StratifiedTests = false;      // CMH, Mantel-Haenszel odds ratio and Breslow-Day over listed levels
  bool SquareTableTests = false;     // symmetry, marginal homogeneity, quasi-symmetry and kappa
  bool ExactPValues = false;         // chi-square p from the distribution, not Wilson-Hilferty

  static constexpr std::array<double, 3> ConvergeValues{0.01, 0.05, 0.10};
  static constexpr std::array<int, 4> MaxIterValues{10, 25, 50, 100};

  // Converge and MaxIterations from their indices; an index out of range falls back to
  // its default first, so it never indexes past the value lists.
  void ApplyIndices() {
    if (ConvergeIndex < 0 || ConvergeIndex >= static_cast<int>(ConvergeValues.size())) ConvergeIndex = 0;
    if (MaxIterIndex < 0 || MaxIterIndex >= static_cast<int>(MaxIterValues.size())) MaxIterIndex = 2;
    Converge = ConvergeValues[static_cast<size_t>(ConvergeIndex)];
    MaxIterations = MaxIterValues[static_cast<size_t>(MaxIterIndex)];
  }

  // The separator that DecSepIndex selects: the host's, a period or a comma.
  char ActiveDecSep() const {
    if (DecSepIndex == 1) return '.';
    if (DecSepIndex == 2) return ',';
    return HostDecSep;
  }
};

// Where logic writes its results lines. Returns false, so that a validation step can record
// a problem and its failure in one statement.
using ResultsSink = std::function<bool(const std::string&)>;

}  // namespace qora
