#include "core/file_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#if __has_include(<unistd.h>)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#define QORA_HAVE_FSYNC 1
#endif

namespace qora {

namespace fs = std::filesystem;

std::string BaseName(const std::string& fileName) {
  const size_t slash = fileName.find_last_of("/\\");
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

FileOutcome FileProblem(const std::string& fileName, int64_t line, const std::string& problem) {
  FileOutcome outcome;
  outcome.fileName = BaseName(fileName);
  outcome.line = line;
  outcome.message = line > 0 ? outcome.fileName + ", line " + std::to_string(line) + ": " + problem
                             : outcome.fileName + ": " + problem;
  return outcome;
}

namespace {

std::string ErrorText(int error) { return std::generic_category().message(error); }

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The UTF-8 bytes of `c` at `out`; returns how many (at most 4).
size_t EncodeUtf8(char* out, char32_t c) {
  std::string bytes;
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  AppendUtf8(bytes, c);
  std::memcpy(out, bytes.data(), bytes.size());
  return bytes.size();
}

}  // namespace

LineBlocks::LineBlocks(const std::string& fileName, size_t blockBytes)
    : fileName_(fileName), blockBytes_(std::max<size_t>(blockBytes, 1)) {
  std::error_code error;
  const fs::file_status status = fs::status(fileName, error);
  if (error) {
    status_ = FileProblem(fileName, 0, "cannot be read: " + error.message() + ".");
  } else if (fs::is_directory(status)) {
    status_ = FileProblem(fileName, 0, "cannot be read: it is a folder.");
  } else if (!fs::is_regular_file(status)) {
    status_ = FileProblem(fileName, 0, "cannot be read: it is not a regular file.");
  } else if (fileBytes_ = fs::file_size(fileName, error); error) {
    status_ = FileProblem(fileName, 0, "cannot be read: " + error.message() + ".");
  } else if (file_ = std::fopen(fileName.c_str(), "rb"); file_ == nullptr) {
    status_ = FileProblem(fileName, 0, "cannot be read: " + ErrorText(errno) + ".");
  } else {
    // Blocks are read straight into the buffer; stdio's own would only copy them once more.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    status_.ok = true;
    status_.fileName = BaseName(fileName);
  }
}

LineBlocks::~LineBlocks() {
  if (file_ != nullptr) std::fclose(file_);
}

void LineBlocks::Reserve(size_t bytes) {
  if (filled_ + bytes + TextPadding <= capacity_) return;
  const size_t capacity = std::max(capacity_ * 2, filled_ + bytes + TextPadding);
  auto grown = std::make_unique_for_overwrite<char[]>(capacity);
  if (filled_ > 0) std::memcpy(grown.get(), buffer_.get(), filled_);
  buffer_ = std::move(grown);
  capacity_ = capacity;
}

size_t LineBlocks::ReadRaw(char* to, size_t bytes) {
  const size_t got = std::fread(to, 1, bytes, file_);
  if (got < bytes) {
    if (std::ferror(file_) != 0) {
      status_ = FileProblem(fileName_, 0, "cannot be read: " + ErrorText(errno) + ".");
    }
    atEnd_ = true;
  }
  return got;
}

void LineBlocks::DecodeUtf16(const unsigned char* bytes, size_t size) {
  const bool bigEndian = form_ == Form::Utf16Be;
  Reserve(size / 2 * 3 + 8);
  char* out = buffer_.get() + filled_;
  auto unit = [&](unsigned char first, unsigned char second) -> char32_t {
    return bigEndian ? static_cast<char32_t>((first << 8) | second) : static_cast<char32_t>((second << 8) | first);
  };
  auto put = [&](char32_t c) {
    if (highSurrogate_ != 0) {
      const bool low = c >= 0xDC00 && c <= 0xDFFF;
      out += EncodeUtf8(out, low ? 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (c - 0xDC00) : 0xFFFD);
      highSurrogate_ = 0;
      if (low) return;
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      highSurrogate_ = c;
    } else {
      out += EncodeUtf8(out, c >= 0xDC00 && c <= 0xDFFF ? 0xFFFD : c);
    }
  };
  size_t i = 0;
  if (oddByte_ >= 0 && size > 0) {
    put(unit(static_cast<unsigned char>(oddByte_), bytes[0]));
    oddByte_ = -1;
    i = 1;
  }
  for (; i + 1 < size; i += 2) put(unit(bytes[i], bytes[i + 1]));
  if (i < size) oddByte_ = bytes[i];
  if (atEnd_ && highSurrogate_ != 0) {
    out += EncodeUtf8(out, 0xFFFD);
    highSurrogate_ = 0;
  }
  filled_ = static_cast<size_t>(out - buffer_.get());
}

// Reads one more block behind the text in the buffer.
bool LineBlocks::Fill() {
  if (atEnd_ || file_ == nullptr) return false;
  if (form_ == Form::Unknown) {
    // The byte-order mark decides how the rest is read.
    Reserve(std::max<size_t>(blockBytes_, 3));
    char* to = buffer_.get();
    size_t got = 0;
    while (got < 3 && !atEnd_) got += ReadRaw(to + got, std::max<size_t>(blockBytes_, 3) - got);
    const auto* bytes = reinterpret_cast<const unsigned char*>(to);
    if (got >= 2 && (bytes[0] == 0xFF && bytes[1] == 0xFE)) {
      form_ = Form::Utf16Le;
    } else if (got >= 2 && (bytes[0] == 0xFE && bytes[1] == 0xFF)) {
      form_ = Form::Utf16Be;
    } else {
      form_ = Form::Utf8;
      const size_t mark = got >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
      std::memmove(to, to + mark, got - mark);
      filled_ = got - mark;
      return true;
    }
    raw_ = std::make_unique_for_overwrite<char[]>(std::max<size_t>(blockBytes_, 3));
    std::memcpy(raw_.get(), to + 2, got - 2);
    DecodeUtf16(reinterpret_cast<const unsigned char*>(raw_.get()), got - 2);
    return true;
  }
  if (form_ == Form::Utf8) {
    Reserve(blockBytes_);
    filled_ += ReadRaw(buffer_.get() + filled_, blockBytes_);
  } else {
    const size_t got = ReadRaw(raw_.get(), blockBytes_);
    DecodeUtf16(reinterpret_cast<const unsigned char*>(raw_.get()), got);
  }
  return true;
}

bool LineBlocks::Next(std::string_view& lines) {
  if (!status_.ok) return false;
  // What follows the last run (the start of a line not yet whole) moves to the front.
  if (handed_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + handed_, filled_ - handed_);
    filled_ -= handed_;
    handed_ = 0;
  }
  size_t searched = 0;  // no line end before this
  for (;;) {
    const char* text = buffer_ ? buffer_.get() : nullptr;
    // The last line end, but a CR at the very end of the buffer may be the first half of a
    // CR LF pair that the next block completes.
    size_t end = filled_;
    if (!atEnd_ && end > 0 && text[end - 1] == '\r') --end;
    size_t cut = 0;
    for (size_t at = end; at > searched; --at) {
      if (text[at - 1] == '\n' || text[at - 1] == '\r') {
        cut = at;
        break;
      }
    }
    if (cut == 0 && atEnd_) cut = filled_;
    if (cut > 0) {
      std::memset(buffer_.get() + filled_, 0, std::min(TextPadding, capacity_ - filled_));
      lines = std::string_view(text, cut);
      handed_ = cut;
      return true;
    }
    if (atEnd_) return false;
    searched = end;
    if (!Fill()) return false;
    if (!status_.ok) return false;
  }
}

NumberText ParseInt32(std::string_view text, int32_t& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const size_t firstDigit = !text.empty() && text.front() == '-' ? 1 : 0;
  if (text.size() <= firstDigit) return NumberText::NotInteger;
  for (size_t i = firstDigit; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return NumberText::NotInteger;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) return NumberText::OutOfRange;
  return error == std::errc() && end == text.data() + text.size() ? NumberText::Ok : NumberText::NotInteger;
}

size_t FirstInvalidUtf8(std::string_view text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* p = begin;
  const auto* end = p + text.size();
  while (p < end) {
    // Most files are ASCII throughout: 32 such bytes at a time.
    if (end - p >= 32) {
      std::array<uint64_t, 4> words{};
      std::memcpy(words.data(), p, 32);
      if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) == 0) {
        p += 32;
        continue;
      }
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    size_t length = 0;
    char32_t value = 0;
    if ((c & 0xE0) == 0xC0) {
      length = 2;
      value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      value = c & 0x07;
    } else {
      return static_cast<size_t>(p - begin);
    }
    if (static_cast<size_t>(end - p) < length) return static_cast<size_t>(p - begin);
    for (size_t i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return static_cast<size_t>(p - begin);
      value = (value << 6) | (p[i] & 0x3F);
    }
    static constexpr std::array<char32_t, 5> smallest{0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return static_cast<size_t>(p - begin);
    }
    p += length;
  }
  return std::string_view::npos;
}

