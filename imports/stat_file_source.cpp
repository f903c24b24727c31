#include "imports/stat_file_source.h"

#include "core/file_text.h"
#include "imports/distinct_counter.h"
#include "imports/portable_file.h"
#include "imports/transport_file.h"

#include <readstat.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>

namespace qora {

std::optional<StatFileFormat> StatFileFormatOf(const std::string& fileName) {
  const std::string base = BaseName(fileName);
  const size_t dot = base.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string extension = base.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "sav" || extension == "zsav") return StatFileFormat::Spss;
  if (extension == "por") return StatFileFormat::SpssPortable;
  if (extension == "dta") return StatFileFormat::Stata;
  if (extension == "sas7bdat") return StatFileFormat::Sas;
  if (extension == "xpt") return StatFileFormat::SasTransport;
  return std::nullopt;
}

std::string StatFileFormatName(StatFileFormat format) {
  switch (format) {
    case StatFileFormat::Spss: return "an SPSS data file";
    case StatFileFormat::SpssPortable: return "an SPSS portable file";
    case StatFileFormat::Stata: return "a Stata data file";
    case StatFileFormat::Sas: return "a SAS data file";
    case StatFileFormat::SasTransport: return "a SAS transport file";
  }
  return "a data file";
}

namespace {

using Parser = std::unique_ptr<readstat_parser_t, decltype(&readstat_parser_free)>;

// What every pass over a file keeps: the first error the library reported, and the labels.
struct PassState {
  std::string libraryMessage;
  std::map<std::string, ValueLabels, std::less<>> labelSets;
  std::string stopProblem;  // set by our own handlers when they stop the parse
  const ImportProgress* progress = nullptr;
};

int OnProgress(double fraction, void* context) {
  auto& state = *static_cast<PassState*>(context);
  if (state.progress == nullptr || !*state.progress || (*state.progress)(fraction)) return READSTAT_HANDLER_OK;
  state.stopProblem = ImportCancelled;
  return READSTAT_HANDLER_ABORT;
}

int OnValueLabel(const char* setName, readstat_value_t value, const char* label, void* context) {
  auto& state = *static_cast<PassState*>(context);
  if (setName == nullptr || label == nullptr) return READSTAT_HANDLER_OK;
  ValueLabels& set = state.labelSets[setName];
  if (readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING) {
    const char* key = readstat_string_value(value);
    if (key != nullptr) set.text.emplace(key, label);
  } else if (!readstat_value_is_system_missing(value) && !readstat_value_is_tagged_missing(value)) {
    set.numeric.emplace(readstat_double_value(value), label);
  }
  return READSTAT_HANDLER_OK;
}

void OnError(const char* message, void* context) {
  auto& state = *static_cast<PassState*>(context);
  if (state.libraryMessage.empty() && message != nullptr) {
    std::string text = message;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    state.libraryMessage = Excerpt(IsValidUtf8(text) ? text : Cp1252ToUtf8(text), 200);
  }
}

// The library's own file access makes two system calls per case, a read of a few bytes and a
// seek that only asks where it is for the progress: most of the time of a large import. This
// one reads ahead in large blocks and keeps the position itself, and tells the progress only
// when it has moved on by a thousandth of the file. It can also end the file early for the
// library and change a few of its bytes on the way, where the library misreads a file.
class BufferedFile {
 public:
  BufferedFile() = default;
  ~BufferedFile() { Close(); }
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  void Attach(readstat_parser_t* parser) {
    readstat_set_open_handler(parser, &OnOpen);
    readstat_set_close_handler(parser, &OnClose);
    readstat_set_seek_handler(parser, &OnSeek);
    readstat_set_read_handler(parser, &OnRead);
    readstat_set_update_handler(parser, &OnUpdate);
    readstat_set_io_ctx(parser, this);
  }

  // The library sees the file end at `end`.
  void EndAt(int64_t end) { end_ = end; }
  // The library sees these bytes in place of the file's.
  void Change(std::vector<ByteChange> changes) {
    changes_ = std::move(changes);
    changesEnd_ = changes_.empty() ? 0 : changes_.back().offset + 1;
  }

 private:
  static constexpr size_t BlockBytes = size_t{1} << 18;
  static constexpr int ProgressSteps = 1000;

  static BufferedFile& Of(void* context) { return *static_cast<BufferedFile*>(context); }

