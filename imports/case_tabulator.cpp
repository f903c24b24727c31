#include "imports/case_tabulator.h"

#include "core/contable.h"
#include "core/file_text.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace qora {

namespace {

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Small whole codes, the usual case of categorical data, are found by direct indexing.
constexpr int SmallCodes = 4096;

}  // namespace

// The levels of one variable in the order met, with a fast way back from a value to its level.
class CaseTabulator::Levels {
 public:
  explicit Levels(ImportValueType type) : type_(type) { small_.assign(SmallCodes, -1); }

  // The level of a value, or -1 when it is new.
  int32_t Find(const CaseValue& value) const {
    if (type_ == ImportValueType::String) {
      const auto found = texts_.find(value.text);
      return found == texts_.end() ? -1 : found->second;
    }
    const double code = value.number;
    if (code >= 0 && code < SmallCodes && code == std::trunc(code)) return small_[static_cast<size_t>(code)];
    const auto found = numbers_.find(Key(code));
    return found == numbers_.end() ? -1 : found->second;
  }

  int32_t Add(const CaseValue& value) {
    const auto level = static_cast<int32_t>(found_.size());
    if (type_ == ImportValueType::String) {
      texts_.emplace(std::string(value.text), level);
      found_.push_back({std::string(value.text), static_cast<double>(level)});
    } else {
      const double code = value.number == 0 ? 0.0 : value.number;
      if (code >= 0 && code < SmallCodes && code == std::trunc(code)) {
        small_[static_cast<size_t>(code)] = level;
      } else {
        numbers_.emplace(Key(code), level);
      }
      found_.push_back({CodeText(code), code});
    }
    return level;
  }

  int32_t Size() const { return static_cast<int32_t>(found_.size()); }

  ImportFactor Factor(const std::string& name, const ValueLabels* labels) const {
    ImportFactor factor{name, found_};
    if (labels == nullptr) return factor;
    for (ImportLevel& level : factor.levels) {
      const std::string* label = nullptr;
      if (type_ == ImportValueType::String) {
        const auto found = labels->text.find(level.name);
        if (found != labels->text.end()) label = &found->second;
      } else {
        const auto found = labels->numeric.find(level.order);
        if (found != labels->numeric.end()) label = &found->second;
      }
      if (label != nullptr && !label->empty()) level.name = *label;
    }
    return factor;
  }

 private:
  static uint64_t Key(double code) {
    uint64_t bits = 0;
    std::memcpy(&bits, &code, sizeof bits);
    return bits;
  }

  ImportValueType type_;
  std::vector<int32_t> small_;
  std::unordered_map<uint64_t, int32_t> numbers_;
  std::unordered_map<std::string, int32_t, TextHash, std::equal_to<>> texts_;
  std::vector<ImportLevel> found_;
};

CaseTabulator::CaseTabulator(std::vector<ImportVariable> factors, std::optional<ImportVariable> weight,
                             int32_t distinctLimit)
    : factors_(std::move(factors)),
      weight_(std::move(weight)),
      distinctLimit_(std::min(distinctLimit, MaxDistinctLimit)),
      counts_(static_cast<int>(factors_.size())),
      missing_(factors_.size() + (weight_ ? 1 : 0), 0) {
  for (const ImportVariable& factor : factors_) levels_.push_back(std::make_unique<Levels>(factor.type));
}

CaseTabulator::~CaseTabulator() = default;

bool CaseTabulator::Fail(std::string problem) {
  problem_ = std::move(problem);
  return false;
}

bool CaseTabulator::AddCase(std::span<const CaseValue> values) {
  ++casesRead_;
  const size_t n = factors_.size();
  bool anyMissing = false;
  for (size_t f = 0; f < values.size() && f < missing_.size(); ++f) {
    // An empty text can't name a level, so it counts as missing, as an empty field does.
    const bool missing = values[f].missing || (f < n && factors_[f].type == ImportValueType::String && values[f].text.empty());
    if (missing) {
      ++missing_[f];
      anyMissing = true;
    }
  }
  if (anyMissing) {
    ++casesLeftOut_;
    return true;
  }
  int64_t weight = 1;
  if (weight_ && !CheckWeight(values[n], weight)) return false;

  ImportLevels at{};
  for (size_t f = 0; f < n; ++f) {
    Levels& levels = *levels_[f];
    int32_t level = levels.Find(values[f]);
    if (level < 0) {
      if (levels.Size() >= distinctLimit_) {
        return Fail(Excerpt(factors_[f].name) + " has more than " + std::to_string(distinctLimit_) +
                    " distinct values; a factor may have at most " + std::to_string(distinctLimit_) + ".");
      }
      // The levels found so far already make too large a table: stop before the counts grow.
      if (levels.Size() >= 1 && cells_ / levels.Size() * (levels.Size() + 1) > MaxTableCells) {
        return Fail(TooManyCellsProblem());
      }
      if (levels.Size() >= 1) cells_ = cells_ / levels.Size() * (levels.Size() + 1);
      level = levels.Add(values[f]);
    }
    at[f] = level;
  }
  counts_.Add(at, weight);
  totalCount_ += weight;
  return true;
}

bool CaseTabulator::CheckWeight(const CaseValue& value, int64_t& weight) {
  const double w = value.number;
  const bool whole = std::isfinite(w) && w >= 0 && w == std::trunc(w);
  if (!whole) {
    return Fail("case " + std::to_string(casesRead_) + " has the weight " + CodeText(w) + " in " +
                Excerpt(weight_->name) + "; a weight must be a whole number of 0 or more.");
  }
  if (w > std::numeric_limits<int32_t>::max()) {
    return Fail("case " + std::to_string(casesRead_) + " has the weight " + CodeText(w) + " in " +
                Excerpt(weight_->name) + ", more than a cell can hold (2147483647).");
  }
  weight = static_cast<int64_t>(w);
  return true;
}

std::string CaseTabulator::Finish(const std::vector<const ValueLabels*>& labels, TConTableRec& table) const {
  std::vector<ImportFactor> factors;
  for (size_t f = 0; f < factors_.size(); ++f) {
    factors.push_back(levels_[f]->Factor(factors_[f].name, f < labels.size() ? labels[f] : nullptr));
  }
  return BuildImportedTable(std::move(factors), counts_, table);
}

}  // namespace qora
