// Feeds arbitrary bytes to the data import through a real file: lists the variables, picks
// the first ones that may be factors (and a weight when the input's first byte is odd) and
// imports them. Built twice: as CSV, and for the statistics files, where the first byte
// picks the format the rest of the input is read as.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "fuzz/table_invariants.h"
#include "imports/data_import.h"

namespace {

const char* Extension(const uint8_t*& data, size_t& size) {
#ifdef QORA_FUZZ_STAT_FILES
  static const char* const extensions[] = {".sav", ".dta", ".sas7bdat", ".xpt", ".por"};
  if (size == 0) return extensions[0];
  const char* chosen = extensions[data[0] % 5];
  ++data;
  --size;
  return chosen;
#else
  (void)data;
  (void)size;
  return ".csv";
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("qora-import-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  const bool withWeight = size > 0 && (data[0] & 1) != 0;
  const std::filesystem::path file = folder / (std::string("input") + Extension(data, size));
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  qora::ImportListing listing;
  if (!qora::ListImportVariables(file.string(), 20, listing, nullptr).ok) return 0;
  qora::ImportChoice choice;
  for (size_t v = 0; v < listing.variables.size() && choice.factors.size() < 3; ++v) {
    if (qora::WhyNotFactor(listing.variables[v], listing.distinctLimit).empty()) choice.factors.push_back(static_cast<int>(v));
  }
  for (size_t v = listing.variables.size(); withWeight && v-- > 0;) {
    if (qora::WhyNotWeight(listing.variables[v]).empty()) {
      if (std::find(choice.factors.begin(), choice.factors.end(), static_cast<int>(v)) == choice.factors.end()) {
        choice.weight = static_cast<int>(v);
      }
      break;
    }
  }
  qora::TConTableRec table = qora::MakeDefaultTable();
  const qora::TConTableRec before = table;
  const qora::FileOutcome outcome = qora::ImportChosenVariables(listing, choice, table, nullptr);
  if (outcome.ok) {
    qora::fuzz::CheckTable(table);
  } else {
    qora::fuzz::Require(table.OBS == before.OBS && table.NFactors == before.NFactors, "refusal leaves the table alone");
    qora::fuzz::Require(!outcome.message.empty(), "a refusal says why");
  }
  return 0;
}