  static int OnOpen(const char* path, void* context) {
    BufferedFile& file = Of(context);
    file.Close();
    file.fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file.fd_ < 0) return -1;
    struct stat status {};
    if (::fstat(file.fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
      file.Close();
      return -1;
    }
    file.size_ = file.end_ >= 0 ? std::min<readstat_off_t>(status.st_size, file.end_) : status.st_size;
    file.position_ = 0;
    file.blockStart_ = 0;
    file.blockBytes_ = 0;
    file.shownStep_ = -1;
    return file.fd_;
  }

  static int OnClose(void* context) {
    Of(context).Close();
    return 0;
  }

  static readstat_off_t OnSeek(readstat_off_t offset, readstat_io_flags_t whence, void* context) {
    BufferedFile& file = Of(context);
    readstat_off_t base = 0;
    if (whence == READSTAT_SEEK_CUR) base = file.position_;
    if (whence == READSTAT_SEEK_END) base = file.size_;
    if ((offset > 0 && base > std::numeric_limits<readstat_off_t>::max() - offset) || base + offset < 0) {
      errno = EINVAL;
      return -1;
    }
    file.position_ = base + offset;
    return file.position_;
  }

  static ssize_t OnRead(void* buffer, size_t bytes, void* context) { return Of(context).Read(static_cast<char*>(buffer), bytes); }

  static readstat_error_t OnUpdate(long fileSize, readstat_progress_handler progress, void* user, void* context) {
    if (progress == nullptr || fileSize <= 0) return READSTAT_OK;
    BufferedFile& file = Of(context);
    const double fraction = std::clamp(static_cast<double>(file.position_) / static_cast<double>(fileSize), 0.0, 1.0);
    const int step = static_cast<int>(fraction * ProgressSteps);
    if (step == file.shownStep_) return READSTAT_OK;
    file.shownStep_ = step;
    return progress(fraction, user) == READSTAT_HANDLER_OK ? READSTAT_OK : READSTAT_ERROR_USER_ABORT;
  }

  ssize_t Read(char* into, size_t bytes) {
    if (fd_ < 0) {
      errno = EBADF;
      return -1;
    }
    const readstat_off_t start = position_;
    bytes = static_cast<size_t>(std::clamp<readstat_off_t>(size_ - position_, 0, static_cast<readstat_off_t>(bytes)));
    const ssize_t got = ReadBlocks(into, bytes);
    if (got > 0 && start < changesEnd_) {
      for (const ByteChange& change : changes_) {
        if (change.offset >= start && change.offset < start + got) into[change.offset - start] = change.byte;
      }
    }
    return got;
  }

