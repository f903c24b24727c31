#pragma once
// Importing a table from another program's data file: list its variables, then cross-tabulate
// the chosen ones. The format follows the file's extension.

#include "core/contable.h"
#include "core/file_text.h"
#include "core/settings.h"
#include "imports/case_tabulator.h"
#include "imports/import_source.h"

#include <string>

namespace qora {

// Whether the import reads files of this name (.sav, .zsav, .por, .dta, .sas7bdat, .xpt, .csv).
bool IsImportFileName(const std::string& fileName);

// Reads the whole file once to list its variables. A refusal is written to `results` and
// named in the outcome's message.
// A read stopped through `progress` gives an outcome without a message and writes nothing.
FileOutcome ListImportVariables(const std::string& fileName, int32_t distinctLimit, ImportListing& listing,
                                const ResultsSink& results, const ImportProgress& progress = nullptr);

// Reads the listed file again and builds the table of the chosen variables, writing what was
// read to `results`. On failure `table` is untouched.
FileOutcome ImportChosenVariables(const ImportListing& listing, const ImportChoice& choice, TConTableRec& table,
                                  const ResultsSink& results, const ImportProgress& progress = nullptr);

// The lines every import writes about the cases it counted: the variables chosen, the cases
// read, those left out for a missing value in each variable and in all, and the total count.
void ReportChosenCases(const ImportListing& listing, const ImportChoice& choice, const CaseTabulator& tabulator,
                       const ResultsSink& results);

}  // namespace qora
