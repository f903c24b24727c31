#include "twoway/more_stats.h"

#include "twoway/association.h"
#include "twoway/stratified.h"

namespace qora {

TMoreTwoWayStats ComputeMoreTwoWayStats(const TConTableRec& table, const TPooledTable& pooled,
                                        const TQoraSettings& settings) {
  TMoreTwoWayStats more;
  const auto add = [&more](const std::vector<std::string>& lines) {
    more.Lines.insert(more.Lines.end(), lines.begin(), lines.end());
  };
  if (settings.AssociationMeasures) add(AssociationLines(ComputeAssociation(pooled), settings));
  if (settings.ResidualPValues) {
    more.ResidualP = ComputeResidualP(pooled);
    more.HasResidualP = true;
  }
  if (settings.StratifiedTests) add(StratifiedLines(ComputeStratified(table, pooled), settings));
  if (settings.SquareTableTests) {
    more.Square = ComputeSquareTable(pooled, settings);
    more.HasSquare = true;
    add(SquareTableLines(more.Square, settings));
  }
  return more;
}

}  // namespace qora