  ssize_t ReadBlocks(char* into, size_t bytes) {
    size_t copied = 0;
    while (copied < bytes) {
      if (position_ < blockStart_ || position_ >= blockStart_ + static_cast<readstat_off_t>(blockBytes_)) {
        // A read larger than a block goes straight into the caller's memory.
        if (bytes - copied >= BlockBytes) {
          const ssize_t got = ::pread(fd_, into + copied, bytes - copied, position_);
          if (got < 0 && errno == EINTR) continue;
          if (got < 0) return copied > 0 ? static_cast<ssize_t>(copied) : -1;
          if (got == 0) break;
          position_ += got;
          copied += static_cast<size_t>(got);
          continue;
        }
        if (!block_) block_ = std::make_unique_for_overwrite<char[]>(BlockBytes);
        const ssize_t got = ::pread(fd_, block_.get(), BlockBytes, position_);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return copied > 0 ? static_cast<ssize_t>(copied) : -1;
        blockStart_ = position_;
        blockBytes_ = static_cast<size_t>(got);
        if (got == 0) break;
      }
      const auto offset = static_cast<size_t>(position_ - blockStart_);
      const size_t take = std::min(bytes - copied, blockBytes_ - offset);
      std::memcpy(into + copied, block_.get() + offset, take);
      position_ += static_cast<readstat_off_t>(take);
      copied += take;
    }
    return static_cast<ssize_t>(copied);
  }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  int64_t end_ = -1;
  std::vector<ByteChange> changes_;
  int64_t changesEnd_ = 0;
  readstat_off_t size_ = 0;
  readstat_off_t position_ = 0;
  std::unique_ptr<char[]> block_;
  readstat_off_t blockStart_ = 0;
  size_t blockBytes_ = 0;
  int shownStep_ = -1;
};

// `state` is the pass's own, which `context` points to as the handlers take it. A problem the
// library would not see refuses the file before it reads it.
readstat_error_t Parse(readstat_parser_t* parser, StatFileFormat format, const std::string& fileName, void* context,
                       PassState& state) {
  BufferedFile file;
  file.Attach(parser);
  if (format == StatFileFormat::SasTransport) {
    const TransportLayout layout = ReadTransportLayout(fileName);
    if (!layout.problem.empty()) {
      state.stopProblem = layout.problem;
      return READSTAT_ERROR_USER_ABORT;
    }
    if (layout.firstMemberEnd >= 0) file.EndAt(layout.firstMemberEnd);
  }
  if (format == StatFileFormat::SpssPortable) file.Change(PortableTableRepairs(fileName));
  switch (format) {
    case StatFileFormat::Spss: return readstat_parse_sav(parser, fileName.c_str(), context);
    case StatFileFormat::SpssPortable: return readstat_parse_por(parser, fileName.c_str(), context);
    case StatFileFormat::Stata: return readstat_parse_dta(parser, fileName.c_str(), context);
    case StatFileFormat::Sas: return readstat_parse_sas7bdat(parser, fileName.c_str(), context);
    case StatFileFormat::SasTransport: return readstat_parse_xport(parser, fileName.c_str(), context);
  }
  return READSTAT_ERROR_PARSE;
}

// An encrypted SPSS file says so in its first bytes; the library would only call it damaged.
bool LooksEncrypted(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  char head[64] = {};
  in.read(head, sizeof head);
  return std::string_view(head, static_cast<size_t>(in.gcount())).find("ENCRYPTED") != std::string_view::npos;
}

// Why the library stopped, in the user's words.
std::string UserReason(readstat_error_t error, StatFileFormat format) {
  switch (error) {
    case READSTAT_ERROR_READ:
    case READSTAT_ERROR_SEEK: return "the file is cut short, or could not be read to its end";
    case READSTAT_ERROR_MALLOC: return "there is not enough memory to read it";
    case READSTAT_ERROR_UNSUPPORTED_COMPRESSION: return "the file is compressed in a way that can't be read here";
    case READSTAT_ERROR_UNSUPPORTED_CHARSET: return "its texts are in a character set that can't be read here";
    case READSTAT_ERROR_UNSUPPORTED_FILE_FORMAT_VERSION:
      return "the file is damaged, or is not " + StatFileFormatName(format) + " of a version that can be read here";
    default: return "the file is damaged, or is not " + StatFileFormatName(format);
  }
}

// The user's words first; what the library said follows for whoever looks into the file.
std::string ParseProblem(readstat_error_t error, const PassState& state, StatFileFormat format,
                         const std::string& fileName) {
  if (!state.stopProblem.empty()) return state.stopProblem;
  if (error == READSTAT_ERROR_OPEN) return "the file could not be opened.";
  if (format == StatFileFormat::Spss && LooksEncrypted(fileName)) {
    return "the file is encrypted; save it without a password first.";
  }
  std::string detail = readstat_error_message(error);
  // A failed read is all the library's own note would say again, in its words.
  if (!state.libraryMessage.empty() && error != READSTAT_ERROR_READ) detail += "; " + state.libraryMessage;
  while (!detail.empty() && detail.back() == '.') detail.pop_back();
  return UserReason(error, format) + ". (The reader reports: " + detail + ".)";
}

Parser NewParser() {
  Parser parser(readstat_parser_init(), &readstat_parser_free);
  readstat_set_value_label_handler(parser.get(), &OnValueLabel);
  readstat_set_error_handler(parser.get(), &OnError);
  readstat_set_progress_handler(parser.get(), &OnProgress);
  return parser;
}

// ---- listing ----

struct ListState : PassState {
  ImportListing* listing = nullptr;
  std::vector<std::string> labelSetOf;
  std::vector<DistinctCounter> counters;
  int64_t rowCount = -1;
  int64_t lastRow = -1;
  int fileWeight = -1;
};

int ListWeight(readstat_variable_t* variable, void* context) {
  static_cast<ListState*>(context)->fileWeight = readstat_variable_get_index(variable);
  return READSTAT_HANDLER_OK;
}

int ListMetadata(readstat_metadata_t* metadata, void* context) {
  static_cast<ListState*>(context)->rowCount = readstat_get_row_count(metadata);
  return READSTAT_HANDLER_OK;
}

int ListVariable(int index, readstat_variable_t* variable, const char* labelSet, void* context) {
  auto& state = *static_cast<ListState*>(context);
  if (index != static_cast<int>(state.listing->variables.size())) return READSTAT_HANDLER_ABORT;
  ImportVariable record;
  const char* name = readstat_variable_get_name(variable);
  const char* label = readstat_variable_get_label(variable);
  record.name = name != nullptr ? name : "";
  record.label = label != nullptr ? label : "";
  record.type = readstat_variable_get_type_class(variable) == READSTAT_TYPE_CLASS_STRING ? ImportValueType::String
                                                                                          : ImportValueType::Numeric;
  state.listing->variables.push_back(std::move(record));
  state.labelSetOf.emplace_back(labelSet != nullptr ? labelSet : "");
  state.counters.emplace_back(state.listing->distinctLimit);
  return READSTAT_HANDLER_OK;
}

int ListValue(int row, readstat_variable_t* variable, readstat_value_t value, void* context) {
  auto& state = *static_cast<ListState*>(context);
  state.lastRow = std::max<int64_t>(state.lastRow, row);
  const int index = readstat_variable_get_index(variable);
  if (index < 0 || index >= static_cast<int>(state.counters.size())) return READSTAT_HANDLER_ABORT;
  if (readstat_value_is_missing(value, variable)) return READSTAT_HANDLER_OK;
  DistinctCounter& counter = state.counters[static_cast<size_t>(index)];
  if (readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING) {
    const char* text = readstat_string_value(value);
    if (text != nullptr && *text != '\0') counter.AddText(text);
  } else {
    counter.AddNumber(readstat_double_value(value));
  }
  return READSTAT_HANDLER_OK;
}

std::string ShortCount(int64_t found, int64_t expected) {
  return "the file ends after " + std::to_string(found) + " of its " + std::to_string(expected) + " cases.";
}

}  // namespace

