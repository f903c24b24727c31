// Feeds arbitrary bytes to the settings reader as a settings file: whatever it holds, every
// value read must lie in its range, so no setting can index past a value list.

#include <QSettings>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "ui/settings_store.h"

namespace {
void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "settings invariant broken: %s\n", what);
    std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("qora-fuzz-settings-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  static unsigned long run = 0;
  // A new name every run: the settings cache must never hand back an earlier file's values.
  const std::filesystem::path file = folder / ("store" + std::to_string(run++ % 1000000) + ".conf");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  {
    const QSettings store(QString::fromStdString(file.string()), QSettings::IniFormat);
    const qora::TStoredSettings stored = qora::ReadStoredSettings(store, QStringLiteral("/"));
    qora::TQoraSettings s = stored.settings;
    Require(s.ConvergeIndex >= 0 && s.ConvergeIndex <= 2, "ConvergeIndex");
    Require(s.MaxIterIndex >= 0 && s.MaxIterIndex <= 3, "MaxIterIndex");
    Require(s.DigitsG2 >= 0 && s.DigitsG2 <= 5 && s.DigitsRaw >= 0 && s.DigitsRaw <= 5, "digits");
    Require(s.DigitsAdj >= 0 && s.DigitsAdj <= 5, "DigitsAdj");
    Require(s.DecSepIndex >= 0 && s.DecSepIndex <= 2, "DecSepIndex");
    Require(stored.mainFontSize >= 4 && stored.mainFontSize <= 72, "main font size");
    Require(stored.resuFontSize >= 4 && stored.resuFontSize <= 72, "results font size");
    Require(!stored.mainFontName.trimmed().isEmpty() && !stored.resuFontName.trimmed().isEmpty(), "font names");
    s.ApplyIndices();
  }
  std::filesystem::remove(file);
  return 0;
}
