#pragma once
// Small tables for the model tests: factors named and identified A, B, C, ... unless given.

#include <string>
#include <vector>

#include "core/contable.h"
#include "models/model_workspace.h"

namespace qora::test {

inline TConTableRec MakeTable(const std::vector<int>& levels, const std::vector<int32_t>& counts,
                              const std::string& ids = "ABCDEFG") {
  TConTableRec table;
  table.NFactors = static_cast<int32_t>(levels.size());
  table.NCells = 1;
  for (int i = 1; i <= table.NFactors; ++i) {
    const std::string id(1, ids[static_cast<size_t>(i) - 1]);
    table.FactorNames[i] = id;
    table.FactorIDs[i] = id;
    table.NLevels[i] = levels[static_cast<size_t>(i) - 1];
    table.LevelNames[i] = {""};
    for (int l = 1; l <= table.NLevels[i]; ++l) table.LevelNames[i].push_back(id + std::to_string(l));
    table.NCells *= table.NLevels[i];
  }
  table.OBS.assign(1, 0);
  table.OBS.insert(table.OBS.end(), counts.begin(), counts.end());
  table.OBS.resize(static_cast<size_t>(table.NCells) + 1, 0);
  return table;
}

// A workspace reset to the table, the model texts of rows from..to collected.
inline std::vector<std::string> ModelTexts(const ModelWorkspace& ws, int from, int to) {
  std::vector<std::string> texts;
  for (int r = from; r <= to; ++r) texts.push_back(ws.Cell(r, ColModel));
  return texts;
}

inline std::vector<std::string> DeleteTexts(const ModelWorkspace& ws, int from, int to) {
  std::vector<std::string> texts;
  for (int r = from; r <= to; ++r) texts.push_back(ws.Cell(r, ColDelete));
  return texts;
}

}  // namespace qora::test