std::string ListStatFile(const std::string& fileName, StatFileFormat format, ImportListing& listing,
                         const ImportProgress& progress) {
  listing.fileName = fileName;
  listing.variables.clear();
  listing.distinctLimit = std::clamp(listing.distinctLimit, 1, MaxDistinctLimit);
  ListState state;
  state.listing = &listing;
  state.progress = &progress;
  Parser parser = NewParser();
  readstat_set_metadata_handler(parser.get(), &ListMetadata);
  readstat_set_variable_handler(parser.get(), &ListVariable);
  readstat_set_value_handler(parser.get(), &ListValue);
  readstat_set_fweight_handler(parser.get(), &ListWeight);
  const readstat_error_t error = Parse(parser.get(), format, fileName, &state, state);
  if (error != READSTAT_OK) return ParseProblem(error, state, format, fileName);
  listing.cases = state.lastRow + 1;
  if (state.rowCount >= 0 && listing.cases < state.rowCount && !listing.variables.empty()) {
    return ShortCount(listing.cases, state.rowCount);
  }
  if (listing.variables.empty()) return "the file holds no variables.";
  for (size_t v = 0; v < listing.variables.size(); ++v) {
    ImportVariable& variable = listing.variables[v];
    const DistinctCounter& counter = state.counters[v];
    variable.overLimit = counter.OverLimit();
    variable.distinctValues = std::min(counter.Count(), listing.distinctLimit);
    const auto set = state.labelSets.find(state.labelSetOf[v]);
    variable.hasValueLabels = !state.labelSetOf[v].empty() && set != state.labelSets.end() && !set->second.Empty();
  }
  if (state.fileWeight >= 0 && state.fileWeight < static_cast<int>(listing.variables.size()) &&
      WhyNotWeight(listing.variables[static_cast<size_t>(state.fileWeight)]).empty()) {
    listing.fileWeight = state.fileWeight;
  }
  return {};
}

namespace {

// ---- reading the cases ----

struct ReadState : PassState {
  const ImportListing* listing = nullptr;
  CaseTabulator* tabulator = nullptr;
  std::vector<int> slotOf;             // by variable index: its place in a case, or -1
  std::vector<std::string> labelSetOfSlot;
  std::vector<CaseValue> values;       // the case being gathered
  std::vector<std::string> texts;      // string values of that case, owned
  int64_t row = -1;
  int64_t rowCount = -1;
  int64_t casesSent = 0;
  size_t variablesSeen = 0;

