#include "imports/data_import.h"

#include "imports/case_tabulator.h"
#include "imports/csv_source.h"
#include "imports/stat_file_source.h"

#include <algorithm>
#include <set>

namespace qora {

namespace {

const std::string ErrorsFound = "Errors found, file not imported.";

FileOutcome Refused(const std::string& fileName, const std::string& problem, const ResultsSink& results) {
  FileOutcome outcome;
  outcome.fileName = BaseName(fileName);
  if (problem == ImportCancelled) return outcome;
  const std::string named = outcome.fileName + ": " + problem;
  if (results) {
    results(named);
    results("***" + ErrorsFound);
  }
  outcome.message = ErrorsFound + "\n" + named;
  return outcome;
}

std::string TabJoined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += "\t" + text;
  return joined;
}

void ReportImport(const ImportListing& listing, const ImportChoice& choice, const CaseTabulator& tabulator,
                  const ResultsSink& results) {
  if (!results) return;
  results("");
  results("Imported " + BaseName(listing.fileName));
  ReportChosenCases(listing, choice, tabulator, results);
}

}  // namespace

void ReportChosenCases(const ImportListing& listing, const ImportChoice& choice, const CaseTabulator& tabulator,
                       const ResultsSink& results) {
  if (!results) return;
  const auto nameOf = [&](int v) { return listing.variables[static_cast<size_t>(v)].name; };
  std::vector<std::string> factorNames;
  for (const int v : choice.factors) factorNames.push_back(nameOf(v));
  results("Factors:" + TabJoined(factorNames));
  if (choice.weight) results("Weight:\t" + nameOf(*choice.weight));
  results("Cases read:\t" + std::to_string(tabulator.CasesRead()));
  std::vector<int> chosen = choice.factors;
  if (choice.weight) chosen.push_back(*choice.weight);
  for (size_t slot = 0; slot < chosen.size(); ++slot) {
    results("Cases left out for a missing value in " + nameOf(chosen[slot]) + ":\t" +
            std::to_string(tabulator.MissingByVariable()[slot]));
  }
  results("Cases left out:\t" + std::to_string(tabulator.CasesLeftOut()));
  results("Total count:\t" + std::to_string(tabulator.TotalCount()));
}

const std::string ImportCancelled = "the import was cancelled.";

std::string WhyNotFactor(const ImportVariable& variable, int32_t distinctLimit) {
  if (!variable.counted) return {};
  if (variable.overLimit) return "more than " + std::to_string(distinctLimit) + " distinct values";
  if (variable.distinctValues < 2) return "fewer than 2 distinct values";
  return {};
}

std::string WhyNotWeight(const ImportVariable& variable) {
  return variable.type == ImportValueType::String ? "text values can't be weights" : std::string();
}

std::string WhyNotImportable(const ImportListing& listing, const ImportChoice& choice) {
  const auto count = static_cast<int>(choice.factors.size());
  if (count < MinImportFactors || count > MaxImportFactors) {
    return "Choose " + std::to_string(MinImportFactors) + " to " + std::to_string(MaxImportFactors) + " factors.";
  }
  const auto valid = [&](int v) { return v >= 0 && v < static_cast<int>(listing.variables.size()); };
  const auto notCounted = [&](int v) {
    return "Counting the distinct values of " + listing.variables[static_cast<size_t>(v)].name + "...";
  };
  std::set<int> seen;
  for (const int v : choice.factors) {
    if (!valid(v)) return "A chosen variable is not in the file.";
    if (!listing.variables[static_cast<size_t>(v)].counted) return notCounted(v);
    if (!seen.insert(v).second) return listing.variables[static_cast<size_t>(v)].name + " is chosen twice.";
    const std::string why = WhyNotFactor(listing.variables[static_cast<size_t>(v)], listing.distinctLimit);
    if (!why.empty()) return listing.variables[static_cast<size_t>(v)].name + " can't be a factor: " + why + ".";
  }
  if (choice.weight) {
    const int w = *choice.weight;
    if (!valid(w)) return "The weight variable is not in the file.";
    if (!listing.variables[static_cast<size_t>(w)].counted) return notCounted(w);
    if (seen.count(w) != 0) return listing.variables[static_cast<size_t>(w)].name + " can't be a factor and the weight.";
    const std::string why = WhyNotWeight(listing.variables[static_cast<size_t>(w)]);
    if (!why.empty()) return listing.variables[static_cast<size_t>(w)].name + " can't be the weight: " + why + ".";
  }
  return {};
}

bool IsImportFileName(const std::string& fileName) {
  return StatFileFormatOf(fileName).has_value() || IsCsvFileName(fileName);
}

FileOutcome ListImportVariables(const std::string& fileName, int32_t distinctLimit, ImportListing& listing,
                                const ResultsSink& results, const ImportProgress& progress) {
  ImportListing found;
  found.distinctLimit = distinctLimit;
  std::string problem;
  if (const auto format = StatFileFormatOf(fileName)) {
    problem = ListStatFile(fileName, *format, found, progress);
  } else if (IsCsvFileName(fileName)) {
    problem = ListCsvFile(fileName, found, progress);
  } else {
    problem = "the import reads SPSS (.sav, .zsav, .por), Stata (.dta), SAS (.sas7bdat, .xpt) and CSV (.csv) files.";
  }
  if (!problem.empty()) return Refused(fileName, problem, results);
  listing = std::move(found);
  FileOutcome outcome;
  outcome.ok = true;
  outcome.fileName = BaseName(fileName);
  return outcome;
}

FileOutcome ImportChosenVariables(const ImportListing& listing, const ImportChoice& choice, TConTableRec& table,
                                  const ResultsSink& results, const ImportProgress& progress) {
  const std::string& fileName = listing.fileName;
  if (const std::string why = WhyNotImportable(listing, choice); !why.empty()) return Refused(fileName, why, results);
  std::vector<ImportVariable> factors;
  for (const int v : choice.factors) factors.push_back(listing.variables[static_cast<size_t>(v)]);
  std::optional<ImportVariable> weight;
  if (choice.weight) weight = listing.variables[static_cast<size_t>(*choice.weight)];
  CaseTabulator tabulator(std::move(factors), std::move(weight), listing.distinctLimit);

  std::vector<ValueLabels> labels;
  std::string problem;
  if (const auto format = StatFileFormatOf(fileName)) {
    problem = ReadStatFileCases(fileName, *format, listing, choice, tabulator, labels, progress);
  } else {
    problem = ReadCsvFileCases(fileName, listing, choice, tabulator, progress);
  }
  TConTableRec built;
  if (problem.empty()) {
    std::vector<const ValueLabels*> labelPointers;
    for (const ValueLabels& set : labels) labelPointers.push_back(&set);
    problem = tabulator.Finish(labelPointers, built);
  }
  if (!problem.empty()) return Refused(fileName, problem, results);
  ReportImport(listing, choice, tabulator, results);
  table = std::move(built);
  FileOutcome outcome;
  outcome.ok = true;
  outcome.fileName = BaseName(fileName);
  return outcome;
}

}  // namespace qora
