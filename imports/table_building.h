#pragma once
// The one step that turns an import's levels and counts into a table, whatever the source:
// levels in their natural order, names by the program's naming rules, and the same cell and
// count limits as the case-file import.

#include "core/contable.h"
#include "imports/import_source.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace qora {

struct ImportLevel {
  std::string name;  // the value label, else the value as text; the naming rules come later
  double order = 0;  // natural order: a numeric value's code, a string's first appearance
};

struct ImportFactor {
  std::string name;
  std::vector<ImportLevel> levels;  // numbered from 0, as the counts name them
};

using ImportLevels = std::array<int32_t, MaxImportFactors>;

// The counts of the level combinations met, each factor's level numbered from 0 in the
// order of its ImportFactor::levels. Only combinations that occur are held, so the memory
// follows the cases' variety, never the file's size.
class CellCounts {
 public:
  // Level numbers must stay below this (the distinct-value limit keeps them there).
  static constexpr int32_t MaxLevels = 512;

  explicit CellCounts(int factors) : factors_(factors) {}

  void Add(const ImportLevels& levels, int64_t count);
  int Factors() const { return factors_; }

  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const auto& [key, count] : counts_) visit(Unpack(key), count);
  }

 private:
  static constexpr int Bits = 9;
  uint64_t Pack(const ImportLevels& levels) const;
  ImportLevels Unpack(uint64_t key) const;

  int factors_;
  std::unordered_map<uint64_t, int64_t> counts_;
};

// Value labels of one variable, by numeric code or by string value.
struct ValueLabels {
  std::map<double, std::string> numeric;
  std::map<std::string, std::string, std::less<>> text;
  bool Empty() const { return numeric.empty() && text.empty(); }
};

// Sorts every factor's levels into their natural order, applies the naming rules and builds
// the table. A problem (too few levels, too many cells, a cell over the 32-bit range) is
// returned as its text, and `table` is then untouched; an empty text means it was built.
[[nodiscard]] std::string BuildImportedTable(std::vector<ImportFactor> factors, const CellCounts& counts,
                                             TConTableRec& table);

// A refusal for a table of more cells than any table may have.
std::string TooManyCellsProblem();

// The name of a variable that has none: "V" and its position from 1, as statistics programs do.
std::string UnnamedVariable(size_t position);

// The text of a numeric value as a level name: "3", "-1", "2.5".
std::string CodeText(double value);

}  // namespace qora