  bool Flush() {
    if (row < 0) return true;
    for (size_t s = 0; s < values.size(); ++s) {
      if (!values[s].missing && !texts[s].empty()) values[s].text = texts[s];
    }
    ++casesSent;
    const bool going = tabulator->AddCase(values);
    for (CaseValue& value : values) value = CaseValue{};
    for (std::string& text : texts) text.clear();
    if (!going) stopProblem = tabulator->Problem();
    return going;
  }
};

int ReadMetadata(readstat_metadata_t* metadata, void* context) {
  static_cast<ReadState*>(context)->rowCount = readstat_get_row_count(metadata);
  return READSTAT_HANDLER_OK;
}

int ReadVariable(int index, readstat_variable_t* variable, const char* labelSet, void* context) {
  auto& state = *static_cast<ReadState*>(context);
  const auto& listed = state.listing->variables;
  ++state.variablesSeen;
  if (index < 0 || index >= static_cast<int>(listed.size()) || index >= static_cast<int>(state.slotOf.size())) {
    state.stopProblem = "the file has changed since its variables were listed.";
    return READSTAT_HANDLER_ABORT;
  }
  const int slot = state.slotOf[static_cast<size_t>(index)];
  if (slot < 0) return READSTAT_HANDLER_SKIP_VARIABLE;
  const char* name = readstat_variable_get_name(variable);
  const bool isString = readstat_variable_get_type_class(variable) == READSTAT_TYPE_CLASS_STRING;
  const ImportVariable& known = listed[static_cast<size_t>(index)];
  if (name == nullptr || known.name != name || (known.type == ImportValueType::String) != isString) {
    state.stopProblem = "the file has changed since its variables were listed.";
    return READSTAT_HANDLER_ABORT;
  }
  state.labelSetOfSlot[static_cast<size_t>(slot)] = labelSet != nullptr ? labelSet : "";
  return READSTAT_HANDLER_OK;
}

int ReadValue(int row, readstat_variable_t* variable, readstat_value_t value, void* context) {
  auto& state = *static_cast<ReadState*>(context);
  if (row != state.row) {
    if (!state.Flush()) return READSTAT_HANDLER_ABORT;
    state.row = row;
  }
  const int index = readstat_variable_get_index(variable);
  if (index < 0 || index >= static_cast<int>(state.slotOf.size())) return READSTAT_HANDLER_ABORT;
  const int slot = state.slotOf[static_cast<size_t>(index)];
  if (slot < 0) return READSTAT_HANDLER_OK;
  CaseValue& into = state.values[static_cast<size_t>(slot)];
  if (readstat_value_is_missing(value, variable)) return READSTAT_HANDLER_OK;
  if (readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING) {
    const char* text = readstat_string_value(value);
    state.texts[static_cast<size_t>(slot)] = text != nullptr ? text : "";
    into.missing = state.texts[static_cast<size_t>(slot)].empty();
  } else {
    into.number = readstat_double_value(value);
    into.missing = false;
  }
  return READSTAT_HANDLER_OK;
}

}  // namespace

std::string ReadStatFileCases(const std::string& fileName, StatFileFormat format, const ImportListing& listing,
                              const ImportChoice& choice, CaseTabulator& tabulator, std::vector<ValueLabels>& labels,
                              const ImportProgress& progress) {
  ReadState state;
  state.listing = &listing;
  state.tabulator = &tabulator;
  state.progress = &progress;
  state.slotOf.assign(listing.variables.size(), -1);
  std::vector<int> chosen = choice.factors;
  if (choice.weight) chosen.push_back(*choice.weight);
  for (size_t slot = 0; slot < chosen.size(); ++slot) state.slotOf[static_cast<size_t>(chosen[slot])] = static_cast<int>(slot);
  state.labelSetOfSlot.assign(chosen.size(), "");
  state.values.assign(chosen.size(), CaseValue{});
  state.texts.assign(chosen.size(), "");

  Parser parser = NewParser();
  readstat_set_metadata_handler(parser.get(), &ReadMetadata);
  readstat_set_variable_handler(parser.get(), &ReadVariable);
  readstat_set_value_handler(parser.get(), &ReadValue);
  const readstat_error_t error = Parse(parser.get(), format, fileName, &state, state);
  if (error != READSTAT_OK) return ParseProblem(error, state, format, fileName);
  if (state.variablesSeen != listing.variables.size()) return "the file has changed since its variables were listed.";
  if (!state.Flush()) return state.stopProblem;
  if (state.rowCount >= 0 && state.casesSent < state.rowCount) return ShortCount(state.casesSent, state.rowCount);

  labels.assign(choice.factors.size(), ValueLabels{});
  for (size_t slot = 0; slot < choice.factors.size(); ++slot) {
    const auto set = state.labelSets.find(state.labelSetOfSlot[slot]);
    if (!state.labelSetOfSlot[slot].empty() && set != state.labelSets.end()) labels[slot] = set->second;
  }
  return {};
}

}  // namespace qora
