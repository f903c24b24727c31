#pragma once
// Small tables for the two-way tests, written out factor by factor.

#include <string>
#include <vector>

#include "core/contable.h"
#include "twoway/pooled_table.h"

namespace qora::test {

struct FactorDef {
  std::string name;
  std::vector<std::string> levels;
};

// Counts are given in the table's cell order (factor 1 fastest).
inline TConTableRec MakeTable(const std::vector<FactorDef>& factors, const std::vector<int32_t>& counts) {
  TConTableRec table;
  table.NFactors = static_cast<int32_t>(factors.size());
  table.NCells = 1;
  for (size_t i = 0; i < factors.size(); ++i) {
    table.FactorNames[i + 1] = factors[i].name;
    table.FactorIDs[i + 1] = factors[i].name.substr(0, 1);
    table.NLevels[i + 1] = static_cast<int32_t>(factors[i].levels.size());
    table.LevelNames[i + 1] = {""};
    for (const auto& level : factors[i].levels) table.LevelNames[i + 1].push_back(level);
    table.NCells *= table.NLevels[i + 1];
  }
  table.OBS = {0};
  table.OBS.insert(table.OBS.end(), counts.begin(), counts.end());
  table.OBS.resize(static_cast<size_t>(table.NCells) + 1, 0);
  return table;
}

// A two-factor table from its rows (row factor first, so the cells are stored column by column).
inline TConTableRec MakeTwoWay(const std::vector<std::vector<int32_t>>& rows) {
  FactorDef rowFactor{"R", {}};
  FactorDef colFactor{"C", {}};
  // Appended rather than "r" + ...: g++ 12 warns falsely (-Wrestrict) about that form in optimised builds.
  for (size_t r = 0; r < rows.size(); ++r) rowFactor.levels.push_back(std::string("r").append(std::to_string(r + 1)));
  for (size_t c = 0; c < rows[0].size(); ++c) colFactor.levels.push_back(std::string("c").append(std::to_string(c + 1)));
  std::vector<int32_t> counts;
  for (size_t c = 0; c < rows[0].size(); ++c) {
    for (const auto& row : rows) counts.push_back(row[c]);
  }
  return MakeTable({rowFactor, colFactor}, counts);
}

// The two-way table of `rows` as the two-way window pools and fits it; a count of -1 is a
// structural zero.
inline TPooledTable PooledRows(const std::vector<std::vector<int32_t>>& rows, const TQoraSettings& settings = {}) {
  integer7 levels{};
  levels.fill(1);
  return BuildPooledTable(MakeTwoWay(rows), DefaultRoles(2), levels, settings);
}

}  // namespace qora::test
