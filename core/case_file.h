#pragma once
// Tab-delimited case files: a header naming the factors, then one line per case or cell with
// a label, the level of every factor and a count.

#include "core/contable.h"
#include "core/file_text.h"
#include "core/settings.h"

#include <string>

namespace qora {

// Checks the whole file, writing one results line per problem, and builds the table only
// from a file without problems. Levels are numbered in the order they first appear and the
// counts of lines naming the same cell are added up. On failure `table` is untouched.
FileOutcome ImportTabFile(TConTableRec& table, const std::string& fileName, const ResultsSink& results);

// The text of a case file for `table`: one line per cell in cell order, CR LF line ends.
std::string TabFileText(const TConTableRec& table);

// Writes `table` as a case file, replacing `fileName` atomically.
FileOutcome WriteTabFile(const TConTableRec& table, const std::string& fileName);

}  // namespace qora
