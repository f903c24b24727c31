#pragma once
// Everything the specify-models window works on, as plain data: its copy of the table, the
// term list, the model store, the texts of the model grid and the statistics behind them.
// The window shows the grid texts and turns user actions into calls of this class.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/contable.h"
#include "core/design_rank.h"
#include "core/settings.h"
#include "models/ipf.h"
#include "models/model_terms.h"

namespace qora {

// Columns of the model grid.
enum ModelColumn : int {
  ColLabel = 0,
  ColModel = 1,
  ColG2 = 2,
  ColDf = 3,
  ColP = 4,
  ColDelete = 5,
  ColDeltaG2 = 6,
  ColDeltaDf = 7,
  ColDeltaP = 8,
  ColQ2 = 9,
  ColDeltaQ2 = 10,
  ColAIC = 11,
  ColBIC = 12,
  ModelColumnCount = 13
};

extern const std::array<std::string, ModelColumnCount> ModelColumnTitles;

// The columns of the grid in the order they are shown and written: AIC and BIC right after the
// model's own ~p when asked for, Q² and ^Q² last when asked for.
std::vector<int> ShownModelColumns(bool qSquare, bool infoCriteria);

enum class MakeMode { AllLevels, NextLevel };
enum class SelectionKind { BaseModel, NewModel, Deletion };

using ModelGridRow = std::array<std::string, ModelColumnCount>;

// The fitted counts of one fit and the fitting's bookkeeping (see FitModel). Fits that run at
// the same time each have their own.
struct ModelFit {
  std::vector<double> Expected;
  std::vector<int32_t> TermZeroMargins;
  dynBoolean CellInDf;
  IpfScratch Scratch;  // the fitter's own storage, reused by the next fit
};

// The statistics of one row's model, as they will be shown.
struct RowStats {
  int Row = 0;
  bool Converged = true;
  int Passes = 0;     // of the fit
  std::string Label;  // the row label with its markers
  double G2 = 0;
  double X2 = 0;      // Pearson's
  int Df = 0;
  // With the df by rank: zero counts force fitted zeros outside every zero margin, so the
  // fit lies on the boundary and the df is that of the cells fitted above 0.
  bool Boundary = false;
};
// One model: the status of every term (index 1 .. NTerms + 1), as in a slot of the store.
using TermSlot = std::array<int32_t, MaxTermIndex + 1>;
using TModelTerms = std::array<TermSlot, ModelSlotCount>;

class ModelWorkspace {
 public:
  TConTableRec ModelsCopy;
  TConTableRec ModelTable;
  int NTerms = 0;
  dynString TermLetters;
  dynString TermDigits;
  // Slot 0 scratch, slot 1 the base model, slot r + 1 the model of grid row r.
  TModelTerms ModelTerms{};
  std::vector<ModelGridRow> Grid;  // rows 0 (titles) .. NTerms + 1
  std::string BaseModelText = "0";
  std::vector<double> ModelG2;
  dynBoolean ModelStale;
  std::vector<int32_t> TermZeroMargins;
  dynBoolean CellInDf;
  std::vector<double> ModelExpected;

  // Takes a copy of the table and starts afresh: the saturated model in row 1, base model "0".
  void ResetModels(const TConTableRec& table);

  int RowCount() const { return NTerms + 2; }
  int LastRow() const { return NTerms + 1; }
  bool IsGridRow(int r) const { return r >= 1 && r <= LastRow(); }
  // The first blank row after the last model of the grid; 0 when the grid is full.
  int NextBlankRow() const;
  // Puts `model` into row r, with its Delete cell against the row above; stale until computed.
  void SetRowModel(int r, const TermSlot& model);
  const std::string& Cell(int r, int c) const { return Grid[static_cast<size_t>(r)][static_cast<size_t>(c)]; }
  int32_t& Status(int slot, int term) { return ModelTerms[static_cast<size_t>(slot)][static_cast<size_t>(term)]; }
  int32_t Status(int slot, int term) const { return ModelTerms[static_cast<size_t>(slot)][static_cast<size_t>(term)]; }

  // Model rows r (-1 scratch, 0 base, 1.. grid rows) work on slot r + 1.
  void NormaliseModel(int r);
  void Normalise(TermSlot& model) const;
  std::string ModelText(int slot) const;
  std::string ModelText(const TermSlot& model) const;
  void ShowModelText(int r);
  void ShowDeletedTerms(int r);
  bool IsEmptyModel(int r) const;
  bool IsFirstBlankModelRow(int r) const;
  bool SameModel(int slotA, int slotB) const;
  void ClearModelRows(int from, int to);

