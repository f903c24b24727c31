#include "imports/table_building.h"

#include "core/file_text.h"
#include "core/naming.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace qora {

void CellCounts::Add(const ImportLevels& levels, int64_t count) { counts_[Pack(levels)] += count; }

uint64_t CellCounts::Pack(const ImportLevels& levels) const {
  uint64_t key = 0;
  for (int f = 0; f < factors_; ++f) {
    const int32_t level = levels[static_cast<size_t>(f)];
    if (level < 0 || level >= MaxLevels) throw std::out_of_range("level number beyond the cell counts' range");
    key |= static_cast<uint64_t>(level) << (Bits * f);
  }
  return key;
}

ImportLevels CellCounts::Unpack(uint64_t key) const {
  ImportLevels levels{};
  for (int f = 0; f < factors_; ++f) {
    levels[static_cast<size_t>(f)] = static_cast<int32_t>((key >> (Bits * f)) & (MaxLevels - 1));
  }
  return levels;
}

std::string TooManyCellsProblem() {
  return "the levels found make a table of more than " + std::to_string(MaxTableCells) +
         " cells, the most a table may have.";
}

std::string UnnamedVariable(size_t position) {
  // Appended rather than "V" + ...: g++ 12 warns falsely (-Wrestrict) about that form in optimised builds.
  return std::string("V").append(std::to_string(position));
}

std::string CodeText(double value) {
  if (value == 0) return "0";  // also for -0
  char buffer[64];
  std::to_chars_result written{};
  if (std::abs(value) < 1e15 && value == std::trunc(value)) {
    written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value));
  } else if (std::abs(value) >= 1e-6 && std::abs(value) < 1e15) {
    written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  } else {
    written = std::to_chars(buffer, buffer + sizeof buffer, value);
  }
  return {buffer, written.ptr};
}

namespace {

// A name from another program's file may hold bytes of another encoding and control
// characters; a tab or a line end in a name would break the program's own data file.
std::string CleanName(const std::string& raw, const std::string& fallback) {
  std::string name = IsValidUtf8(raw) ? raw : Cp1252ToUtf8(raw);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return name.empty() ? fallback : name;
}

// new level number (0-based) of every old one, in the natural order
std::vector<int32_t> NaturalOrder(const std::vector<ImportLevel>& levels) {
  std::vector<int32_t> byOrder(levels.size());
  std::iota(byOrder.begin(), byOrder.end(), 0);
  std::stable_sort(byOrder.begin(), byOrder.end(), [&](int32_t a, int32_t b) {
    return levels[static_cast<size_t>(a)].order < levels[static_cast<size_t>(b)].order;
  });
  std::vector<int32_t> renumbered(levels.size());
  for (size_t position = 0; position < byOrder.size(); ++position) {
    renumbered[static_cast<size_t>(byOrder[position])] = static_cast<int32_t>(position);
  }
  return renumbered;
}

std::string CellText(const TConTableRec& table, const integer7& levels) {
  std::string cell;
  for (int i = 1; i <= table.NFactors; ++i) {
    cell += (i > 1 ? ", " : "") + Excerpt(table.FactorNames[i]) + "=" +
            Excerpt(table.LevelNames[i][static_cast<size_t>(levels[i])]);
  }
  return cell;
}

// A table must save and open again as it is: over-long names are refused by both readers,
// and two factors, or two levels of one factor, of one name could not be told apart.
std::string NamesProblem(const TConTableRec& table) {
  const std::string tooLong = " longer than the " + std::to_string(MaxNameChars) + " characters a name may have.";
  for (int i = 1; i <= table.NFactors; ++i) {
    if (NameTooLong(table.FactorNames[i])) return "the name of factor " + std::to_string(i) + " is" + tooLong;
    for (int l = 1; l <= table.NLevels[i]; ++l) {
      if (NameTooLong(table.LevelNames[i][static_cast<size_t>(l)])) {
        return "level " + std::to_string(l) + " of the factor " + Excerpt(table.FactorNames[i]) + " has a name" + tooLong;
      }
    }
  }
  const std::vector<NameClash> clashes = NameClashes(table);
  if (clashes.empty()) return {};
  const NameClash& c = clashes.front();
  if (c.kind == ClashKind::LevelName) {
    return "levels " + std::to_string(c.earlier) + " and " + std::to_string(c.level) + " of the factor " +
           Excerpt(table.FactorNames[c.factor]) + " are both named " + Excerpt(c.name) +
           "; a factor's levels need names of their own.";
  }
  return "factors " + std::to_string(c.earlier) + " and " + std::to_string(c.factor) + " are both named " +
         Excerpt(c.name) + "; a table's factors need names of their own.";
}

}  // namespace

