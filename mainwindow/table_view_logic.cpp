#include "mainwindow/table_view_logic.h"

#include <algorithm>
#include <charconv>

namespace qora {

bool NextSlice(integer7& Levels, const integer7& NLevels, int NFactors) {
  integer7 next = Levels;
  for (int k = NFactors - 2; k >= 1; --k) {
    const auto i = static_cast<std::size_t>(k);
    if (++next[i] <= NLevels[i]) {
      Levels = next;
      return true;
    }
    next[i] = 1;  // carry to the slower factor
  }
  return false;
}

bool PriorSlice(integer7& Levels, const integer7& NLevels, int NFactors) {
  integer7 prior = Levels;
  for (int k = NFactors - 2; k >= 1; --k) {
    const auto i = static_cast<std::size_t>(k);
    if (--prior[i] >= 1) {
      Levels = prior;
      return true;
    }
    prior[i] = NLevels[i];  // borrow from the slower factor
  }
  return false;
}

std::optional<int32_t> ParseCount(const std::string& text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

TypedCount InterpretTypedCount(const std::string& text) {
  TypedCount result;
  if (text.find('*') != std::string::npos) {
    result.accepted = true;
    result.count = StructuralZero;
    if (text != "*") {
      result.cellText = "*";
      result.message = text + " set to *";
    }
    return result;
  }
  if (text.empty()) {
    result.accepted = true;
    return result;
  }
  std::string digits = text;
  if (digits.size() > MaxTypedDigits) {
    digits.resize(MaxTypedDigits);
    result.cellText = digits;
    result.message = text + " truncated to 6 digits";
  }
  const auto count = ParseCount(digits);
  if (!count) {
    return {false, 0, std::nullopt,
            text + " is not a count: type a whole number from 0 to 2147483647, or * for a structural zero."};
  }
  result.accepted = true;
  result.count = *count;
  return result;
}

void AddRecentFile(RecentFiles& files, const std::string& fileName) {
  if (fileName == files[0]) return;
  std::move_backward(files.begin(), files.end() - 1, files.end());
  files[0] = fileName;
}

}  // namespace qora
