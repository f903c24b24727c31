#pragma once
// Plumbing shared by the table readers and writers: the outcome of a file operation, reading
// in blocks with byte-order marks, a line cursor, names in UTF-8 and the atomic write.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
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

// Zero bytes after a text that a reader hands out, so that a parser may load a word at any
// position of it.
constexpr size_t TextPadding = 8;

// A text file read block by block into one reused buffer and handed out as runs of whole
// lines, so that reading a file of any size takes memory for one block and its longest line
// only. The text is UTF-8: a UTF-8 byte-order mark is dropped and UTF-16 with its mark
// (either byte order) is converted, block by block.
class LineBlocks {
 public:
  static constexpr size_t DefaultBlockBytes = size_t{1} << 20;

  explicit LineBlocks(const std::string& fileName, size_t blockBytes = DefaultBlockBytes);
  ~LineBlocks();
  LineBlocks(const LineBlocks&) = delete;
  LineBlocks& operator=(const LineBlocks&) = delete;

  // Whether the file could be opened; when not, the outcome says why.
  const FileOutcome& Opened() const { return status_; }
  // The size of the file in bytes, as it was opened.
  uintmax_t FileBytes() const { return fileBytes_; }

  // The next run of whole lines: it ends just after a line end (a CR LF pair is never cut),
  // or at the end of the file for a last line without its end. At least TextPadding
  // readable bytes follow it. False at the end of the file, or when a read failed: then
  // Failure() says why.
  bool Next(std::string_view& lines);
  bool Failed() const { return !status_.ok; }
  const FileOutcome& Failure() const { return status_; }

 private:
  enum class Form { Unknown, Utf8, Utf16Le, Utf16Be };
  bool Fill();
  size_t ReadRaw(char* to, size_t bytes);
  void DecodeUtf16(const unsigned char* bytes, size_t size);
  void Reserve(size_t bytes);

  std::string fileName_;
  size_t blockBytes_;
  std::FILE* file_ = nullptr;
  FileOutcome status_;
  uintmax_t fileBytes_ = 0;
  Form form_ = Form::Unknown;
  bool atEnd_ = false;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t filled_ = 0;   // bytes of text in the buffer
  size_t handed_ = 0;   // of which the last run handed out
  std::unique_ptr<char[]> raw_;  // UTF-16 bytes before their conversion
  int oddByte_ = -1;             // a UTF-16 byte whose partner is in the next block
  char32_t highSurrogate_ = 0;   // a high surrogate waiting for its low half
};

// Where the line that ends at `at` (a CR, an LF, or the end of the text) is followed by the
// next one: CR LF, CR and LF each end a line, mixed in one file too, as old spreadsheet
// exports end lines by CR alone.
inline size_t AfterLineEnd(std::string_view text, size_t at) {
  if (at >= text.size()) return text.size();
  return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
}

// Walks the lines of a text: a line ends at CR LF, CR or LF, and a last line without its end
// counts too. Lines are numbered from 1.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  // The next line, or false at the end of the text.
  bool Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    size_t end = pos_;
    while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
    line = text_.substr(pos_, end - pos_);
    pos_ = AfterLineEnd(text_, end);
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

// The line (counted from 1) that holds byte `offset` of a text.
int64_t LineOfOffset(std::string_view text, size_t offset);

// A decimal integer with an optional sign, nothing before or after it.
enum class NumberText { Ok, NotInteger, OutOfRange };
NumberText ParseInt32(std::string_view text, int32_t& value);

bool IsValidUtf8(std::string_view text);
// Whether every byte of `text` is below 128.
bool IsAscii(std::string_view text);
// The offset of the first byte that does not belong to a valid UTF-8 sequence, or npos.
size_t FirstInvalidUtf8(std::string_view text);

// A file's character encoding, decided once for the whole file: UTF-8 when all of it is valid
// UTF-8, else Windows-1252, the 8-bit code page older files come in. Deciding per name would
// read one name written in both encodings as two different names.
enum class TextEncoding { Utf8, Windows1252 };
struct EncodingDecision {
  TextEncoding encoding = TextEncoding::Utf8;
  int64_t firstInvalidLine = 0;  // the first line that is not UTF-8, when Windows-1252
};
EncodingDecision DecideEncoding(std::string_view text);

// What a reader learns of a file's text run by run, as it reads it in blocks: the line of the
// first NUL character, and the encoding. Until a byte that is not UTF-8 turns up, the text is
// taken as UTF-8; text of plain ASCII reads the same in both encodings, so only a file with
// other characters before its first byte that is not UTF-8 must be read again, as
// Windows-1252 throughout.
class TextScan {
 public:
  // `decided`: the encoding an earlier read found, or nothing to decide it on the way.
  explicit TextScan(const std::optional<EncodingDecision>& decided)
      : encoding_(decided.value_or(EncodingDecision{})), decided_(decided.has_value()) {}

  // Looks at the next run of whole lines, after `linesBefore` lines of the file. False when
  // the reader should stop: the run holds a NUL, or the file must be read again.
  bool Look(std::string_view run, int64_t linesBefore);

  int64_t NulLine() const { return nulLine_; }  // 0: no NUL so far
  const EncodingDecision& Encoding() const { return encoding_; }
  bool MustReread() const { return mustReread_; }

 private:
  EncodingDecision encoding_;
  bool decided_;
  bool nonAsciiRead_ = false;
  bool mustReread_ = false;
  int64_t nulLine_ = 0;
};

// The lines of a file read block by block, as LineCursor walks a text in memory; every run of
// lines is shown to `scan` first. A line stays valid until the next call of Next. The lines
// end early, as if the file ended, where the scan says to stop.
class BlockLineCursor {
 public:
  BlockLineCursor(LineBlocks& blocks, TextScan& scan) : blocks_(blocks), scan_(scan) {}

  bool Next(std::string_view& line);
  int64_t Number() const { return number_; }
  // Walks the rest of the file, so that the scan has seen all of it.
  void Drain();

 private:
  LineBlocks& blocks_;
  TextScan& scan_;
  std::string_view run_;
  size_t pos_ = 0;
  int64_t number_ = 0;
  bool ended_ = false;
};

// The results line that says a file was read as Windows-1252, and why.
std::string EncodingNote(const std::string& fileName, const EncodingDecision& decision);

// A text of the file as UTF-8: converted from Windows-1252 when that was decided.
std::string InEncoding(std::string_view text, TextEncoding encoding);

// The start of a UTF-8 text quoted in a message: at most `maxChars` characters, and "..."
// when the text goes on, so that a line of millions of characters makes a short message.
std::string Excerpt(std::string_view text, size_t maxChars = 60);

// The line (counted from 1) of the first NUL character of a text, or 0 when it has none.
// No text file holds one; binary data and UTF-16 without its byte-order mark are full of them.
int64_t LineOfFirstNul(std::string_view text);

// The problem a text with a NUL character is refused for.
extern const std::string NulProblem;

std::string Cp1252ToUtf8(std::string_view text);

// The one way the program writes a file. Replaces `fileName` by `contents` through a
// temporary file in the same folder that is renamed over it; every write, the flush, the sync,
// the close and the rename are checked, so that a failure (a full disk, say) is reported with
// the file's name and the system's reason and leaves the old file byte for byte as it was.
FileOutcome WriteFileAtomically(const std::string& fileName, std::string_view contents);

// Adds `contents` at the end of `fileName` (made when missing) in the same way: afterwards
// the file holds either all of it or exactly what it held before.
FileOutcome AppendFileAtomically(const std::string& fileName, std::string_view contents);

}  // namespace qora
