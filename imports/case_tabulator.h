#pragma once
// Cross-tabulates streamed cases: finds each chosen variable's levels, leaves out and counts
// the cases with a missing value, checks the weights, and adds up the counts.

#include "imports/import_source.h"
#include "imports/table_building.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qora {

class CaseTabulator {
 public:
  // `factors` in factor order; the weight, when there is one, comes after them in each case.
  CaseTabulator(std::vector<ImportVariable> factors, std::optional<ImportVariable> weight, int32_t distinctLimit);
  ~CaseTabulator();
  CaseTabulator(const CaseTabulator&) = delete;
  CaseTabulator& operator=(const CaseTabulator&) = delete;

  // One case: a value per factor, then the weight's. False when the import must stop; the
  // problem then says why.
  bool AddCase(std::span<const CaseValue> values);
  const std::string& Problem() const { return problem_; }

  int64_t CasesRead() const { return casesRead_; }
  int64_t CasesLeftOut() const { return casesLeftOut_; }
  // Cases with a missing value in each factor, then in the weight (a case may count in several).
  const std::vector<int64_t>& MissingByVariable() const { return missing_; }
  int64_t TotalCount() const { return totalCount_; }

  // Builds the table, naming each level by its label in `labels` (one per factor, null for
  // none) when it has one. An empty text means it was built.
  [[nodiscard]] std::string Finish(const std::vector<const ValueLabels*>& labels, TConTableRec& table) const;

 private:
  class Levels;
  bool Fail(std::string problem);
  bool CheckWeight(const CaseValue& value, int64_t& weight);

  std::vector<ImportVariable> factors_;
  std::optional<ImportVariable> weight_;
  int32_t distinctLimit_;
  std::vector<std::unique_ptr<Levels>> levels_;
  CellCounts counts_;
  int64_t cells_ = 1;  // product of the level counts so far
  int64_t casesRead_ = 0;
  int64_t casesLeftOut_ = 0;
  int64_t totalCount_ = 0;
  std::vector<int64_t> missing_;
  std::string problem_;
};

}  // namespace qora