std::string BuildImportedTable(std::vector<ImportFactor> factors, const CellCounts& counts, TConTableRec& table) {
  const int n = static_cast<int>(factors.size());
  if (n < MinFactors || n > MaxFactors || counts.Factors() != n) {
    return "a table needs " + std::to_string(MinFactors) + " to " + std::to_string(MaxFactors) + " factors.";
  }
  TConTableRec built;
  built.NFactors = n;
  std::array<std::vector<int32_t>, MaxFactors> renumbered;
  int64_t cells = 1;
  for (int i = 1; i <= n; ++i) {
    const ImportFactor& factor = factors[static_cast<size_t>(i - 1)];
    built.FactorNames[i] = CleanName(factor.name, UnnamedVariable(static_cast<size_t>(i)));
    const auto levelCount = static_cast<int64_t>(factor.levels.size());
    if (levelCount < 2) {
      return "the factor " + Excerpt(built.FactorNames[i]) + " has " + std::to_string(levelCount) +
             (levelCount == 1 ? " level" : " levels") + " among the cases kept; a factor needs 2 or more.";
    }
    cells *= levelCount;
    if (cells > MaxTableCells) return TooManyCellsProblem();
    built.NLevels[i] = static_cast<int32_t>(levelCount);
    renumbered[static_cast<size_t>(i - 1)] = NaturalOrder(factor.levels);
    built.LevelNames[i].assign(static_cast<size_t>(levelCount) + 1, std::string());
    for (size_t old = 0; old < factor.levels.size(); ++old) {
      const size_t level = static_cast<size_t>(renumbered[static_cast<size_t>(i - 1)][old]) + 1;
      built.LevelNames[i][level] = CleanName(factor.levels[old].name, "_");
    }
  }
  built.NCells = static_cast<int32_t>(cells);
  built.OBS.assign(static_cast<size_t>(cells) + 1, 0);

  std::vector<int64_t> totals(static_cast<size_t>(cells) + 1, 0);
  counts.ForEach([&](const ImportLevels& levels, int64_t count) {
    integer7 at{};
    for (int i = 1; i <= n; ++i) {
      at[i] = renumbered[static_cast<size_t>(i - 1)][static_cast<size_t>(levels[static_cast<size_t>(i - 1)])] + 1;
    }
    totals[static_cast<size_t>(CellIndex(at, built.NLevels, n))] += count;
  });
  integer7 levels{};
  levels.fill(1);
  int position = 1;
  for (size_t k = 1; k < totals.size(); ++k, StepLevels(position, levels, built.NLevels, n)) {
    const int64_t total = totals[k];
    if (total < 0) return "the counts of cell " + CellText(built, levels) + " add up to " + std::to_string(total) + ".";
    if (total > std::numeric_limits<int32_t>::max()) {
      return "the counts of cell " + CellText(built, levels) + " add up to " + std::to_string(total) +
             ", more than a cell can hold (2147483647).";
    }
    built.OBS[k] = static_cast<int32_t>(total);
  }

  AssignFactorIDs(n, built.FactorNames, built.FactorIDs);
  NamesBlanksToUnderscores(n, built.FactorNames, built.NLevels, built.LevelNames);
  if (std::string problem = NamesProblem(built); !problem.empty()) return problem;
  table = std::move(built);
  return {};
}

}  // namespace qora
