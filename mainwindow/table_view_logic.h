#pragma once
// The rules behind the main window's table view that need no window: stepping through the
// slices, reading a typed count and keeping the recent-file list.

#include "core/contable.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qora {

// The slice factors 1..NFactors-2 form an odometer whose fastest digit is factor
// NFactors-2. Both return false, leaving Levels as they were, when there is no next
// (prior) slice.
bool NextSlice(integer7& Levels, const integer7& NLevels, int NFactors);
bool PriorSlice(integer7& Levels, const integer7& NLevels, int NFactors);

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

// A count typed into a cell. Longer input is cut to this many characters, so a typed
// count always fits the 32-bit cells.
constexpr std::size_t MaxTypedDigits = 6;

struct TypedCount {
  bool accepted = false;    // false: refused, nothing may change
  int32_t count = 0;        // the count to store when accepted
  std::optional<std::string> cellText;  // text the cell must show instead of what was typed
  std::string message;      // shown in a message box when not empty
};

// Reads `text` as the user typed it into a count cell: "*" anywhere makes a structural
// zero, empty is 0, more than six characters are cut to six; anything that is not a whole
// number 0..2147483647 is refused.
TypedCount InterpretTypedCount(const std::string& text);

// A decimal count 0..2147483647 made only of the digits 0-9, or nothing.
std::optional<int32_t> ParseCount(const std::string& text);

// The five recent files, position 0 the most recent.
using RecentFiles = std::array<std::string, 5>;

// Puts `fileName` first unless it is first already; an older entry of the same name stays
// where it is, so the list may hold a name twice.
void AddRecentFile(RecentFiles& files, const std::string& fileName);

}  // namespace qora