bool IsAscii(std::string_view text) {
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    if ((word & 0x8080808080808080ULL) != 0) return false;
  }
  for (; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0x80) != 0) return false;
  }
  return true;
}

bool IsValidUtf8(std::string_view text) { return FirstInvalidUtf8(text) == std::string_view::npos; }

EncodingDecision DecideEncoding(std::string_view text) {
  const size_t invalid = FirstInvalidUtf8(text);
  if (invalid == std::string_view::npos) return {};
  return {TextEncoding::Windows1252, LineOfOffset(text, invalid)};
}

bool TextScan::Look(std::string_view run, int64_t linesBefore) {
  if (const size_t nul = run.find('\0'); nul != std::string_view::npos) {
    nulLine_ = linesBefore + LineOfOffset(run, nul);
    return false;
  }
  if (decided_) return true;
  const size_t invalid = FirstInvalidUtf8(run);
  if (invalid == std::string_view::npos) {
    nonAsciiRead_ = nonAsciiRead_ || !IsAscii(run);
    return true;
  }
  encoding_ = {TextEncoding::Windows1252, linesBefore + LineOfOffset(run, invalid)};
  decided_ = true;
  mustReread_ = nonAsciiRead_ || !IsAscii(run.substr(0, invalid));
  return !mustReread_;
}

