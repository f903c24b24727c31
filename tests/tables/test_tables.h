#pragma once
// Small tables for the table-operation tests.

#include "core/contable.h"

#include <string>
#include <utility>
#include <vector>

namespace qora::test {

// Factors with the given names and level counts, levels named factor name + level number,
// counts 1, 2, 3, ... in cell order.
inline TConTableRec CountingTable(const std::vector<std::pair<std::string, int>>& factors) {
  TConTableRec table;
  table.NFactors = static_cast<int>(factors.size());
  for (int i = 1; i <= table.NFactors; ++i) {
    const auto& [name, levels] = factors[static_cast<size_t>(i - 1)];
    table.FactorNames[i] = name;
    table.FactorIDs[i] = name.substr(0, 1);
    table.NLevels[i] = levels;
    table.LevelNames[i] = {""};
    for (int l = 1; l <= levels; ++l) table.LevelNames[i].push_back(name + std::to_string(l));
  }
  table.NCells = static_cast<int32_t>(CellCountOf(table.NLevels, table.NFactors));
  table.OBS.resize(static_cast<size_t>(table.NCells) + 1);
  for (int32_t k = 1; k <= table.NCells; ++k) table.OBS[static_cast<size_t>(k)] = k;
  return table;
}

}  // namespace qora::test
