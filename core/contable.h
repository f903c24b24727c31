#pragma once
// The contingency table record, its cell order and the walks over its cells.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qora {

// Growable lists, indexed from 0, owning their elements.
using dynInteger = std::vector<int32_t>;
using dynInteger2 = std::vector<dynInteger>;
using dynString = std::vector<std::string>;
using dynBoolean = std::vector<bool>;
using dynReal2 = std::vector<std::vector<double>>;

constexpr int MaxFactors = 7;
constexpr int MinFactors = 2;

// The largest table the program builds, reads or restructures.
constexpr int32_t MaxTableCells = 10'000'000;

// Fixed-size arrays indexed 1..7; entry 0 is never used.
using integer7 = std::array<int32_t, MaxFactors + 1>;
using string7 = std::array<std::string, MaxFactors + 1>;
using string7dyn = std::array<dynString, MaxFactors + 1>;
// One identifier per factor: one whole UTF-8 encoded character.
using char07 = std::array<std::string, MaxFactors + 1>;

// A count of -1 marks a structural zero: a cell that cannot hold observations.
constexpr int32_t StructuralZero = -1;

struct TConTableRec {
  int32_t NFactors = 0;
  string7 FactorNames{};
  char07 FactorIDs{};
  integer7 NLevels{};
  string7dyn LevelNames{};
  int32_t NCells = 0;
  dynInteger OBS;  // NCells + 1 entries; entry 0 unused
};

// The default factor names "A" to "G", at positions 0..6.
extern const std::array<std::string, MaxFactors> DefaultFactorNames;

struct CellIndexOverflow : std::overflow_error {
  using std::overflow_error::overflow_error;
};

// Cell number of Levels[1..NFactors] with factor 1 varying fastest.
// Throws CellIndexOverflow when the arithmetic leaves the 32-bit range.
int32_t CellIndex(const integer7& Levels, const integer7& NLevels, int NFactors);

// Advances Levels to the next combination, factor 1 fastest. A walk starts with every
// level at 1 and Position = 1 and goes on while Position <= NFactors.
void StepLevels(int& Position, integer7& Levels, const integer7& NLevels, int NFactors);

// The mirror walk, factor NFactors fastest. Starts with Position = NFactors and goes on
// while Position >= 1.
void StepLevelsLastFastest(int& Position, integer7& Levels, const integer7& NLevels, int NFactors);

// Makes Dest a copy of Source; entries beyond Source's factors keep what Dest had.
void CopyConTable(const TConTableRec& Source, TConTableRec& Dest);

// Product of the level counts, or -1 when it leaves the 32-bit range.
int64_t CellCountOf(const integer7& NLevels, int NFactors);

// Three factors "A", "B", "C" of two levels each ("A1", "A2", ...), all counts 0.
TConTableRec MakeDefaultTable();

// Sum of the counts above 0: structural zeros and empty cells add nothing.
int64_t GrandTotal(const TConTableRec& table);

// Where the cells of one two-way slice lie in OBS: the slice holds factors 1..NFactors-2 at
// `sliceLevels`, rows are the levels of factor NFactors-1, columns those of factor NFactors.
// Grid row r and column c count from 0.
struct SliceLayout {
  int32_t rows = 0;
  int32_t cols = 0;
  int32_t first = 0;      // cell number of row 0, column 0
  int32_t rowStride = 0;  // cell numbers between one row and the next
  int32_t colStride = 0;

  int32_t Cell(int32_t r, int32_t c) const { return first + r * rowStride + c * colStride; }
};
SliceLayout LayoutOfSlice(const TConTableRec& table, const integer7& sliceLevels);

// Totals of the counts above 0 in one slice: structural zeros and empty cells add nothing.
struct SliceTotals {
  std::vector<int64_t> rows;
  std::vector<int64_t> cols;
  int64_t slice = 0;
};
SliceTotals SumSlice(const TConTableRec& table, const SliceLayout& layout);

// The current table with the three flags that tell who has seen its latest counts.
struct TCurrentTable {
  TConTableRec ConTable = MakeDefaultTable();
  bool DataModified = false;
  bool TwoWayDataChanged = false;
  bool ModelsDataChanged = false;

  // Every change of counts or replacement of the table marks all three.
  void MarkChanged() { DataModified = TwoWayDataChanged = ModelsDataChanged = true; }
};

}  // namespace qora
