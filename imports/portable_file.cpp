#include "imports/portable_file.h"

#include <array>
#include <fstream>

namespace qora {

namespace {

// The file's text comes in lines of 80 characters, a shorter line standing for one filled
// with blanks; the splash strings and the table are counted in those 80-character lines.
constexpr int LineChars = 80;
constexpr int TableStart = 200;
constexpr int TableBytes = 256;
// Places before the digits hold control characters, which no text of the file uses.
constexpr int FirstCharacterPlace = 64;
// Enough of the file for the splash strings and the table, whatever its line ends.
constexpr std::streamsize HeadBytes = 2048;

}  // namespace

std::vector<ByteChange> PortableTableRepairs(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::string head(HeadBytes, '\0');
  in.read(head.data(), HeadBytes);
  head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));

  // Where each place of the table lies in the file; -1 for a place a short line leaves out.
  std::array<int64_t, TableBytes> offsetOf{};
  offsetOf.fill(-1);
  int position = 0;  // characters counted, line by line as 80 each
  int column = 0;
  for (size_t i = 0; i < head.size() && position < TableStart + TableBytes; ++i) {
    const char c = head[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && (i + 1 >= head.size() || head[i + 1] != '\n')) return {};
      if (c == '\r') ++i;
      position += LineChars - column;
      column = 0;
      continue;
    }
    if (column == LineChars) return {};  // not a portable file's lines: the library says so
    if (position >= TableStart) offsetOf[static_cast<size_t>(position - TableStart)] = static_cast<int64_t>(i);
    ++position;
    ++column;
  }
  if (position < TableStart + TableBytes) return {};

  std::array<bool, 256> named{};
  std::vector<int> repeats;
  for (int place = FirstCharacterPlace; place < TableBytes; ++place) {
    const int64_t offset = offsetOf[static_cast<size_t>(place)];
    if (offset < 0) continue;
    const auto byte = static_cast<unsigned char>(head[static_cast<size_t>(offset)]);
    if (named[byte]) {
      repeats.push_back(place);
    } else {
      named[byte] = true;
    }
  }
  // A repeat takes a byte no place names; never a line end, which would break the lines.
  std::vector<ByteChange> changes;
  int spare = 255;
  for (const int place : repeats) {
    while (spare >= 0 && (named[static_cast<size_t>(spare)] || spare == '\r' || spare == '\n')) --spare;
    if (spare < 0) break;
    named[static_cast<size_t>(spare)] = true;
    changes.push_back({offsetOf[static_cast<size_t>(place)], static_cast<char>(spare)});
  }
  return changes;
}

}  // namespace qora
