// Feeds arbitrary bytes to the results file reader through a real file, and checks that a
// text it accepts survives a write and a second read unchanged.

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "results/results_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("qora-fuzz-results-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  const std::filesystem::path file = folder / "results.txt";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const QString name = QString::fromStdString(file.string());
  const qora::ResultsFileText first = qora::ReadResultsFile(name);
  if (!first.error.isEmpty()) return 0;
  const QString copy = QString::fromStdString((folder / "copy.txt").string());
  if (!qora::WriteResultsFile(copy, first.text).isEmpty()) std::abort();
  const qora::ResultsFileText second = qora::ReadResultsFile(copy);
  if (!second.error.isEmpty() || second.text != first.text) std::abort();
  return 0;
}
