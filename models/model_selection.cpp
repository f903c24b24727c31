#include "models/model_selection.h"

#include <algorithm>
#include <cmath>

#include "core/stat_text.h"

namespace qora {

namespace {

int FactorCount(const ModelWorkspace& models) { return models.ModelTable.NFactors; }

int TermSize(const ModelWorkspace& models, int t) {
  return static_cast<int>(models.TermDigits[static_cast<size_t>(t)].size());
}

std::string Letters(const ModelWorkspace& models, int t) { return models.TermLetters[static_cast<size_t>(t)]; }

// A p value, or what stands in its place where zeros leave no df.
std::string PText(double statistic, int df, const TQoraSettings& settings) {
  return df <= 0 ? std::string("no df: zeros") : PValueOf(statistic, df, settings.DigitsAdj, settings.ExactPValues);
}

// The heading of a p column: "~p" for the approximation, "p" for the distribution itself.
std::string PHead(const TQoraSettings& settings) { return settings.ExactPValues ? "p" : "~p"; }

std::string IterationsText(const TestLine& line) {
  return std::to_string(line.Passes) + (line.Converged ? "" : " not converged");
}

TestLine LineOf(std::string name, const RowStats& stats) {
  return {std::move(name), stats.Df, stats.G2, stats.X2, stats.Passes, stats.Converged};
}

std::string G2Text(double value, const TQoraSettings& settings) { return FixedText(value, settings.DigitsG2); }

}  // namespace

ModelListFitter FitOneAfterAnother(const ModelWorkspace& models, const TQoraSettings& settings) {
  return [&models, settings](const std::vector<TermSlot>& list) -> std::optional<std::vector<RowStats>> {
    std::vector<RowStats> stats;
    ModelFit fit;
    for (const TermSlot& model : list) stats.push_back(models.ComputeSlotStats(model, std::string(), settings, fit));
    return stats;
  };
}

TermSlot SaturatedModel(const ModelWorkspace& models) {
  TermSlot model{};
  model[1] = Generating;
  models.Normalise(model);
  return model;
}

TermSlot ModelOfOrder(const ModelWorkspace& models, int order) {
  TermSlot model{};
  for (int t = 1; t <= models.NTerms; ++t) {
    if (TermSize(models, t) == order) model[static_cast<size_t>(t)] = Generating;
  }
  models.Normalise(model);
  return model;
}

TermSlot WithoutTerm(const ModelWorkspace& models, const TermSlot& model, int term) {
  TermSlot without = model;
  without[static_cast<size_t>(term)] = Absent;
  models.Normalise(without);
  return without;
}

std::string ModelBrackets(const ModelWorkspace& models, const TermSlot& model) {
  const std::string text = models.ModelText(model);
  return BracketNotation(text.empty() ? std::string("0") : text);
}

std::optional<KWayTests> TestKWayEffects(const ModelWorkspace& models, const ModelListFitter& fit) {
  const int k = FactorCount(models);
  std::vector<TermSlot> list;
  for (int order = 0; order < k; ++order) list.push_back(ModelOfOrder(models, order));
  const std::optional<std::vector<RowStats>> stats = fit(list);
  if (!stats) return std::nullopt;
  KWayTests tests;
  for (int K = 1; K <= k; ++K) tests.AndHigher.push_back(LineOf(std::to_string(K), (*stats)[static_cast<size_t>(K) - 1]));
  for (size_t K = 0; K < tests.AndHigher.size(); ++K) {
    TestLine line = tests.AndHigher[K];
    if (K + 1 < tests.AndHigher.size()) {
      const TestLine& higher = tests.AndHigher[K + 1];
      line.Df -= higher.Df;
      line.G2 -= higher.G2;
      line.X2 -= higher.X2;
    }
    tests.Exactly.push_back(line);
  }
  return tests;
}

std::vector<std::string> KWayLines(const KWayTests& tests, const std::string& fileName, const TQoraSettings& settings) {
  const std::string p = PHead(settings);
  std::vector<std::string> lines{"", "K-way and higher-order effects are zero - " + fileName,
                                 "K\tdf\tG\u00B2\t" + p + "\tX\u00B2\t" + p + "\tIterations"};
  for (const TestLine& line : tests.AndHigher) {
    lines.push_back(line.Name + "\t" + std::to_string(line.Df) + "\t" + G2Text(line.G2, settings) + "\t" +
                    PText(line.G2, line.Df, settings) + "\t" + G2Text(line.X2, settings) + "\t" +
                    PText(line.X2, line.Df, settings) + "\t" + IterationsText(line));
  }
  lines.insert(lines.end(), {"", "K-way effects are zero - " + fileName, "K\tdf\t^G\u00B2\t" + p + "\t^X\u00B2\t" + p});
  for (const TestLine& line : tests.Exactly) {
    lines.push_back(line.Name + "\t" + std::to_string(line.Df) + "\t" + G2Text(line.G2, settings) + "\t" +
                    PText(line.G2, line.Df, settings) + "\t" + G2Text(line.X2, settings) + "\t" +
                    PText(line.X2, line.Df, settings));
  }
  return lines;
}

std::optional<std::vector<TestLine>> PartialAssociations(const ModelWorkspace& models, const ModelListFitter& fit) {
  // Per order: the model of every effect of that order, then one without each of them.
  std::vector<TermSlot> list;
  std::vector<int> effects;  // the term of each model; 0 for the model of a whole order
  for (int t = 1; t <= models.NTerms; ++t) {
    const int size = TermSize(models, t);
    if (size >= FactorCount(models)) continue;
    if (t == 1 || TermSize(models, t - 1) != size) {
      list.push_back(ModelOfOrder(models, size));
      effects.push_back(0);
    }
    list.push_back(WithoutTerm(models, ModelOfOrder(models, size), t));
    effects.push_back(t);
  }
  const std::optional<std::vector<RowStats>> stats = fit(list);
  if (!stats) return std::nullopt;
  std::vector<TestLine> lines;
  const RowStats* whole = nullptr;
  for (size_t m = 0; m < list.size(); ++m) {
    const RowStats& here = (*stats)[m];
    if (effects[m] == 0) {
      whole = &here;
      continue;
    }
    TestLine line = LineOf(Letters(models, effects[m]), here);
    line.Df -= whole->Df;
    line.G2 -= whole->G2;
    line.X2 -= whole->X2;
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> PartialAssociationLines(const std::vector<TestLine>& lines, const std::string& fileName,
                                                 const TQoraSettings& settings) {
  std::vector<std::string> text{"", "Partial associations - " + fileName,
                                "Effect\tdf\tPartial G\u00B2\t" + PHead(settings) + "\tIterations"};
  for (const TestLine& line : lines) {
    text.push_back(line.Name + "\t" + std::to_string(line.Df) + "\t" + G2Text(line.G2, settings) + "\t" +
                   PText(line.G2, line.Df, settings) + "\t" + IterationsText(line));
  }
  return text;
}

Elimination EliminateBackward(const ModelWorkspace& models, const TermSlot& start, const EliminationCriterion& criterion,
                              const ModelListFitter& fit, const std::function<void(const EliminationStep&)>& stepDone) {
  Elimination result;
  TermSlot current = start;
  models.Normalise(current);
  result.Final = current;
  const std::optional<std::vector<RowStats>> first = fit({current});
  if (!first) {
    result.Stopped = true;
    return result;
  }
  result.Fits = 1;
  RowStats currentStats = first->front();
  const double logCases = std::log(std::max<double>(static_cast<double>(GrandTotal(models.ModelTable)), 1.0));
  for (;;) {
    std::vector<int> terms;
    for (int t = 1; t <= models.NTerms; ++t) {
      if (current[static_cast<size_t>(t)] == Generating) terms.push_back(t);
    }
    if (terms.empty()) break;
    std::vector<TermSlot> candidates;
    for (const int t : terms) candidates.push_back(WithoutTerm(models, current, t));
    const std::optional<std::vector<RowStats>> stats = fit(candidates);
    if (!stats) {
      result.Stopped = true;
      break;
    }
    result.Fits += static_cast<int>(candidates.size());

    EliminationStep step;
    step.Model = current;
    step.Stats = currentStats;
    for (size_t j = 0; j < terms.size(); ++j) {
      EliminationCandidate candidate;
      candidate.Term = terms[j];
      candidate.Stats = (*stats)[j];
      candidate.DeltaG2 = candidate.Stats.G2 - currentStats.G2;
      candidate.DeltaDf = candidate.Stats.Df - currentStats.Df;
      candidate.P = candidate.DeltaDf > 0 ? ChiSquareTail(candidate.DeltaG2, candidate.DeltaDf, criterion.ExactPValues) : 1.0;
      const double perDf = criterion.Rule == EliminationRule::BIC ? logCases : 2.0;
      candidate.Change = candidate.DeltaG2 - perDf * candidate.DeltaDf;
      step.Candidates.push_back(candidate);
    }
    // The best candidate, the first of equals: the largest p, or the least AIC or BIC. Two
    // removals that change G² equally (up to rounding) on as many df are equal, so that
    // rounding in the fits never decides between them.
    const auto equal = [](const EliminationCandidate& a, const EliminationCandidate& b) {
      return a.DeltaDf == b.DeltaDf && std::fabs(a.DeltaG2 - b.DeltaG2) <= 1e-9 * std::max(1.0, std::fabs(a.DeltaG2));
    };
    size_t best = 0;
    for (size_t j = 1; j < step.Candidates.size(); ++j) {
      const EliminationCandidate& c = step.Candidates[j];
      const EliminationCandidate& b = step.Candidates[best];
      if (equal(c, b)) continue;
      if (criterion.Rule == EliminationRule::PValue ? c.P > b.P : c.Change < b.Change) best = j;
    }
    const EliminationCandidate& chosen = step.Candidates[best];
    const bool remove = criterion.Rule == EliminationRule::PValue ? chosen.P > criterion.Probability : chosen.Change < 0;
    if (remove) step.Removed = static_cast<int>(best);
    result.Steps.push_back(step);
    if (stepDone) stepDone(result.Steps.back());
    if (!remove) break;
    current = candidates[best];
    currentStats = chosen.Stats;
  }
  result.Final = current;
  return result;
}

std::vector<std::string> EliminationLines(const ModelWorkspace& models, const Elimination& elimination,
                                          const EliminationCriterion& criterion, const std::string& fileName,
                                          const TQoraSettings& settings) {
  std::string rule;
  std::string change;
  switch (criterion.Rule) {
    case EliminationRule::PValue:
      rule = "remove while the largest " + PHead(settings) + " of ^G\u00B2 is above " +
             DropLeadingZero(FixedText(criterion.Probability, 3));
      break;
    case EliminationRule::AIC:
      rule = "remove while AIC gets smaller";
      change = "^AIC";
      break;
    case EliminationRule::BIC:
      rule = "remove while BIC gets smaller";
      change = "^BIC";
      break;
  }
  std::vector<std::string> lines{"", "Backward elimination - " + fileName, "Criterion:\t" + rule,
                                 "Step\tModel\tEffect\t^G\u00B2\t^df\t" + PHead(settings) + "\tIterations\t" +
                                     (change.empty() ? std::string() : change + "\t") + "Removed"};
  for (size_t s = 0; s < elimination.Steps.size(); ++s) {
    const EliminationStep& step = elimination.Steps[s];
    for (size_t j = 0; j < step.Candidates.size(); ++j) {
      const EliminationCandidate& c = step.Candidates[j];
      const TestLine fitOf = LineOf(std::string(), c.Stats);
      std::string line = std::to_string(s + 1) + "\t" + ModelBrackets(models, step.Model) + "\t" + Letters(models, c.Term) +
                         "\t" + G2Text(c.DeltaG2, settings) + "\t" + std::to_string(c.DeltaDf) + "\t" +
                         PText(c.DeltaG2, c.DeltaDf, settings) + "\t" + IterationsText(fitOf) + "\t";
      if (!change.empty()) line += G2Text(c.Change, settings) + "\t";
      line += static_cast<int>(j) == step.Removed ? "removed" : "";
      lines.push_back(line);
    }
  }
  if (elimination.Stopped) lines.push_back("Stopped after step " + std::to_string(elimination.Steps.size()) + ".");
  lines.push_back("Final model:\t" + ModelBrackets(models, elimination.Final));
  return lines;
}

}  // namespace qora
