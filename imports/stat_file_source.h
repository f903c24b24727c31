#pragma once
// SPSS, Stata and SAS data files, read through the ReadStat library.

#include "imports/case_tabulator.h"
#include "imports/import_source.h"
#include "imports/table_building.h"

#include <optional>
#include <string>
#include <vector>

namespace qora {

enum class StatFileFormat { Spss, SpssPortable, Stata, Sas, SasTransport };

// The format a name's extension (any letter case) stands for, if it is one of them.
std::optional<StatFileFormat> StatFileFormatOf(const std::string& fileName);
// "an SPSS data file", as a refusal names it.
std::string StatFileFormatName(StatFileFormat format);

// Lists the variables with their distinct values counted up to `listing.distinctLimit`.
// Returns the problem that stopped it, or an empty text.
[[nodiscard]] std::string ListStatFile(const std::string& fileName, StatFileFormat format, ImportListing& listing,
                                       const ImportProgress& progress = nullptr);

// Streams the chosen variables' values of every case into `tabulator`, and gives the chosen
// factors' value labels. Returns the problem that stopped it, or an empty text.
[[nodiscard]] std::string ReadStatFileCases(const std::string& fileName, StatFileFormat format,
                                            const ImportListing& listing, const ImportChoice& choice,
                                            CaseTabulator& tabulator, std::vector<ValueLabels>& labels,
                                            const ImportProgress& progress = nullptr);

}  // namespace qora