  // Generation from the model in row r0 downwards.
  void MakeModels(MakeMode mode, int r0);

  // Term selection: the list offered, and what a choice (one flag per item) does. The
  // statistics are left to the caller.
  std::vector<std::string> SelectionItems(SelectionKind kind, int r) const;
  void SetTermsFromSelection(int q, const std::vector<std::string>& chosen);
  void ApplyTermSelection(SelectionKind kind, int r, const std::vector<std::string>& chosen);
  void DeleteSelectedTerms(int r);
  void UpdateDeleteCell(int r);

  // The present terms of row r's model as sets of model factors.
  std::vector<FactorMask> TermSets(int r) const;

  // Fits the model of row r into ModelExpected (and TermZeroMargins, CellInDf).
  IpfOutcome FitModel(int r, const TQoraSettings& settings);
  // The same into `fit`, which is resized as needed; the workspace is only read.
  IpfOutcome FitModel(int r, const TQoraSettings& settings, ModelFit& fit) const;
  // The same for any model, fitted to `table` (ModelTable, or it with more structural zeros).
  IpfOutcome FitModel(const TermSlot& model, const TConTableRec& table, const TQoraSettings& settings, ModelFit& fit) const;
  double ComputeG2() const { return ComputeG2(ModelExpected); }
  double ComputeG2(const std::vector<double>& expected) const;
  double ComputeX2(const std::vector<double>& expected) const;
  // The model's generating terms as factor sets.
  std::vector<FactorSet> Generators(const TermSlot& model) const;
  // The df of a model by the rank of its design on the cells its fit holds above 0
  // (`included`, NCells + 1 entries).
  int64_t ExactDf(const TermSlot& model, const dynBoolean& included) const;

  // Fits every stale row and fills the statistics columns; notConverged is told about each
  // row whose fit did not converge, right after that fit, and beforeFit about each row it is
  // about to fit.
  void ComputeModelStats(const TQoraSettings& settings, bool qSquare, const std::function<void(int)>& notConverged,
                         const std::function<void(int)>& beforeFit = {});

  // ComputeModelStats in parts, for fitting rows at the same time: the stale rows; the fit and
  // statistics of one (only reads the workspace); showing them; and, once the rows are shown,
  // the columns that depend on several rows.
  std::vector<int> StaleRows() const;
  RowStats ComputeRowStats(int r, const TQoraSettings& settings, ModelFit& fit) const;
  // The same for any model; the label is `label` with the markers.
  RowStats ComputeSlotStats(const TermSlot& model, const std::string& label, const TQoraSettings& settings,
                             ModelFit& fit) const;
  const TermSlot& Slot(int r) const { return ModelTerms[static_cast<size_t>(r) + 1]; }
  void ShowRowStats(const RowStats& stats, const TQoraSettings& settings);
  void FinishModelStats(const TQoraSettings& settings, bool qSquare);
  // The headings of the two p columns: "~p" for the approximation, "p" when the p values come
  // from the chi-square distribution itself. Computing the statistics keeps them in step.
  void ShowPValueTitles(bool exact);
  // A stale row left unfitted (a computation stopped early) says so in its label.
  void MarkNotFitted(int r);

  // The lines "Add model stats to results" writes, starting with the empty line.
  std::vector<std::string> ModelStatsLines(const std::string& fileName, bool qSquare, bool infoCriteria = false) const;

 private:
  // What FitModel(r, settings) fits in, kept so that the next fit of the table reuses it.
  IpfScratch fitScratch_;
  bool exactPValues_ = false;  // the p columns hold exact p values
  std::string& GridCell(int r, int c) { return Grid[static_cast<size_t>(r)][static_cast<size_t>(c)]; }
  void MakeNextModel(MakeMode mode, int& row, bool& done, int& levelLast);
  int TermSize(int t) const { return static_cast<int>(TermDigits[static_cast<size_t>(t)].size()); }
  bool Contains(int outer, int inner) const;
  int NegativeCells() const;
  std::string LowExpectedMarks(const std::vector<double>& expected) const;
  // The counted df; with `exactOn` (the cells the fit holds above 0), the df by rank (ExactDf),
  // and the label marked "R" where the two differ.
  int ComputeDf(const TermSlot& model, ModelFit& fit, std::string& label, const dynBoolean* exactOn) const;
  bool IsEmptyModel(const TermSlot& model) const;
  void ComputeInformationCriteria(const TQoraSettings& settings);
};

}  // namespace qora
