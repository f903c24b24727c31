#pragma once
// Tab-delimited case files: a header naming the factors, then one line per case or cell with
// a label, the level of every factor and a count.

#include "core/contable.h"
#include "core/file_text.h"
#include "core/settings.h"

#include <cstddef>
#include <string>

namespace qora {

// Checks the whole file, writing one results line per problem, and builds the table only
// from a file without problems. Levels are numbered in the order they first appear and the
// counts of lines naming the same cell are added up. On failure `table` is untouched.
// The file is read block by block into one buffer, so that its size costs no memory.
FileOutcome ImportTabFile(TConTableRec& table, const std::string& fileName, const ResultsSink& results);

// The same with blocks of a chosen size; tests make them small so that lines straddle them.
FileOutcome ImportTabFileInBlocks(TConTableRec& table, const std::string& fileName, const ResultsSink& results,
                                  size_t blockBytes);

// The text of a case file for `table`: one line per cell in cell order, CR LF line ends.
std::string TabFileText(const TConTableRec& table);

// Writes `table` as a case file, replacing `fileName` atomically.
FileOutcome WriteTabFile(const TConTableRec& table, const std::string& fileName);

}  // namespace qora
