#pragma once
// The rules behind the main window's table view that need no window: stepping through the
// slices, reading a typed count and keeping the recent-file list.

#include "core/contable.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qora {

// The slice factors 1..NFactors-2 form an odometer whose fastest digit is factor
// NFactors-2. Both return false, leaving Levels as they were, when there is no next
// (prior) slice.
bool NextSlice(integer7& Levels, const integer7& NLevels, int NFactors);
bool PriorSlice(integer7& Levels, const integer7& NLevels, int NFactors);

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
