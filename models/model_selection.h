#pragma once
// Choosing a model the way the textbooks teach it: the tests that all K-way (and higher)
// effects are zero, the partial association of each effect, and backward elimination from a
// start model. Each asks for a list of models to be fitted, which do not depend on one another
// (the window fits them side by side, a command runner one after the other, with the same
// results), builds its table from their statistics, and writes that table as lines of text.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "models/model_workspace.h"

namespace qora {

// Fits the models in the order given and returns their statistics in that order; nothing
// when the user stopped it.
using ModelListFitter = std::function<std::optional<std::vector<RowStats>>(const std::vector<TermSlot>& models)>;

// The fitter that fits one model after the other on this thread.
ModelListFitter FitOneAfterAnother(const ModelWorkspace& models, const TQoraSettings& settings);

// Models of the workspace's term list, normalised.
TermSlot SaturatedModel(const ModelWorkspace& models);
// Every term of `order` factors (0: the model "0").
TermSlot ModelOfOrder(const ModelWorkspace& models, int order);
// `model` without the generating term `term`; its sub-terms stay as far as the hierarchy keeps them.
TermSlot WithoutTerm(const ModelWorkspace& models, const TermSlot& model, int term);
// The model in bracket notation, as the results write it.
std::string ModelBrackets(const ModelWorkspace& models, const TermSlot& model);

// One line of a table of tests: a model, or a difference of two, against another.
struct TestLine {
  std::string Name;  // K, or the letters of an effect
  int Df = 0;
  double G2 = 0;
  double X2 = 0;
  int Passes = 0;  // iterations of the fit of the model tested
  bool Converged = true;
};

// "K-way and higher-order effects are zero" (K = 1 .. k: the model of every (K-1)-way term
// against the saturated model) and "K-way effects are zero" (the differences of successive
// lines; the last is the line itself).
struct KWayTests {
  std::vector<TestLine> AndHigher;
  std::vector<TestLine> Exactly;
};
std::optional<KWayTests> TestKWayEffects(const ModelWorkspace& models, const ModelListFitter& fit);
std::vector<std::string> KWayLines(const KWayTests& tests, const std::string& fileName, const TQoraSettings& settings);

// For each effect of 1 .. k - 1 factors, in term order: G² of the model of every effect of
// its order but this one, less G² of the model of every effect of its order.
std::optional<std::vector<TestLine>> PartialAssociations(const ModelWorkspace& models, const ModelListFitter& fit);
std::vector<std::string> PartialAssociationLines(const std::vector<TestLine>& lines, const std::string& fileName,
                                                 const TQoraSettings& settings);

enum class EliminationRule { PValue, AIC, BIC };
struct EliminationCriterion {
  EliminationRule Rule = EliminationRule::PValue;
  double Probability = 0.05;  // PValue: remove while the largest p of ^G² is above it
  bool ExactPValues = false;  // p from the chi-square distribution itself, not the approximation
};

struct EliminationCandidate {
  int Term = 0;  // the generating term removed
  RowStats Stats;  // of the model without it
  double DeltaG2 = 0;
  int DeltaDf = 0;
  double P = 1;      // of ^G² on ^df; 1 where ^df is 0
  double Change = 0;  // AIC or BIC of the model without the term less that of the model
};

struct EliminationStep {
  TermSlot Model{};
  RowStats Stats;  // of Model
  std::vector<EliminationCandidate> Candidates;  // in term order
  int Removed = -1;  // index of the candidate removed; -1 when none meets the criterion
};

struct Elimination {
  std::vector<EliminationStep> Steps;
  TermSlot Final{};
  bool Stopped = false;  // the user stopped it; the steps done stay
  int Fits = 0;          // models fitted
};

// Backward elimination from `start`: at each step every generating term is a candidate, each
// candidate's model is fitted, and the one with the largest p (least AIC, BIC) is removed when
// it meets the criterion; ties go to the first term. `cases` is N, for BIC. `stepDone` hears of
// each step as it is decided.
Elimination EliminateBackward(const ModelWorkspace& models, const TermSlot& start, const EliminationCriterion& criterion,
                              const ModelListFitter& fit, const std::function<void(const EliminationStep&)>& stepDone = {});
std::vector<std::string> EliminationLines(const ModelWorkspace& models, const Elimination& elimination,
                                          const EliminationCriterion& criterion, const std::string& fileName,
                                          const TQoraSettings& settings);

}  // namespace qora
