#pragma once
// CSV files with a header line: comma, semicolon or tab between fields, fields in double
// quotes with doubled quotes inside, UTF-8 with or without a byte-order mark, else
// Windows-1252 for the whole file. An empty field is a missing value.

#include "imports/case_tabulator.h"
#include "imports/import_source.h"

#include <string>

namespace qora {

bool IsCsvFileName(const std::string& fileName);

// Lists the columns with their distinct values counted up to `listing.distinctLimit`; a
// column is numeric when every value in it is a number. Returns the problem that stopped
// it, or an empty text.
[[nodiscard]] std::string ListCsvFile(const std::string& fileName, ImportListing& listing,
                                      const ImportProgress& progress = nullptr);

// Streams the chosen columns of every line into `tabulator`. Returns the problem that
// stopped it, or an empty text.
[[nodiscard]] std::string ReadCsvFileCases(const std::string& fileName, const ImportListing& listing,
                                           const ImportChoice& choice, CaseTabulator& tabulator,
                                           const ImportProgress& progress = nullptr);

}  // namespace qora