bool BlockLineCursor::Next(std::string_view& line) {
  while (pos_ >= run_.size()) {
    if (ended_ || !blocks_.Next(run_) || !scan_.Look(run_, number_)) {
      ended_ = true;
      return false;
    }
    pos_ = 0;
  }
  size_t end = pos_;
  while (end < run_.size() && run_[end] != '\n' && run_[end] != '\r') ++end;
  line = run_.substr(pos_, end - pos_);
  pos_ = AfterLineEnd(run_, end);
  ++number_;
  return true;
}

void BlockLineCursor::Drain() {
  // Line by line: a NUL further down is named by its line number.
  for (std::string_view line; Next(line);) {
  }
}

std::string EncodingNote(const std::string& fileName, const EncodingDecision& decision) {
  return BaseName(fileName) + ": read as Windows-1252 text, since line " + std::to_string(decision.firstInvalidLine) +
         " is not valid UTF-8.";
}

std::string InEncoding(std::string_view text, TextEncoding encoding) {
  return encoding == TextEncoding::Windows1252 ? Cp1252ToUtf8(text) : std::string(text);
}

std::string Excerpt(std::string_view text, size_t maxChars) {
  size_t chars = 0;
  for (size_t b = 0; b < text.size(); ++b) {
    if ((static_cast<unsigned char>(text[b]) & 0xC0) == 0x80) continue;
    if (chars++ == maxChars) return std::string(text.substr(0, b)) + "...";
  }
  return std::string(text);
}

