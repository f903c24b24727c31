#include "twoway/pooled_table.h"

#include <stdexcept>

namespace qora {

TRoles DefaultRoles(int NFactors) {
  TRoles roles{};
  for (int k = 1; k <= NFactors - 2; ++k) roles[static_cast<size_t>(k)] = FactorRole::List;
  roles[static_cast<size_t>(NFactors)] = FactorRole::Col;
  roles[static_cast<size_t>(NFactors) - 1] = FactorRole::Row;
  return roles;
}

bool RolesAccepted(const TRoles& roles, int NFactors) {
  int rows = 0;
  int cols = 0;
  for (int k = 1; k <= NFactors; ++k) {
    if (roles[static_cast<size_t>(k)] == FactorRole::Row) ++rows;
    if (roles[static_cast<size_t>(k)] == FactorRole::Col) ++cols;
  }
  return rows == 1 && cols == 1;
}

TPooledTable BuildPooledTable(const TConTableRec& table, const TRoles& roles, const integer7& chosenLevels,
                              const TQoraSettings& settings) {
  if (!RolesAccepted(roles, table.NFactors)) throw std::invalid_argument(RoleErrorText);

  TPooledTable pooled;
  pooled.Roles = roles;
  pooled.ChosenLevels = chosenLevels;
  for (int k = 1; k <= table.NFactors; ++k) {
    switch (roles[static_cast<size_t>(k)]) {
      case FactorRole::Row: pooled.RowFactor = k; break;
      case FactorRole::Col: pooled.ColFactor = k; break;
      case FactorRole::List: pooled.ListFactorX[static_cast<size_t>(++pooled.ListFactorX[0])] = k; break;
      case FactorRole::Pool: break;
    }
  }
  pooled.NRows = table.NLevels[static_cast<size_t>(pooled.RowFactor)];
  pooled.NCols = table.NLevels[static_cast<size_t>(pooled.ColFactor)];
  const auto rows = static_cast<size_t>(pooled.NRows) + 1;
  const auto cols = static_cast<size_t>(pooled.NCols) + 1;
  pooled.Counts.assign(rows, std::vector<int64_t>(cols, 0));

  integer7 levels{};
  for (int k = 1; k <= table.NFactors; ++k) levels[static_cast<size_t>(k)] = 1;
  int position = 1;
  for (int32_t cell = 1; cell <= table.NCells; ++cell) {
    bool takesPart = true;
    for (int i = 1; i <= pooled.ListFactorX[0]; ++i) {
      const auto k = static_cast<size_t>(pooled.ListFactorX[static_cast<size_t>(i)]);
      if (levels[k] != chosenLevels[k]) {
        takesPart = false;
        break;
      }
    }
    if (takesPart) {
      const int32_t n = table.OBS[static_cast<size_t>(cell)];
      int64_t& pooledCell = pooled.Counts[static_cast<size_t>(levels[static_cast<size_t>(pooled.RowFactor)])]
                                         [static_cast<size_t>(levels[static_cast<size_t>(pooled.ColFactor)])];
      // One structural zero among the cells pooled makes the whole pooled cell one.
      if (n < 0 || pooledCell < 0) {
        pooledCell = StructuralZero;
      } else {
        pooledCell += n;
      }
    }
    if (cell < table.NCells) StepLevels(position, levels, table.NLevels, table.NFactors);
  }

  ComputeMargins(pooled.Counts, pooled.NRows, pooled.NCols);
  pooled.Residual.assign(rows, std::vector<double>(cols, 0.0));
  pooled.Adjusted.assign(rows, std::vector<double>(cols, 0.0));
  FitQuasiIndependence(pooled.Counts, pooled.NRows, pooled.NCols, pooled.Expected, true, settings.Converge,
                       settings.MaxIterations);
  return pooled;
}

bool StepListedLevels(LevelStep step, const std::array<int, MaxFactors + 1>& ListFactorX, const integer7& NLevels,
                      integer7& chosenLevels) {
  const int listed = ListFactorX[0];
  if (listed <= 0) return false;
  auto factorAt = [&](int i) { return static_cast<size_t>(ListFactorX[static_cast<size_t>(i)]); };

  switch (step) {
    case LevelStep::First:
      for (int i = 1; i <= listed; ++i) chosenLevels[factorAt(i)] = 1;
      return true;
    case LevelStep::Last:
      for (int i = 1; i <= listed; ++i) chosenLevels[factorAt(i)] = NLevels[factorAt(i)];
      return true;
    case LevelStep::Next: {
      integer7 levels = chosenLevels;
      for (int i = listed; i >= 1; --i) {
        if (++levels[factorAt(i)] <= NLevels[factorAt(i)]) {
          chosenLevels = levels;
          return true;
        }
        levels[factorAt(i)] = 1;
      }
      return false;  // already the last combination
    }
    case LevelStep::Prior: {
      integer7 levels = chosenLevels;
      for (int i = listed; i >= 1; --i) {
        if (--levels[factorAt(i)] >= 1) {
          chosenLevels = levels;
          return true;
        }
        levels[factorAt(i)] = NLevels[factorAt(i)];
      }
      return false;  // already the first combination
    }
  }
  return false;
}

}  // namespace qora
