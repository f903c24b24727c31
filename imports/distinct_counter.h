#pragma once
// Counts a variable's distinct values while a file is listed, keeping at most one more than
// the limit, so that a column of case numbers costs no more than a column of codes.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qora {

class DistinctCounter {
 public:
  explicit DistinctCounter(int32_t limit) : limit_(limit) {}

  void AddNumber(double value) {
    if (Full()) return;
    if (value >= 0 && value < SmallCodes && value == std::trunc(value)) {
      if (small_.empty()) small_.assign(SmallCodes, false);
      const auto code = static_cast<size_t>(value);
      if (!small_[code]) {
        small_[code] = true;
        ++count_;
      }
      return;
    }
    const double code = value == 0 ? 0.0 : value;
    uint64_t bits = 0;
    std::memcpy(&bits, &code, sizeof bits);
    if (numbers_.insert(bits).second) ++count_;
  }

  void AddText(std::string_view text) {
    if (Full()) return;
    if (texts_.find(text) == texts_.end()) {
      texts_.emplace(text);
      ++count_;
    }
  }

  // Distinct values met, at most limit + 1.
  int32_t Count() const { return count_; }
  bool OverLimit() const { return count_ > limit_; }

 private:
  static constexpr int SmallCodes = 4096;
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  bool Full() const { return count_ > limit_; }

  int32_t limit_;
  int32_t count_ = 0;
  std::vector<bool> small_;
  std::unordered_set<uint64_t> numbers_;
  std::unordered_set<std::string, TextHash, std::equal_to<>> texts_;
};

}  // namespace qora
