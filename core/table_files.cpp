#include "core/table_files.h"

#include "core/case_file.h"
#include "core/data_file.h"

#include <algorithm>
#include <cctype>

namespace qora {

bool IsDataFileName(const std::string& fileName) {
  const std::string name = BaseName(fileName);
  const std::string extension = ".QDF";
  if (name.size() < extension.size()) return false;
  return std::equal(extension.begin(), extension.end(), name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                    [](char wanted, char c) { return wanted == std::toupper(static_cast<unsigned char>(c)); });
}

FileOutcome OpenTableFile(TConTableRec& table, const std::string& fileName, const ResultsSink& results) {
  return IsDataFileName(fileName) ? ReadDataFile(table, fileName, results) : ImportTabFile(table, fileName, results);
}

FileOutcome SaveTableFile(const TConTableRec& table, const std::string& fileName, const std::string& dateTime) {
  return IsDataFileName(fileName) ? WriteDataFile(table, fileName, dateTime) : WriteTabFile(table, fileName);
}

std::string SaveReportLine(const std::string& fileName, const std::string& note, const std::string& dateTime) {
  return BaseName(fileName) + note + dateTime;
}

}  // namespace qora
