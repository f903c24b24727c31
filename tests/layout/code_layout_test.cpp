// The layering of the source tree, which no compiler checks: each folder includes its own
// headers and those of the folders below it, never one above; and the logic library, which
// builds and is tested without Qt, reaches no Qt header, not even through a header of the
// project.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qora {
namespace {

namespace fs = std::filesystem;

// The program's folders from the bottom up: a folder may include the folders of lower layers.
const std::vector<std::vector<std::string>> Layers = {
    {"core"},                                                // the logic every part shares
    {"ui"},                                                  // what the windows share
    {"plots"},                                               // pictures
    {"imports", "options", "results", "tables", "twoway"},  // the parts' windows and logic
    {"models"},                                              // uses the table dialogs, the options, pictures
    {"mainwindow"},                                          // the program around them all
};

// Folders of the tree that hold no part of the program.
const std::set<std::string> NotProgram = {"bench", "docs", "examples", "fuzz", "packaging", "scripts", "tests"};

// Known breaks of the layering, each to be mended: the mosaic's adapters of the two-way tables
// are to take plain inputs, or to move beside the window that uses them.
const std::set<std::pair<std::string, std::string>> KnownBreaks = {
    {"plots/mosaic_tables.h", "twoway/pooled_table.h"},
    {"plots/mosaic_tables.h", "twoway/twoway_stats.h"},
};

struct Include {
  std::string name;
  bool quoted = false;  // "folder/file.h", else <header>
};

std::vector<Include> IncludesOf(const fs::path& file) {
  std::ifstream in(file);
  std::vector<Include> found;
  std::string line;
  while (std::getline(in, line)) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') continue;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
    at = line.find_first_of("\"<", at + 7);
    if (at == std::string::npos) continue;
    const char close = line[at] == '"' ? '"' : '>';
    const size_t end = line.find(close, at + 1);
    if (end != std::string::npos) found.push_back({line.substr(at + 1, end - at - 1), close == '"'});
  }
  return found;
}

const fs::path& SourceDir() {
  static const fs::path dir = QORA_SOURCE_DIR;
  return dir;
}

std::string TopFolder(const std::string& relative) {
  const size_t slash = relative.find('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

int LayerOf(const std::string& folder) {
  for (size_t layer = 0; layer < Layers.size(); ++layer) {
    if (std::find(Layers[layer].begin(), Layers[layer].end(), folder) != Layers[layer].end()) return static_cast<int>(layer);
  }
  return -1;
}

std::string FoldersBelow(int layer) {
  std::string names;
  for (int below = 0; below < layer; ++below) {
    for (const std::string& folder : Layers[static_cast<size_t>(below)]) names += folder + "/ ";
  }
  return names.empty() ? "no other folder" : names;
}

bool IsSource(const fs::path& file) { return file.extension() == ".h" || file.extension() == ".cpp"; }

// Every header and source file of the program's folders, as "folder/file.h".
std::vector<std::string> ProgramFiles() {
  std::vector<std::string> files;
  for (const fs::directory_entry& folder : fs::directory_iterator(SourceDir())) {
    const std::string name = folder.path().filename().string();
    if (!folder.is_directory() || NotProgram.count(name) != 0 || name.starts_with(".") || name.starts_with("build")) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path())) {
      if (entry.is_regular_file() && IsSource(entry.path())) {
        files.push_back(fs::relative(entry.path(), SourceDir()).generic_string());
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool IsQtHeader(const std::string& header) {
  return header.size() > 1 && header[0] == 'Q' && (std::isupper(static_cast<unsigned char>(header[1])) || header[1] == 't');
}

// The chain of includes by which `file` reaches a Qt header ("a.h -> b.h -> <QString>"), or
// nothing.
std::string QtReachedFrom(const std::string& file, std::set<std::string>& visited) {
  if (!visited.insert(file).second) return {};
  for (const Include& include : IncludesOf(SourceDir() / file)) {
    if (!include.quoted) {
      if (IsQtHeader(include.name)) return file + " -> <" + include.name + ">";
      continue;
    }
    if (!fs::exists(SourceDir() / include.name)) continue;
    const std::string chain = QtReachedFrom(include.name, visited);
    if (!chain.empty()) return file + " -> " + chain;
  }
  return {};
}

TEST(CodeLayout, EveryFolderIncludesOnlyItsOwnHeadersAndThoseOfTheFoldersBelowIt) {
  const std::vector<std::string> files = ProgramFiles();
  ASSERT_TRUE(std::binary_search(files.begin(), files.end(), "core/contable.h"))
      << "the sources are not where the test looks: " << SourceDir();
  for (const std::string& file : files) {
    const std::string folder = TopFolder(file);
    const int layer = LayerOf(folder);
    EXPECT_GE(layer, 0) << folder << "/ has no layer: give it one above the folders it includes";
    if (layer < 0) continue;
    for (const Include& include : IncludesOf(SourceDir() / file)) {
      const std::string target = TopFolder(include.name);
      const int targetLayer = LayerOf(target);
      if (!include.quoted || targetLayer < 0 || target == folder) continue;
      if (KnownBreaks.count({file, include.name}) != 0) continue;
      EXPECT_LT(targetLayer, layer) << file << " includes " << include.name << ": " << folder
                                    << "/ may include only its own headers and those of " << FoldersBelow(layer);
    }
  }
}

TEST(CodeLayout, TheLogicLibraryReachesNoQtHeader) {
  std::ifstream list(QORA_LOGIC_SOURCES);
  std::vector<std::string> logic;
  std::string line;
  while (std::getline(list, line)) {
    if (!line.empty()) logic.push_back(fs::relative(fs::path(line), SourceDir()).generic_string());
  }
  ASSERT_NE(std::find(logic.begin(), logic.end(), "core/contable.cpp"), logic.end())
      << "no list of the logic library's files at " << QORA_LOGIC_SOURCES;
  for (const std::string& file : logic) {
    std::set<std::string> visited;
    const std::string chain = QtReachedFrom(file, visited);
    EXPECT_TRUE(chain.empty()) << "the logic library builds without Qt, but " << chain;
  }
}

}  // namespace
}  // namespace qora
