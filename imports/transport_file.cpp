#include "imports/transport_file.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string_view>

namespace qora {

namespace {

constexpr int64_t RecordBytes = 80;
// Records read at once while looking for the next member among the cases.
constexpr int64_t ScanRecords = 8192;
constexpr std::string_view HeaderStart = "HEADER RECORD*******";
constexpr std::string_view HeaderMiddle = "HEADER RECORD!!!!!!!";
constexpr std::string_view ObsHeaderStart = "HEADER RECORD*******OBS";

const std::string CutInRecord = "the file is cut short: it ends inside one of its 80-byte records.";
const std::string CutInDescription = "the file is cut short: it ends in the description of its variables.";
const std::string CutInCase = "the file is cut short: it ends in the middle of a case.";

// The name a header record carries ("MEMBER", "OBSV8"), or nothing when the record is none.
std::string_view HeaderName(std::string_view record) {
  if (record.size() < 48 || record.substr(0, HeaderStart.size()) != HeaderStart ||
      record.substr(28, HeaderMiddle.size()) != HeaderMiddle) {
    return {};
  }
  std::string_view name = record.substr(20, 8);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

bool IsMemberHeader(std::string_view record) {
  const std::string_view name = HeaderName(record);
  return name == "MEMBER" || name == "MEMBV8";
}

// The number written in a header record's digits at [from, from + length), or `fallback`.
int NumberAt(std::string_view record, size_t from, size_t length, int fallback) {
  if (record.size() < from + length) return fallback;
  int value = 0;
  const char* first = record.data() + from;
  const auto [end, error] = std::from_chars(first, first + length, value);
  return error == std::errc() && end == first + length ? value : fallback;
}

class RecordFile {
 public:
  explicit RecordFile(const std::string& fileName) : in_(fileName, std::ios::binary) {
    if (!in_) return;
    in_.seekg(0, std::ios::end);
    size_ = static_cast<int64_t>(in_.tellg());
  }

  bool Opened() const { return size_ >= 0; }
  int64_t Size() const { return size_; }

  // Up to `bytes` bytes from `offset`: fewer at the end of the file.
  std::string Read(int64_t offset, int64_t bytes) {
    std::string text(static_cast<size_t>(std::clamp<int64_t>(std::min(bytes, size_ - offset), 0, bytes)), '\0');
    in_.clear();
    in_.seekg(offset);
    in_.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(std::max<std::streamsize>(in_.gcount(), 0)));
    return text;
  }

 private:
  std::ifstream in_;
  int64_t size_ = -1;
};

// The first place at or after `from` where an OBS header starts, or -1. Version 8 files may
// put the variables' long names and labels between their descriptions and this header.
int64_t FindObsHeader(RecordFile& file, int64_t from) {
  const auto overlap = static_cast<int64_t>(ObsHeaderStart.size()) - 1;
  for (int64_t at = from; at < file.Size(); at += ScanRecords * RecordBytes - overlap) {
    const std::string block = file.Read(at, ScanRecords * RecordBytes);
    const size_t found = block.find(ObsHeaderStart);
    if (found != std::string::npos) return at + static_cast<int64_t>(found);
    if (static_cast<int64_t>(block.size()) < ScanRecords * RecordBytes) break;
  }
  return -1;
}

// Where the cases that start at `from` end: at the next member's header, or the file's end.
int64_t CasesEnd(RecordFile& file, int64_t from) {
  for (int64_t at = from; at < file.Size(); at += ScanRecords * RecordBytes) {
    const std::string block = file.Read(at, ScanRecords * RecordBytes);
    const std::string_view view(block);
    for (size_t record = 0; record + RecordBytes <= view.size(); record += RecordBytes) {
      if (view[record] == 'H' && IsMemberHeader(view.substr(record, RecordBytes))) return at + static_cast<int64_t>(record);
    }
  }
  return file.Size();
}

// Walks one member from its header at `at`. Returns where its cases end, or -1 with `problem`
// set, or -1 without one when the records are not a member's.
int64_t WalkMember(RecordFile& file, int64_t at, std::string& problem) {
  const std::string header = file.Read(at, RecordBytes);
  if (!IsMemberHeader(header)) return -1;
  // The member header says how long a variable's description is: 140 bytes, 136 on VAX/VMS.
  const int descriptionBytes = NumberAt(header, 74, 4, 140) == 136 ? 136 : 140;
  // The member's header, its descriptor header and two descriptor records.
  at += 4 * RecordBytes;
  const std::string namesHeader = file.Read(at, RecordBytes);
  if (static_cast<int64_t>(namesHeader.size()) < RecordBytes) {
    problem = CutInDescription;
    return -1;
  }
  const std::string_view namesName = HeaderName(namesHeader);
  if (namesName != "NAMESTR" && namesName != "NAMSTV8") return -1;
  const int variables = NumberAt(namesHeader, 53, 5, -1);
  if (variables < 0) return -1;
  at += RecordBytes;

  const int64_t descriptionsBytes = int64_t{variables} * descriptionBytes;
  const std::string descriptions = file.Read(at, descriptionsBytes);
  if (static_cast<int64_t>(descriptions.size()) < descriptionsBytes) {
    problem = CutInDescription;
    return -1;
  }
  int64_t caseBytes = 0;
  for (int v = 0; v < variables; ++v) {
    // Bytes 4 and 5 of a description: the variable's length in a case, big-endian.
    const size_t offset = static_cast<size_t>(v) * static_cast<size_t>(descriptionBytes) + 4;
    caseBytes += (static_cast<unsigned char>(descriptions[offset]) << 8) | static_cast<unsigned char>(descriptions[offset + 1]);
  }
  at += (descriptionsBytes + RecordBytes - 1) / RecordBytes * RecordBytes;

  const int64_t obsHeader = FindObsHeader(file, at);
  if (obsHeader < 0 || obsHeader + RecordBytes > file.Size()) {
    problem = CutInDescription;
    return -1;
  }
  const int64_t casesStart = obsHeader + RecordBytes;
  const int64_t casesEnd = CasesEnd(file, casesStart);
  if (caseBytes > 0) {
    // What is left after the last whole case is the blanks that fill its last record, fewer
    // than a record; anything else is part of a case the file lost.
    const int64_t rest = (casesEnd - casesStart) % caseBytes;
    const std::string tail = file.Read(casesEnd - rest, rest);
    if (rest >= RecordBytes || tail.find_first_not_of(' ') != std::string::npos) {
      problem = CutInCase;
      return -1;
    }
  }
  return casesEnd;
}

}  // namespace

TransportLayout ReadTransportLayout(const std::string& fileName) {
  TransportLayout layout;
  RecordFile file(fileName);
  if (!file.Opened()) return layout;
  const std::string first = file.Read(0, RecordBytes);
  const std::string_view library = HeaderName(first);
  if (library != "LIBRARY" && library != "LIBV8") return layout;
  if (file.Size() % RecordBytes != 0) {
    layout.problem = CutInRecord;
    return layout;
  }
  // The library's header and its two records of dates.
  int64_t at = 3 * RecordBytes;
  if (at >= file.Size()) layout.problem = CutInDescription;
  while (at < file.Size()) {
    const int64_t end = WalkMember(file, at, layout.problem);
    if (end < 0) return layout;
    if (layout.firstMemberEnd < 0) layout.firstMemberEnd = end;
    at = end;
  }
  return layout;
}

}  // namespace qora