int64_t LineOfOffset(std::string_view text, size_t offset) {
  int64_t line = 1;
  for (size_t at = 0; at < offset && at < text.size(); ++at) {
    const char c = text[at];
    // A CR LF pair ends one line, at its LF.
    if (c == '\n' || (c == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n'))) ++line;
  }
  return line;
}

int64_t LineOfFirstNul(std::string_view text) {
  const size_t nul = text.find('\0');
  return nul == std::string_view::npos ? 0 : LineOfOffset(text, nul);
}

const std::string NulProblem = "holds a NUL character, so it is not a text file (UTF-16 text needs its byte-order mark).";

std::string Cp1252ToUtf8(std::string_view text) {
  // 0x80..0x9F of Windows-1252; the five unassigned places map to themselves.
  static constexpr std::array<char16_t, 32> high{
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(text.size() * 2);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 && c < 0xA0) {
      AppendUtf8(out, high[c - 0x80]);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

namespace {

std::string WhyNotSaved(const std::string& fileName, const std::string& reason) {
  const fs::path path(fileName);
  const std::string folder = path.parent_path().string();
  return "Cannot save " + BaseName(fileName) + (folder.empty() ? "" : " in " + folder) + ": " + reason + ".";
}

FileOutcome SaveFailure(const std::string& fileName, const std::string& reason) {
  FileOutcome outcome;
  outcome.fileName = BaseName(fileName);
  outcome.message = WhyNotSaved(fileName, reason);
  return outcome;
}

}  // namespace

namespace {

// Temporary files are named ".NAME.PID-NNNNNN.tmp" beside the file NAME. A save killed
// half-way leaves one behind; the next save of that file removes those whose process is
// gone, so that they never pile up. Names without a process number come from older versions,
// which never ran two saves at once either.
std::string TemporaryPrefix(const fs::path& target) { return std::string(".").append(target.filename().string()).append("."); }

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ProcessIsGone(long pid) {
#ifdef QORA_HAVE_FSYNC
  if (pid == static_cast<long>(::getpid())) return true;  // this process saves one file at a time
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#else
  return pid == 0;
#endif
}

bool IsStaleTemporary(const std::string& name, const std::string& prefix) {
  const std::string suffix = ".tmp";
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  const std::string_view middle = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const size_t dash = middle.find('-');
  if (dash == std::string_view::npos) return AllDigits(middle);
  const std::string_view pid = middle.substr(0, dash);
  if (!AllDigits(pid) || !AllDigits(middle.substr(dash + 1)) || pid.size() > 9) return false;
  return ProcessIsGone(std::stol(std::string(pid)));
}

void RemoveStaleTemporaries(const fs::path& target) {
  const std::string prefix = TemporaryPrefix(target);
  std::error_code error;
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code ignored;
    if (IsStaleTemporary(name, prefix) && it->is_regular_file(ignored)) fs::remove(it->path(), ignored);
  }
}

// A rename is only lasting once the folder that holds it is on the disk. Some file systems
// cannot sync a folder; the file itself was synced, so that costs no more than the rename.
void SyncFolder([[maybe_unused]] const fs::path& folder) {
#ifdef QORA_HAVE_FSYNC
  const std::string name = folder.empty() ? "." : folder.string();
  const int descriptor = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
#endif
}

}  // namespace

FileOutcome WriteFileAtomically(const std::string& fileName, std::string_view contents) {
  std::error_code error;
  fs::path target(fileName);
  // Through a link the file it points to is replaced, and the link stays.
  if (fs::is_symlink(fs::symlink_status(target, error))) {
    fs::path resolved = fs::canonical(target, error);
    if (!error) target = std::move(resolved);
  }
  const fs::file_status status = fs::status(target, error);
  const bool exists = fs::exists(status);
  if (fs::is_directory(status)) return SaveFailure(fileName, "a folder of that name is in the way");
  if (exists && !fs::is_regular_file(status)) return SaveFailure(fileName, "it is not a regular file");
#ifdef QORA_HAVE_FSYNC
  // Renaming would replace a write-protected file; the user protected it, so it stays.
  if (exists && ::access(fileName.c_str(), W_OK) != 0) return SaveFailure(fileName, ErrorText(errno));
#endif
  RemoveStaleTemporaries(target);

  // The temporary file sits beside the target, so the rename never crosses file systems.
  const fs::path folder = target.parent_path();
  std::random_device random;
  fs::path temporary;
  std::FILE* file = nullptr;
  int openError = 0;
#ifdef QORA_HAVE_FSYNC
  const std::string process = std::to_string(::getpid()) + "-";
#else
  const std::string process;
#endif
  for (int attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
    temporary = folder / (TemporaryPrefix(target) + process + std::to_string(random() % 1000000) + ".tmp");
    file = std::fopen(temporary.string().c_str(), "wbx");
    openError = errno;
    if (file == nullptr && openError != EEXIST) break;
  }
  if (file == nullptr) return SaveFailure(fileName, ErrorText(openError));

  bool written = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
  int writeError = written ? 0 : errno;
  if (written && std::fflush(file) != 0) {
    written = false;
    writeError = errno;
  }
#ifdef QORA_HAVE_FSYNC
  if (written && ::fsync(::fileno(file)) != 0) {
    written = false;
    writeError = errno;
  }
#endif
  if (std::fclose(file) != 0 && written) {
    written = false;
    writeError = errno;
  }
  if (written && exists) {
    // The new file keeps the permissions the old one had.
    fs::permissions(temporary, status.permissions(), error);
  }
  if (written) {
    fs::rename(temporary, target, error);
    if (!error) {
      SyncFolder(folder);
      FileOutcome outcome;
      outcome.ok = true;
      outcome.fileName = BaseName(fileName);
      return outcome;
    }
  }
  const std::string reason = written ? error.message() : ErrorText(writeError);
  std::error_code ignored;
  fs::remove(temporary, ignored);
  return SaveFailure(fileName, reason);
}

FileOutcome AppendFileAtomically(const std::string& fileName, std::string_view contents) {
  std::error_code error;
  std::string whole;
  if (fs::exists(fileName, error)) {
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (file == nullptr) return SaveFailure(fileName, ErrorText(errno));
    char buffer[1 << 16];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) whole.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (failed) return SaveFailure(fileName, ErrorText(readError));
  }
  whole.append(contents);
  return WriteFileAtomically(fileName, whole);
}

}  // namespace qora
