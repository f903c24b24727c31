#pragma once
// The program's own data file: a header line, a size line, one line per factor and the counts
// in cell order, fields separated by tabs.

#include "core/contable.h"
#include "core/file_text.h"
#include "core/settings.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qora {

// Cuts the next token off `line`: up to its first blank, or when it has none its first tab,
// or else the whole line. An empty line gives an empty token.
std::string_view NextToken(std::string_view& line);

// Reads a data file into `table`. On failure `table` is untouched and the outcome names the
// file, the line and the problem. A file read as Windows-1252 says so in `results`.
// The file is read block by block into one buffer, so that its size costs no memory.
FileOutcome ReadDataFile(TConTableRec& table, const std::string& fileName, const ResultsSink& results = {});

// The same with blocks of a chosen size; tests make them small so that lines straddle them.
FileOutcome ReadDataFileInBlocks(TConTableRec& table, const std::string& fileName, const ResultsSink& results,
                                 size_t blockBytes);

// The text of a data file for `table`, lines ended by CR LF; `dateTime` goes into the header.
std::string DataFileText(const TConTableRec& table, const std::string& dateTime);

// Writes `table` as a data file, replacing `fileName` atomically.
FileOutcome WriteDataFile(const TConTableRec& table, const std::string& fileName, const std::string& dateTime);

}  // namespace qora
