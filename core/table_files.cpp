#include "core/table_files.h"

namespace qora {

FileOutcome OpenTableFile(TConTableRec&, const std::string& fileName, const ResultsSink&) {
  return {false, fileName + ": reading tables is not available yet"};
}

FileOutcome SaveTableFile(const TConTableRec&, const std::string& fileName, const std::string&) {
  return {false, fileName + ": saving tables is not available yet"};
}

std::string SaveReportLine(const std::string& fileName, const std::string& note, const std::string& dateTime) {
  const size_t slash = fileName.find_last_of('/');
  return (slash == std::string::npos ? fileName : fileName.substr(slash + 1)) + note + dateTime;
}

}  // namespace qora
