#pragma once
// What every import source (statistics files, CSV, databases) tells about its variables and
// how it hands over its cases: in records that say nothing of where the data came from.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qora {

// Distinct values are counted up to this many by default; a variable with more can't be a factor.
constexpr int32_t DefaultDistinctLimit = 100;
// The largest limit a source accepts: it keeps every factor's level number within 9 bits.
constexpr int32_t MaxDistinctLimit = 500;

constexpr int MaxImportFactors = 7;
constexpr int MinImportFactors = 2;

enum class ImportValueType { Numeric, String };

struct ImportVariable {
  std::string name;
  std::string label;
  ImportValueType type = ImportValueType::Numeric;
  // Distinct values other than missing ones, counted while reading up to the limit.
  int32_t distinctValues = 0;
  // More distinct values than the limit: `distinctValues` then holds the limit.
  bool overLimit = false;
  bool hasValueLabels = false;
  // False while the distinct values are not counted yet: a database's columns are listed at
  // once and counted as the user looks at them. The type may then still change too.
  bool counted = true;
};

struct ImportListing {
  std::string fileName;
  std::vector<ImportVariable> variables;
  int64_t cases = 0;  // -1 while not counted yet
  int32_t distinctLimit = DefaultDistinctLimit;
  // How the source's texts were encoded, where the source had to decide it from the bytes.
  std::string textEncoding = "UTF-8";
  // The frequency weight the file itself names, if any: the dialog offers it first.
  std::optional<int> fileWeight;
};

// The variables the user chose: factors in factor order, and at most one weight.
struct ImportChoice {
  std::vector<int> factors;  // indices into ImportListing::variables
  std::optional<int> weight;
};

// Why a variable can't be a factor, or empty when it can or may (it is not counted yet).
std::string WhyNotFactor(const ImportVariable& variable, int32_t distinctLimit);
// Why a variable can't be the weight, or empty when it can.
std::string WhyNotWeight(const ImportVariable& variable);
// Why a choice can't be imported, or empty when it can. A chosen variable not counted yet
// can't be imported until it is.
std::string WhyNotImportable(const ImportListing& listing, const ImportChoice& choice);

// Told how far a long read has come (0 to 1); returning false stops it.
using ImportProgress = std::function<bool(double fraction)>;

// The problem a source returns when the progress callback stopped it.
extern const std::string ImportCancelled;

// One value of one case as a source delivers it. `text` is only valid during the call it is
// handed over in.
struct CaseValue {
  bool missing = true;
  double number = 0;       // numeric variables
  std::string_view text;   // string variables
};

}  // namespace qora
