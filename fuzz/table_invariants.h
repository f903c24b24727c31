#pragma once
// What every table the program accepts must satisfy; a fuzz target aborts on a breach.

#include <cstdio>
#include <cstdlib>

#include "core/contable.h"

namespace qora::fuzz {

inline void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "table invariant broken: %s\n", what);
    std::abort();
  }
}

inline bool HasBlankOrTab(const std::string& name) { return name.find_first_of(" \t") != std::string::npos; }

inline void CheckTable(const TConTableRec& table) {
  Require(table.NFactors >= MinFactors && table.NFactors <= MaxFactors, "2..7 factors");
  int64_t cells = 1;
  for (int i = 1; i <= table.NFactors; ++i) {
    Require(table.NLevels[i] >= 2, "at least two levels");
    cells *= table.NLevels[i];
    Require(cells <= MaxTableCells, "cell count within the limit");
    Require(static_cast<int64_t>(table.LevelNames[i].size()) == table.NLevels[i] + 1, "level name list length");
    Require(!HasBlankOrTab(table.FactorNames[i]), "factor name without blanks or tabs");
    for (int l = 1; l <= table.NLevels[i]; ++l) {
      Require(!HasBlankOrTab(table.LevelNames[i][static_cast<size_t>(l)]), "level name without blanks or tabs");
    }
  }
  Require(cells == table.NCells, "NCells is the product of the level counts");
  Require(static_cast<int64_t>(table.OBS.size()) == cells + 1, "one count per cell");
  for (int32_t k = 1; k <= table.NCells; ++k) Require(table.OBS[static_cast<size_t>(k)] >= -1, "counts >= -1");
}

}  // namespace qora::fuzz
