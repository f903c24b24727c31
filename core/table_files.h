#pragma once
// Opening and saving the current table: the program's own ".qdf" data file, or a
// tab-delimited case file for every other extension.

#include "core/contable.h"
#include "core/file_text.h"
#include "core/settings.h"

#include <string>

namespace qora {

// Whether a name, by its extension in any letter case, is one of the program's data files.
bool IsDataFileName(const std::string& fileName);

// Reads `fileName` into `table`. On failure `table` is left exactly as it was. Case-file
// imports write their line-by-line reports to `results`.
FileOutcome OpenTableFile(TConTableRec& table, const std::string& fileName, const ResultsSink& results);

// Writes `table` to `fileName`, replacing an existing file atomically; on failure the old
// file is untouched. `dateTime` is the system's short date and long time text.
FileOutcome SaveTableFile(const TConTableRec& table, const std::string& fileName, const std::string& dateTime);

// The line a save reports to the results and the log: the name without its folder, the
// note and the date and time ("vote.qdf file edited, 12/14/2018 10:30:00").
std::string SaveReportLine(const std::string& fileName, const std::string& note, const std::string& dateTime);

}  // namespace qora
