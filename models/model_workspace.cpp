#include "models/model_workspace.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "core/design_rank.h"
#include "core/fitted_support.h"
#include "core/stat_text.h"

namespace qora {

const std::array<std::string, ModelColumnCount> ModelColumnTitles = {
    "#", "Model", "G\u00B2", "df", "~p", "Delete", "^G\u00B2", "^df", "~p", "Q\u00B2", "^Q\u00B2", "AIC", "BIC"};

std::vector<int> ShownModelColumns(bool qSquare, bool infoCriteria) {
  std::vector<int> columns{ColLabel, ColModel, ColG2, ColDf, ColP};
  if (infoCriteria) columns.insert(columns.end(), {ColAIC, ColBIC});
  columns.insert(columns.end(), {ColDelete, ColDeltaG2, ColDeltaDf, ColDeltaP});
  if (qSquare) columns.insert(columns.end(), {ColQ2, ColDeltaQ2});
  return columns;
}

namespace {

bool IsPresent(int32_t status) { return status > 0; }

// Whole numbers as the grid shows them; a cell that does not hold one reads as absent.
bool ReadWhole(const std::string& text, int& value) {
  if (text.empty()) return false;
  size_t used = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == text.size();
}

}  // namespace

void ModelWorkspace::ResetModels(const TConTableRec& table) {
  CopyConTable(table, ModelsCopy);
  BuildModelTable(ModelsCopy, ModelTable);
  BuildTermList(ModelTable, NTerms, TermLetters, TermDigits);
  ModelTerms = TModelTerms{};
  Grid.assign(static_cast<size_t>(RowCount()), ModelGridRow{});
  Grid[0] = ModelColumnTitles;
  exactPValues_ = false;
  ModelStale.assign(static_cast<size_t>(RowCount()), false);
  ModelG2.assign(static_cast<size_t>(RowCount()), 0.0);

  Status(2, 1) = Generating;
  for (int t = 2; t <= NTerms; ++t) Status(2, t) = Implied;
  ClearModelRows(2, LastRow());
  GridCell(1, ColModel) = TermLetters[1];
  ModelStale[1] = true;
  GridCell(1, ColDelete) = "--";
  for (int r = 1; r <= LastRow(); ++r) GridCell(r, ColLabel) = std::to_string(r) + ".";

  for (int t = 1; t <= NTerms; ++t) Status(1, t) = Absent;
  Status(1, NTerms + 1) = Generating;
  BaseModelText.assign(1, '0');
}

// The identifiers of one table are distinct, so comparing factor digits is comparing letters
// (and stays right for identifiers of several bytes).
bool ModelWorkspace::Contains(int outer, int inner) const {
  const std::string& part = TermDigits[static_cast<size_t>(inner)];
  const std::string& outerDigits = TermDigits[static_cast<size_t>(outer)];
  return std::all_of(part.begin(), part.end(), [&](char d) { return outerDigits.find(d) != std::string::npos; });
}

void ModelWorkspace::NormaliseModel(int r) { Normalise(ModelTerms[static_cast<size_t>(r) + 1]); }

void ModelWorkspace::Normalise(TermSlot& model) const {
  const auto at = [&model](int t) -> int32_t& { return model[static_cast<size_t>(t)]; };
  for (int t = 1; t <= NTerms; ++t) {
    if (at(t) > 0) at(t) = Marked;
  }
  for (int t = 1; t <= NTerms; ++t) {
    if (at(t) != Marked) continue;
    at(t) = Generating;
    for (int j = t + 1; j <= NTerms; ++j) {
      if (Contains(t, j)) at(j) = Implied;
    }
  }
}

std::string ModelWorkspace::ModelText(int slot) const { return ModelText(ModelTerms[static_cast<size_t>(slot)]); }

std::string ModelWorkspace::ModelText(const TermSlot& model) const {
  std::string text;
  for (int t = 1; t <= NTerms; ++t) {
    if (model[static_cast<size_t>(t)] == Generating) text += TermLetters[static_cast<size_t>(t)] + " ";
  }
  return text;
}

int ModelWorkspace::NextBlankRow() const {
  int last = LastRow();
  while (last >= 1 && Cell(last, ColModel).empty()) --last;
  return last < LastRow() ? last + 1 : 0;
}

void ModelWorkspace::SetRowModel(int r, const TermSlot& model) {
  if (!IsGridRow(r)) return;
  for (int t = 1; t <= NTerms; ++t) Status(r + 1, t) = model[static_cast<size_t>(t)];
  NormaliseModel(r);
  ShowModelText(r);
  UpdateDeleteCell(r);
  UpdateDeleteCell(r + 1);
}

void ModelWorkspace::ShowModelText(int r) {
  std::string text = ModelText(r + 1);
  if (text.empty()) text.assign(1, '0');
  if (r == 0) {
    BaseModelText = text;
    return;
  }
  if (!IsGridRow(r)) return;
  GridCell(r, ColModel) = text;
  ModelStale[static_cast<size_t>(r)] = true;
  GridCell(r, ColG2).clear();
}

void ModelWorkspace::ShowDeletedTerms(int r) {
  if (IsGridRow(r)) GridCell(r, ColDelete) = ModelText(0);
}

bool ModelWorkspace::IsEmptyModel(int r) const {
  for (int t = 1; t <= NTerms; ++t) {
    if (IsPresent(Status(r + 1, t))) return false;
  }
  return true;
}

bool ModelWorkspace::IsFirstBlankModelRow(int r) const {
  if (!IsGridRow(r) || !Cell(r, ColModel).empty()) return false;
  return r == 1 || !Cell(r - 1, ColModel).empty();
}

bool ModelWorkspace::SameModel(int slotA, int slotB) const {
  for (int t = 1; t <= NTerms; ++t) {
    if (Status(slotA, t) != Status(slotB, t)) return false;
  }
  return true;
}

void ModelWorkspace::ClearModelRows(int from, int to) {
  for (int i = std::max(from, 1); i <= std::min(to, LastRow()); ++i) {
    for (int c = ColModel; c < ModelColumnCount; ++c) GridCell(i, c).clear();
    for (int t = 1; t <= NTerms; ++t) Status(i + 1, t) = Absent;
    ModelStale[static_cast<size_t>(i)] = false;
    GridCell(i, ColLabel) = std::to_string(i) + ".";
  }
}

void ModelWorkspace::MakeModels(MakeMode mode, int r0) {
  if (!IsGridRow(r0) || Cell(r0, ColModel).empty()) return;
  int row = r0;
  bool done = false;
  int levelLast = 0;  // the last term of the level being deleted; 0 until the first deletion
  while (!done && row < LastRow()) MakeNextModel(mode, row, done, levelLast);
}

void ModelWorkspace::MakeNextModel(MakeMode mode, int& row, bool& done, int& levelLast) {
  ++row;
  const int previous = row;  // slot of row - 1
  const int slot = row + 1;
  int deleted = 0;
  for (int t = 1; t <= NTerms; ++t) {
    if (deleted == 0 && IsPresent(Status(previous, t))) {
      deleted = t;
      Status(slot, t) = Absent;
    } else {
      Status(slot, t) = Status(previous, t);
    }
  }
  const bool firstOfRun = levelLast == 0;
  if (deleted != 0) {
    for (int t = 1; t <= NTerms + 1; ++t) Status(0, t) = Absent;
    Status(0, deleted) = Generating;
    ShowDeletedTerms(row);
    if (mode == MakeMode::NextLevel && firstOfRun) {
      const int n = ModelTable.NFactors;
      levelLast = LevelLastTerm(std::min(TermSize(deleted), n - 1), n);
    }
  }
  NormaliseModel(row);
  ShowModelText(row);
  if (SameModel(slot, 1)) done = true;
  if (mode == MakeMode::NextLevel && deleted != 0 && deleted == levelLast) done = true;
}

std::vector<std::string> ModelWorkspace::SelectionItems(SelectionKind kind, int r) const {
  std::vector<std::string> items;
  switch (kind) {
    case SelectionKind::BaseModel:
      for (int t = NTerms + 1; t >= 1; --t) items.push_back(TermLetters[static_cast<size_t>(t)]);
      break;
    case SelectionKind::NewModel:
      for (int t = 1; t <= NTerms + 1; ++t) items.push_back(TermLetters[static_cast<size_t>(t)]);
      break;
    case SelectionKind::Deletion:
      if (r >= 1) {
        for (int t = 1; t <= NTerms + 1; ++t) {
          if (Status(r, t) == Generating) items.push_back(TermLetters[static_cast<size_t>(t)]);
        }
      }
      break;
  }
  return items;
}

void ModelWorkspace::SetTermsFromSelection(int q, const std::vector<std::string>& chosen) {
  const int slot = q + 1;
  for (int t = 1; t <= NTerms + 1; ++t) Status(slot, t) = Absent;
  for (const auto& text : chosen) {
    for (int t = 1; t <= NTerms + 1; ++t) {
      if (TermLetters[static_cast<size_t>(t)] == text) {
        Status(slot, t) = Generating;
        break;
      }
    }
  }
}

void ModelWorkspace::ApplyTermSelection(SelectionKind kind, int r, const std::vector<std::string>& chosen) {
  switch (kind) {
    case SelectionKind::BaseModel:
      SetTermsFromSelection(0, chosen);
      NormaliseModel(0);
      ShowModelText(0);
      break;
    case SelectionKind::NewModel:
      SetTermsFromSelection(r, chosen);
      NormaliseModel(r);
      ShowModelText(r);
      UpdateDeleteCell(r);
      UpdateDeleteCell(r + 1);
      break;
    case SelectionKind::Deletion:
      SetTermsFromSelection(-1, chosen);
      ShowDeletedTerms(r);
      DeleteSelectedTerms(r);
      UpdateDeleteCell(r + 1);
      break;
  }
}

void ModelWorkspace::DeleteSelectedTerms(int r) {
  if (!IsGridRow(r)) return;
  for (int t = 1; t <= NTerms; ++t) {
    Status(r + 1, t) = Status(0, t) == Generating ? Absent : Status(r, t);
  }
  NormaliseModel(r);
  ShowModelText(r);
}

void ModelWorkspace::UpdateDeleteCell(int r) {
  if (!IsGridRow(r) || Cell(r, ColModel).empty()) return;
  for (int t = 1; t <= NTerms + 1; ++t) Status(0, t) = Absent;
  bool nested = true;
  bool anyDeleted = false;
  for (int t = 1; t <= NTerms; ++t) {
    const bool here = IsPresent(Status(r + 1, t));
    const bool above = IsPresent(Status(r, t));
    if (!here && above) {
      Status(0, t) = Generating;
      anyDeleted = true;
    }
    if (here && !above) nested = false;
  }
  if (!nested || !anyDeleted) {
    GridCell(r, ColDelete) = "--";
    return;
  }
  NormaliseModel(-1);
  ShowDeletedTerms(r);
}

std::vector<FactorMask> ModelWorkspace::TermSets(int r) const {
  std::vector<FactorMask> sets;
  for (int t = 1; t <= NTerms; ++t) {
    if (!IsPresent(Status(r + 1, t))) continue;
    FactorMask set = 0;
    for (const char digit : TermDigits[static_cast<size_t>(t)]) set |= FactorMask{1} << (digit - '1');
    sets.push_back(set);
  }
  return sets;
}

IpfOutcome ModelWorkspace::FitModel(int r, const TQoraSettings& settings) {
  ModelFit fit;
  fit.Expected.swap(ModelExpected);
  fit.TermZeroMargins.swap(TermZeroMargins);
  fit.CellInDf.swap(CellInDf);
  fit.Scratch = std::move(fitScratch_);
  const IpfOutcome outcome = FitModel(r, settings, fit);
  ModelExpected.swap(fit.Expected);
  TermZeroMargins.swap(fit.TermZeroMargins);
  CellInDf.swap(fit.CellInDf);
  fitScratch_ = std::move(fit.Scratch);
  return outcome;
}

IpfOutcome ModelWorkspace::FitModel(int r, const TQoraSettings& settings, ModelFit& fit) const {
  return FitModel(Slot(r), ModelTable, settings, fit);
}

IpfOutcome ModelWorkspace::FitModel(const TermSlot& model, const TConTableRec& table, const TQoraSettings& settings,
                                    ModelFit& fit) const {
  const auto cells = static_cast<size_t>(table.NCells) + 1;
  std::vector<double>& expected = fit.Expected;
  expected.resize(cells);  // every branch below writes every cell
  expected[0] = 0;
  if (fit.TermZeroMargins.size() < static_cast<size_t>(NTerms) + 1) {
    fit.TermZeroMargins.resize(static_cast<size_t>(NTerms) + 1, 0);
  }
  if (fit.CellInDf.size() < cells) fit.CellInDf.resize(cells, true);

  IpfOutcome outcome;
  outcome.converged = true;
  if (IsPresent(model[1])) {
    for (size_t c = 1; c < cells; ++c) expected[c] = table.OBS[c];
    return outcome;
  }
  std::vector<FactorMask> terms;
  std::vector<int> termIndex;
  for (int t = 1; t <= NTerms; ++t) {
    if (!IsPresent(model[static_cast<size_t>(t)])) continue;
    FactorMask mask = 0;
    for (const char digit : TermDigits[static_cast<size_t>(t)]) mask |= FactorMask{1} << (digit - '1');
    terms.push_back(mask);
    termIndex.push_back(t);
  }
  if (terms.empty()) {
    FitEmptyModel(table, expected);
    return outcome;
  }
  std::vector<int32_t> zeroMargins;
  outcome = FitHierarchical(table, terms, settings.Converge, settings.MaxIterations, expected, zeroMargins,
                            &fit.CellInDf, fit.Scratch);
  for (size_t k = 0; k < termIndex.size(); ++k) {
    fit.TermZeroMargins[static_cast<size_t>(termIndex[k])] = zeroMargins[k];
  }
  return outcome;
}

int ModelWorkspace::NegativeCells() const {
  return static_cast<int>(std::count_if(ModelTable.OBS.begin() + 1, ModelTable.OBS.end(), [](int32_t o) { return o < 0; }));
}

// The markers of MarkLowExpected: the share of fitted counts below 1, and S for structural zeros.
std::string ModelWorkspace::LowExpectedMarks(const std::vector<double>& expected) const {
  std::string marks;
  const int valid = ModelTable.NCells - NegativeCells();
  int low = 0;
  for (int32_t c = 1; c <= ModelTable.NCells; ++c) {
    if (ModelTable.OBS[static_cast<size_t>(c)] >= 0 && expected[static_cast<size_t>(c)] < 1) ++low;
  }
  if (valid > 0) {
    const double percent = static_cast<double>(low) / valid * 100.0;
    if (percent >= 5) marks += FixedText(percent, 0);
  }
  if (valid < ModelTable.NCells) marks += "S";
  return marks;
}

double ModelWorkspace::ComputeG2(const std::vector<double>& expected) const {
  double sum = 0;
  for (int32_t c = 1; c <= ModelTable.NCells; ++c) {
    const double o = ModelTable.OBS[static_cast<size_t>(c)];
    const double e = expected[static_cast<size_t>(c)];
    if (o > 0 && e > 0) sum += o * std::log(o / e);
  }
  return 2 * sum;
}

double ModelWorkspace::ComputeX2(const std::vector<double>& expected) const {
  double sum = 0;
  for (int32_t c = 1; c <= ModelTable.NCells; ++c) {
    const double o = ModelTable.OBS[static_cast<size_t>(c)];
    const double e = expected[static_cast<size_t>(c)];
    if (o >= 0 && e > 0) sum += (o - e) * (o - e) / e;
  }
  return sum;
}

bool ModelWorkspace::IsEmptyModel(const TermSlot& model) const {
  for (int t = 1; t <= NTerms; ++t) {
    if (IsPresent(model[static_cast<size_t>(t)])) return false;
  }
  return true;
}

int ModelWorkspace::ComputeDf(const TermSlot& model, ModelFit& fit, std::string& label, const dynBoolean* exactOn) const {
  for (int32_t c = 1; c <= ModelTable.NCells; ++c) {
    if (ModelTable.OBS[static_cast<size_t>(c)] < 0) fit.CellInDf[static_cast<size_t>(c)] = false;
  }
  long long df = 0;
  if (IsPresent(model[1])) {
    df = 0;
  } else if (IsEmptyModel(model)) {
    df = ModelTable.NCells - NegativeCells() - 1;
  } else {
    long long parameters = 1;
    bool zeroMargin = false;
    for (int t = 1; t <= NTerms; ++t) {
      if (!IsPresent(model[static_cast<size_t>(t)])) continue;
      long long product = 1;
      for (const char digit : TermDigits[static_cast<size_t>(t)]) product *= ModelTable.NLevels[digit - '0'] - 1;
      const int32_t zeros = fit.TermZeroMargins[static_cast<size_t>(t)];
      parameters += product - zeros;
      if (zeros > 0) zeroMargin = true;
    }
    const auto uncounted = std::count(fit.CellInDf.begin() + 1, fit.CellInDf.begin() + 1 + ModelTable.NCells, false);
    df = ModelTable.NCells - uncounted - parameters;
    if (zeroMargin) label += "M";
  }
  const auto counted = static_cast<int>(std::max<long long>(df, 0));
  if (exactOn == nullptr) return counted;
  const auto byRank = static_cast<int>(ExactDf(model, *exactOn));
  if (byRank != counted) label += "R";
  return byRank;
}

std::vector<FactorSet> ModelWorkspace::Generators(const TermSlot& model) const {
  std::vector<FactorSet> generators;
  for (int t = 1; t <= NTerms; ++t) {
    if (model[static_cast<size_t>(t)] != Generating) continue;
    FactorSet set = 0;
    for (const char digit : TermDigits[static_cast<size_t>(t)]) set |= FactorSet{1} << (digit - '1');
    generators.push_back(set);
  }
  return generators;
}

int64_t ModelWorkspace::ExactDf(const TermSlot& model, const dynBoolean& included) const {
  if (IsPresent(model[1])) return 0;
  const std::vector<FactorSet> generators = Generators(model);
  // Most fits leave every cell in; then the rank is the counted number of parameters.
  if (std::all_of(included.begin() + 1, included.end(), [](bool in) { return in; })) {
    return ModelTable.NCells - CountedParameters(ModelTable.NLevels, ModelTable.NFactors, generators);
  }
  return ExactDegreesOfFreedom(ModelTable.NLevels, ModelTable.NFactors, generators, included);
}

std::vector<int> ModelWorkspace::StaleRows() const {
  std::vector<int> rows;
  for (int r = 1; r <= LastRow(); ++r) {
    if (ModelStale[static_cast<size_t>(r)]) rows.push_back(r);
  }
  return rows;
}

RowStats ModelWorkspace::ComputeRowStats(int r, const TQoraSettings& settings, ModelFit& fit) const {
  RowStats stats = ComputeSlotStats(Slot(r), std::to_string(r) + ".", settings, fit);
  stats.Row = r;
  return stats;
}

RowStats ModelWorkspace::ComputeSlotStats(const TermSlot& model, const std::string& label, const TQoraSettings& settings,
                                          ModelFit& fit) const {
  RowStats stats;
  fit.TermZeroMargins.assign(static_cast<size_t>(NTerms) + 1, 0);
  fit.CellInDf.assign(static_cast<size_t>(ModelTable.NCells) + 1, true);
  std::optional<FittedSupport> support;
  if (settings.ExactDf) {
    support = PositiveFittedCells(ModelTable.NLevels, ModelTable.NFactors, Generators(model), ModelTable.OBS);
  }
  IpfOutcome outcome;
  if (support && support->Boundary) {
    // The cells fitted 0 outside every zero margin are fitted as structural zeros: the fit on
    // the others then exists, and the iterations reach it instead of creeping towards it.
    TConTableRec onSupport = ModelTable;
    for (size_t c = 1; c < onSupport.OBS.size(); ++c) {
      if (!support->Positive[c] && onSupport.OBS[c] == 0) onSupport.OBS[c] = -1;
    }
    outcome = FitModel(model, onSupport, settings, fit);
    stats.Boundary = true;
  } else {
    outcome = FitModel(model, ModelTable, settings, fit);
  }
  stats.Converged = outcome.converged;
  stats.Passes = outcome.passes;
  stats.Label = label + LowExpectedMarks(fit.Expected);
  stats.G2 = ComputeG2(fit.Expected);
  stats.X2 = ComputeX2(fit.Expected);
  stats.Df = ComputeDf(model, fit, stats.Label, support ? &support->Positive : nullptr);
  if (stats.Boundary) stats.Label += "B";
  return stats;
}

void ModelWorkspace::ShowRowStats(const RowStats& stats, const TQoraSettings& settings) {
  const int r = stats.Row;
  GridCell(r, ColLabel) = stats.Label;
  ModelG2[static_cast<size_t>(r)] = stats.G2;
  GridCell(r, ColG2) = FixedText(stats.G2, settings.DigitsG2);
  ModelStale[static_cast<size_t>(r)] = false;
  GridCell(r, ColDf) = std::to_string(stats.Df);
  GridCell(r, ColP) = PValueOf(stats.G2, stats.Df, settings.DigitsAdj, settings.ExactPValues);
}

void ModelWorkspace::ShowPValueTitles(bool exact) {
  exactPValues_ = exact;
  for (const int c : {ColP, ColDeltaP}) GridCell(0, c) = exact ? "p" : ModelColumnTitles[static_cast<size_t>(c)];
}

void ModelWorkspace::MarkNotFitted(int r) {
  if (!IsGridRow(r) || !ModelStale[static_cast<size_t>(r)]) return;
  GridCell(r, ColLabel) = std::to_string(r) + ". not fitted";
  for (const int c : {ColG2, ColDf, ColP}) GridCell(r, c).clear();
}

void ModelWorkspace::ComputeModelStats(const TQoraSettings& settings, bool qSquare,
                                       const std::function<void(int)>& notConverged,
                                       const std::function<void(int)>& beforeFit) {
  ModelG2.resize(static_cast<size_t>(RowCount()), 0.0);
  ModelFit fit;
  for (const int r : StaleRows()) {
    if (beforeFit) beforeFit(r);
    const RowStats stats = ComputeRowStats(r, settings, fit);
    if (!stats.Converged && notConverged) notConverged(r);
    ShowRowStats(stats, settings);
  }
  FinishModelStats(settings, qSquare);
}

void ModelWorkspace::FinishModelStats(const TQoraSettings& settings, bool qSquare) {
  ModelG2.resize(static_cast<size_t>(RowCount()), 0.0);
  if (settings.ExactPValues != exactPValues_) {
    // The p of the rows fitted before the option changed follow it, so that one heading holds
    // for the whole column.
    for (int r = 1; r <= LastRow(); ++r) {
      int df = 0;
      if (Cell(r, ColG2).empty() || !ReadWhole(Cell(r, ColDf), df)) continue;
      GridCell(r, ColP) = PValueOf(ModelG2[static_cast<size_t>(r)], df, settings.DigitsAdj, settings.ExactPValues);
    }
    ShowPValueTitles(settings.ExactPValues);
  }
  const int digitsG2 = settings.DigitsG2;
  for (int r = 1; r <= LastRow(); ++r) {
    GridCell(r, ColQ2).clear();
    GridCell(r, ColDeltaQ2).clear();
  }

  for (int r = 2; r <= LastRow(); ++r) {
    int dfAbove = 0, dfHere = 0;
    if (Cell(r, ColDelete) == "--" || Cell(r - 1, ColG2).empty() || Cell(r, ColG2).empty() ||
        !ReadWhole(Cell(r - 1, ColDf), dfAbove) || !ReadWhole(Cell(r, ColDf), dfHere)) {
      continue;
    }
    const double deltaG2 = ModelG2[static_cast<size_t>(r)] - ModelG2[static_cast<size_t>(r) - 1];
    const int deltaDf = dfHere - dfAbove;
    GridCell(r, ColDeltaG2) = FixedText(deltaG2, digitsG2);
    GridCell(r, ColDeltaDf) = std::to_string(deltaDf);
    GridCell(r, ColDeltaP) = PValueOf(deltaG2, deltaDf, settings.DigitsAdj, settings.ExactPValues);
  }
  ComputeInformationCriteria(settings);

  if (!qSquare || Cell(1, ColG2).empty()) return;
  int next = 2;
  while (next <= LastRow() && !Cell(next, ColG2).empty() && Cell(next, ColDelete) != "--") ++next;
  const int last = next - 1;
  if (last <= 2) return;
  const double baseline = ModelG2[static_cast<size_t>(last)];
  GridCell(1, ColQ2) = FixedText(1, digitsG2);
  GridCell(1, ColDeltaQ2) = "--";
  double previous = 1;
  for (int r = 2; r <= last; ++r) {
    if (baseline <= 0) continue;
    const double q = (baseline - ModelG2[static_cast<size_t>(r)]) / baseline;
    GridCell(r, ColQ2) = DropLeadingZero(FixedText(q, digitsG2));
    GridCell(r, ColDeltaQ2) = DropLeadingZero(FixedText(previous - q, digitsG2));
    previous = q;
  }
}

// AIC = G² - 2 df and BIC = G² - df ln N, both relative to the saturated model, for every row
// with G² and df; the least BIC is marked with "*". N is the number of cases.
void ModelWorkspace::ComputeInformationCriteria(const TQoraSettings& settings) {
  const double cases = static_cast<double>(GrandTotal(ModelTable));
  std::vector<double> bic(static_cast<size_t>(RowCount()), HUGE_VAL);
  double least = HUGE_VAL;
  for (int r = 1; r <= LastRow(); ++r) {
    GridCell(r, ColAIC).clear();
    GridCell(r, ColBIC).clear();
    int df = 0;
    if (!settings.InfoCriteria || Cell(r, ColG2).empty() || !ReadWhole(Cell(r, ColDf), df)) continue;
    const double g2 = ModelG2[static_cast<size_t>(r)];
    GridCell(r, ColAIC) = FixedText(g2 - 2.0 * df, settings.DigitsG2);
    if (cases < 1) continue;  // no cases, no ln N
    bic[static_cast<size_t>(r)] = g2 - df * std::log(cases);
    GridCell(r, ColBIC) = FixedText(bic[static_cast<size_t>(r)], settings.DigitsG2);
    least = std::min(least, bic[static_cast<size_t>(r)]);
  }
  for (int r = 1; r <= LastRow(); ++r) {
    if (least < HUGE_VAL && bic[static_cast<size_t>(r)] == least) GridCell(r, ColBIC) += "*";
  }
}

std::vector<std::string> ModelWorkspace::ModelStatsLines(const std::string& fileName, bool qSquare,
                                                         bool infoCriteria) const {
  std::vector<std::string> lines{std::string()};
  const std::vector<int> columns = ShownModelColumns(qSquare, infoCriteria);
  for (int r = 0; r <= LastRow(); ++r) {
    if (Cell(r, ColModel).empty()) continue;
    std::string line = Cell(r, ColLabel);
    for (const int c : columns) {
      if (c != ColLabel && c != ColModel) line.append(1, '\t').append(Cell(r, c));
    }
    line.append(1, '\t').append(r == 0 ? "Model - " + fileName : BracketNotation(Cell(r, ColModel)));
    lines.push_back(line);
  }
  return lines;
}

}  // namespace qora
