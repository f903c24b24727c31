// Feeds arbitrary bytes to the table reader through a real file: the first byte picks the
// data-file reader or the case-file import, the rest is the file's content.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/table_files.h"
#include "fuzz/table_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("qora-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  const std::filesystem::path file = folder / ((data[0] & 1) != 0 ? "input.qdf" : "input.txt");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  qora::TConTableRec table = qora::MakeDefaultTable();
  const qora::TConTableRec before = table;
  const auto sink = [](const std::string&) { return false; };
  const qora::FileOutcome outcome = qora::OpenTableFile(table, file.string(), sink);
  if (outcome.ok) {
    qora::fuzz::CheckTable(table);
  } else {
    qora::fuzz::Require(table.OBS == before.OBS && table.NFactors == before.NFactors, "refusal leaves the table alone");
  }
  return 0;
}
