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

// How the levels of a text variable are ordered: as the cases met them (a file's order), or by
// their text (a database's groups come in no order of their own).
enum class TextLevelOrder { FirstAppearance, ByText };

// Cases that share every factor's value, as a database's GROUP BY hands them over.
struct CaseGroup {
  int64_t cases = 0;          // every case of the group
  int64_t weightMissing = 0;  // those among them without a weight
  int64_t count = 0;          // what the others add to their cell: their number, or their weights' sum
  int64_t badWeights = 0;     // those whose weight is not a whole number of 0 or more
};

class CaseTabulator {
 public:
  // `factors` in factor order; the weight, when there is one, comes after them in each case.
  CaseTabulator(std::vector<ImportVariable> factors, std::optional<ImportVariable> weight, int32_t distinctLimit,
                TextLevelOrder textOrder = TextLevelOrder::FirstAppearance);
  ~CaseTabulator();
  CaseTabulator(const CaseTabulator&) = delete;
  CaseTabulator& operator=(const CaseTabulator&) = delete;

  // One case: a value per factor, then the weight's. False when the import must stop; the
  // problem then says why.
  bool AddCase(std::span<const CaseValue> values);
  // A group of cases at once, with a value per factor and no weight: the caller has summed and
  // checked the weights, as only it saw them. False when the import must stop.
  bool AddGroup(std::span<const CaseValue> factorValues, const CaseGroup& group);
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
  bool IsMissing(size_t slot, const CaseValue& value) const;
  bool FindLevels(std::span<const CaseValue> factorValues, ImportLevels& at);
  bool CheckWeight(const CaseValue& value, int64_t& weight);

  std::vector<ImportVariable> factors_;
  std::optional<ImportVariable> weight_;
  int32_t distinctLimit_;
  TextLevelOrder textOrder_;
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
