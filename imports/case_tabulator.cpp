#include "imports/case_tabulator.h"

#include "core/contable.h"
#include "core/file_text.h"

#include <algorithm>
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

// Byte order of UTF-8 is the order of the code points: the same on every machine, whatever
// the database's collation.
void OrderByText(ImportFactor& factor) {
  std::vector<size_t> byText(factor.levels.size());
  for (size_t i = 0; i < byText.size(); ++i) byText[i] = i;
  std::sort(byText.begin(), byText.end(),
            [&](size_t a, size_t b) { return factor.levels[a].name < factor.levels[b].name; });
  for (size_t rank = 0; rank < byText.size(); ++rank) factor.levels[byText[rank]].order = static_cast<double>(rank);
}

}  // namespace

// The levels of one variable in the order met, with a fast way back from a value to its level.
class CaseTabulator::Levels {
 public:
  explicit Levels(ImportValueType type) : type_(type) {
    if (type_ == ImportValueType::Numeric) small_.assign(SmallCodes, -1);
  }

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
                             int32_t distinctLimit, TextLevelOrder textOrder)
    : factors_(std::move(factors)),
      weight_(std::move(weight)),
      distinctLimit_(std::min(distinctLimit, MaxDistinctLimit)),
      textOrder_(textOrder),
      counts_(static_cast<int>(factors_.size())),
      missing_(factors_.size() + (weight_ ? 1 : 0), 0) {
  for (const ImportVariable& factor : factors_) levels_.push_back(std::make_unique<Levels>(factor.type));
}

CaseTabulator::~CaseTabulator() = default;

bool CaseTabulator::Fail(std::string problem) {
  problem_ = std::move(problem);
  return false;
}

bool CaseTabulator::IsMissing(size_t slot, const CaseValue& value) const {
  // An empty text can't name a level, so it counts as missing, as an empty field does.
  return value.missing ||
         (slot < factors_.size() && factors_[slot].type == ImportValueType::String && value.text.empty());
}

bool CaseTabulator::FindLevels(std::span<const CaseValue> factorValues, ImportLevels& at) {
  for (size_t f = 0; f < factors_.size(); ++f) {
    Levels& levels = *levels_[f];
    int32_t level = levels.Find(factorValues[f]);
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
      level = levels.Add(factorValues[f]);
    }
    at[f] = level;
  }
  return true;
}

bool CaseTabulator::AddCase(std::span<const CaseValue> values) {
  ++casesRead_;
  bool anyMissing = false;
  for (size_t slot = 0; slot < values.size() && slot < missing_.size(); ++slot) {
    if (IsMissing(slot, values[slot])) {
      ++missing_[slot];
      anyMissing = true;
    }
  }
  if (anyMissing) {
    ++casesLeftOut_;
    return true;
  }
  int64_t weight = 1;
  if (weight_ && !CheckWeight(values[factors_.size()], weight)) return false;

  ImportLevels at{};
  if (!FindLevels(values, at)) return false;
  counts_.Add(at, weight);
  totalCount_ += weight;
  return true;
}

bool CaseTabulator::AddGroup(std::span<const CaseValue> factorValues, const CaseGroup& group) {
  const size_t n = factors_.size();
  casesRead_ += group.cases;
  bool anyMissing = false;
  for (size_t f = 0; f < n && f < factorValues.size(); ++f) {
    if (IsMissing(f, factorValues[f])) {
      missing_[f] += group.cases;
      anyMissing = true;
    }
  }
  if (weight_) missing_[n] += group.weightMissing;
  if (anyMissing) {
    casesLeftOut_ += group.cases;
    return true;
  }
  casesLeftOut_ += group.weightMissing;
  if (group.badWeights > 0) {
    return Fail(std::to_string(group.badWeights) + (group.badWeights == 1 ? " case has" : " cases have") +
                " a weight in " + Excerpt(weight_->name) +
                " that is not a whole number of 0 or more; a weight must be a whole number of 0 or more.");
  }
  // Cases left out for their weight alone bring no level with them, as in AddCase.
  if (group.cases == group.weightMissing) return true;
  if (group.count < 0 || group.count > std::numeric_limits<int32_t>::max()) {
    std::string cell;
    for (size_t f = 0; f < n; ++f) {
      const CaseValue& value = factorValues[f];
      cell += (f > 0 ? ", " : "") + Excerpt(factors_[f].name) + "=" +
              Excerpt(factors_[f].type == ImportValueType::String ? std::string(value.text) : CodeText(value.number));
    }
    return Fail("the counts of cell " + cell + " add up to " + std::to_string(group.count) +
                (group.count < 0 ? "." : ", more than a cell can hold (2147483647)."));
  }
  ImportLevels at{};
  if (!FindLevels(factorValues, at)) return false;
  counts_.Add(at, group.count);
  totalCount_ += group.count;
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
    if (textOrder_ == TextLevelOrder::ByText && factors_[f].type == ImportValueType::String) OrderByText(factors.back());
  }
  return BuildImportedTable(std::move(factors), counts_, table);
}

}  // namespace qora
