#pragma once
// Plumbing shared by the table readers and writers: the outcome of a file operation, whole-file
// reading with byte-order marks, a line cursor, names in UTF-8 and the atomic write.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qora {

struct FileOutcome {
  bool ok = false;
  // For the message box the window shows when not empty: names the file and the problem.
  std::string message;
  // Where the problem lies: the file's name without its folder, and the line counted from 1
  // (0 when the problem concerns the file as a whole).
  std::string fileName;
  int64_t line = 0;
};

// The file's name without its folder.
std::string BaseName(const std::string& fileName);

// A refusal naming the file, and the line when there is one: "vote.qdf, line 5: problem".
FileOutcome FileProblem(const std::string& fileName, int64_t line, const std::string& problem);

// The whole content of a text file as UTF-8. A UTF-8 byte-order mark is dropped; a UTF-16 one
// (either byte order) makes the content convert to UTF-8.
class TextContent {
 public:
  // Zero bytes after the content, so that a parser may load a word at any position of it.
  static constexpr size_t Padding = 8;

  std::string_view View() const { return {data_.get() + start_, size_ - start_}; }

 private:
  friend FileOutcome ReadTextFile(const std::string& fileName, TextContent& content);
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t start_ = 0;
};

// Reads `fileName` in one go; on failure the outcome says why.
FileOutcome ReadTextFile(const std::string& fileName, TextContent& content);

// Walks the lines of a text: a line ends at LF, a CR before it is dropped, and a last line
// without its end counts too. Lines are numbered from 1.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  // The next line, or false at the end of the text.
  bool Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const size_t end = text_.find('\n', pos_);
    const size_t stop = end == std::string_view::npos ? text_.size() : end;
    line = text_.substr(pos_, stop - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end == std::string_view::npos ? text_.size() : end + 1;
    ++number_;
    return true;
  }

  // The number of the line Next gave last (0 before the first).
  int64_t Number() const { return number_; }
  // Bytes not yet walked.
  size_t Remaining() const { return text_.size() - pos_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int64_t number_ = 0;
};

// A decimal integer with an optional sign, nothing before or after it.
enum class NumberText { Ok, NotInteger, OutOfRange };
NumberText ParseInt32(std::string_view text, int32_t& value);

bool IsValidUtf8(std::string_view text);

// Older files come in an 8-bit code page; such a name is taken as Windows-1252.
std::string Cp1252ToUtf8(std::string_view text);

// Replaces `fileName` by `contents` through a temporary file in the same folder that is
// renamed over it, so that a failed write leaves the old file as it was.
FileOutcome WriteFileAtomically(const std::string& fileName, std::string_view contents);

}  // namespace qora
