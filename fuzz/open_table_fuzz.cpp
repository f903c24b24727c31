// Feeds arbitrary bytes to the table reader through a real file. Built twice: with the data
// file's extension it reaches the data-file reader, with another the case-file import.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/table_files.h"
#include "fuzz/table_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("qora-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  const std::filesystem::path file = folder / (std::string("input") + QORA_FUZZ_EXTENSION);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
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
