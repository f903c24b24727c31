#include "imports/csv_source.h"

#include "core/file_text.h"
#include "imports/distinct_counter.h"
#include "imports/table_building.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>

namespace qora {

bool IsCsvFileName(const std::string& fileName) {
  const std::string base = BaseName(fileName);
  if (base.size() < 4) return false;
  std::string extension = base.substr(base.size() - 4);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".csv";
}

namespace {

constexpr size_t ChunkBytes = 1 << 18;

// Checks that a byte stream is UTF-8 while it passes by in chunks; a character cut by the
// end of a chunk is finished with the next.
class Utf8Watch {
 public:
  void Add(std::string_view bytes) {
    if (!valid_) return;
    carry_.append(bytes);
    std::string_view whole = carry_;
    size_t cut = whole.size();
    // Back up over a character that may go on in the next chunk.
    for (size_t back = 1; back <= 3 && back <= whole.size(); ++back) {
      const auto byte = static_cast<unsigned char>(whole[whole.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;
      const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      if (length > back) cut = whole.size() - back;
      break;
    }
    valid_ = IsValidUtf8(whole.substr(0, cut));
    carry_.erase(0, cut);
  }
  bool Valid() const { return valid_ && carry_.empty(); }

 private:
  std::string carry_;
  bool valid_ = true;
};

// Reads a CSV file record by record, in chunks, so that its size never matters.
class CsvRecords {
 public:
  CsvRecords(const std::string& fileName, const ImportProgress& progress)
      : in_(fileName, std::ios::binary), progress_(progress) {
    std::error_code unknown;
    const auto size = std::filesystem::file_size(fileName, unknown);
    fileBytes_ = unknown ? 0 : static_cast<double>(size);
  }

  bool Opened() const { return in_.is_open(); }
  const std::string& Problem() const { return cancelled_ ? ImportCancelled : problem_; }
  bool AllUtf8() const { return utf8_.Valid(); }

  // The first record, after deciding the delimiter from it.
  bool Header(std::vector<std::string>& fields) {
    Fill();
    if (buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0) position_ = 3;
    // The delimiter is the candidate met most often outside quotes in the first line.
    while (!eof_ && FirstLineEnd() == std::string::npos) Fill();
    const size_t end = std::min(FirstLineEnd(), buffer_.size());
    size_t commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (size_t i = position_; i < end; ++i) {
      const char c = buffer_[i];
      if (c == '"') quoted = !quoted;
      if (quoted) continue;
      commas += c == ',';
      semicolons += c == ';';
      tabs += c == '\t';
    }
    delimiter_ = commas >= semicolons && commas >= tabs ? ',' : semicolons >= tabs ? ';' : '\t';
    int64_t line = 0;
    return Next(fields, line);
  }

  // The next record and the line it starts on; false at the end or on a problem.
  bool Next(std::vector<std::string>& fields, int64_t& line) {
    for (;;) {
      if (cancelled_) return false;
      if (position_ >= buffer_.size()) {
        if (eof_) return false;
        Fill();
        continue;
      }
      if (buffer_[position_] == '\n' || buffer_[position_] == '\r') {
        SkipLineEnd();
        continue;
      }
      break;
    }
    line = line_;
    fields.clear();
    fields.emplace_back();
    quotedFlags_.assign(1, false);
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted } state = State::FieldStart;
    for (;;) {
      if (cancelled_) return false;
      if (position_ >= buffer_.size()) {
        if (!eof_) {
          Fill();
          continue;
        }
        if (state == State::Quoted) {
          problem_ = "the quoted field that starts on line " + std::to_string(quoteLine_) + " is not closed.";
          return false;
        }
        return true;
      }
      const char c = buffer_[position_];
      if (c == '\0') {
        problem_ = "line " + std::to_string(line_) + " holds a NUL character; this is not a text file.";
        return false;
      }
      if (state == State::Quoted) {
        ++position_;
        if (c == '"') {
          state = State::QuoteInQuoted;
        } else {
          if (c == '\n') ++line_;
          fields.back() += c;
        }
        continue;
      }
      if (c == '\n' || c == '\r') {
        SkipLineEnd();
        return true;
      }
      ++position_;
      if (c == delimiter_) {
        fields.emplace_back();
        quotedFlags_.push_back(false);
        state = State::FieldStart;
      } else if (c == '"' && (state == State::FieldStart || state == State::QuoteInQuoted)) {
        if (state == State::QuoteInQuoted) fields.back() += '"';  // a doubled quote
        if (state == State::FieldStart) quoteLine_ = line_;
        quotedFlags_.back() = true;
        state = State::Quoted;
      } else {
        if (state == State::FieldStart && c == ' ' && fields.back().empty()) continue;
        fields.back() += c;
        state = State::Unquoted;
      }
    }
  }

  // Whether field f of the record last read was in quotes (kept as it is, blanks and all).
  bool WasQuoted(size_t f) const { return f < quotedFlags_.size() && quotedFlags_[f]; }

 private:
  size_t FirstLineEnd() const {
    bool quoted = false;
    for (size_t i = position_; i < buffer_.size(); ++i) {
      if (buffer_[i] == '"') quoted = !quoted;
      if (!quoted && (buffer_[i] == '\n' || buffer_[i] == '\r')) return i;
    }
    return std::string::npos;
  }

  void SkipLineEnd() {
    if (buffer_[position_] == '\r') {
      ++position_;
      if (position_ >= buffer_.size() && !eof_) Fill();
      if (position_ < buffer_.size() && buffer_[position_] == '\n') ++position_;
    } else {
      ++position_;
    }
    ++line_;
  }

  // Drops what was read and appends the next chunk.
  void Fill() {
    if (eof_) return;
    if (position_ > 0) {
      buffer_.erase(0, position_);
      position_ = 0;
    }
    // Read into a chunk of its own: growing the buffer by a chunk would zero it first.
    if (!chunk_) chunk_ = std::make_unique_for_overwrite<char[]>(ChunkBytes);
    in_.read(chunk_.get(), static_cast<std::streamsize>(ChunkBytes));
    const auto got = static_cast<size_t>(in_.gcount());
    buffer_.append(chunk_.get(), got);
    utf8_.Add(std::string_view(chunk_.get(), got));
    if (got == 0 || !in_) eof_ = true;
    bytesRead_ += static_cast<double>(got);
    if (progress_ && fileBytes_ > 0 && !progress_(std::min(bytesRead_ / fileBytes_, 1.0))) {
      cancelled_ = true;
      eof_ = true;
    }
  }

  std::ifstream in_;
  const ImportProgress& progress_;
  double fileBytes_ = 0;
  double bytesRead_ = 0;
  std::unique_ptr<char[]> chunk_;
  std::string buffer_;
  size_t position_ = 0;
  bool eof_ = false;
  char delimiter_ = ',';
  int64_t line_ = 1;
  int64_t quoteLine_ = 1;
  std::vector<bool> quotedFlags_;
  Utf8Watch utf8_;
  std::string problem_;
  bool cancelled_ = false;
};

// An unquoted field loses the blanks around it.
std::string_view Trimmed(std::string_view text, bool quoted) {
  if (quoted) return text;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A number with nothing before or after it ("12", "-3.5", "1e3"); not "inf" or "nan".
bool ParseNumber(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || std::none_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::string FieldCountProblem(int64_t line, size_t found, size_t expected) {
  return "line " + std::to_string(line) + " has " + std::to_string(found) + " fields; the header has " +
         std::to_string(expected) + ".";
}

}  // namespace

std::string ListCsvFile(const std::string& fileName, ImportListing& listing, const ImportProgress& progress) {
  listing.fileName = fileName;
  listing.variables.clear();
  listing.cases = 0;
  listing.distinctLimit = std::clamp(listing.distinctLimit, 1, MaxDistinctLimit);
  CsvRecords records(fileName, progress);
  if (!records.Opened()) return "the file could not be opened.";
  std::vector<std::string> fields;
  if (!records.Header(fields)) return records.Problem().empty() ? "the file is empty." : records.Problem();
  if (fields.size() < 2) return "the header line names only one column; a table needs two or more.";
  const size_t columns = fields.size();
  std::vector<std::string> names = fields;
  std::vector<DistinctCounter> texts(columns, DistinctCounter(listing.distinctLimit));
  std::vector<DistinctCounter> numbers(columns, DistinctCounter(listing.distinctLimit));
  std::vector<bool> numeric(columns, true);
  int64_t line = 0;
  while (records.Next(fields, line)) {
    if (fields.size() != columns) return FieldCountProblem(line, fields.size(), columns);
    ++listing.cases;
    for (size_t c = 0; c < columns; ++c) {
      const std::string_view value = Trimmed(fields[c], records.WasQuoted(c));
      if (value.empty()) continue;
      texts[c].AddText(value);
      double number = 0;
      if (numeric[c] && ParseNumber(value, number)) {
        numbers[c].AddNumber(number);
      } else {
        numeric[c] = false;
      }
    }
  }
  if (!records.Problem().empty()) return records.Problem();
  const bool legacy = !records.AllUtf8();
  for (size_t c = 0; c < columns; ++c) {
    ImportVariable variable;
    const std::string name(Trimmed(names[c], false));
    variable.name = name.empty() ? UnnamedVariable(c + 1) : legacy ? Cp1252ToUtf8(name) : name;
    const bool isNumeric = numeric[c] && texts[c].Count() > 0;
    variable.type = isNumeric ? ImportValueType::Numeric : ImportValueType::String;
    const DistinctCounter& counter = isNumeric ? numbers[c] : texts[c];
    variable.overLimit = counter.OverLimit();
    variable.distinctValues = std::min(counter.Count(), listing.distinctLimit);
    listing.variables.push_back(std::move(variable));
  }
  listing.textEncoding = legacy ? "Windows-1252" : "UTF-8";
  return {};
}

std::string ReadCsvFileCases(const std::string& fileName, const ImportListing& listing, const ImportChoice& choice,
                             CaseTabulator& tabulator, const ImportProgress& progress) {
  CsvRecords records(fileName, progress);
  if (!records.Opened()) return "the file could not be opened.";
  std::vector<std::string> fields;
  if (!records.Header(fields)) return records.Problem().empty() ? "the file is empty." : records.Problem();
  const size_t columns = fields.size();
  if (columns != listing.variables.size()) return "the file has changed since its variables were listed.";
  const bool legacy = listing.textEncoding != "UTF-8";
  std::vector<int> chosen = choice.factors;
  if (choice.weight) chosen.push_back(*choice.weight);
  std::vector<CaseValue> values(chosen.size());
  std::vector<std::string> converted(chosen.size());
  int64_t line = 0;
  while (records.Next(fields, line)) {
    if (fields.size() != columns) return FieldCountProblem(line, fields.size(), columns);
    for (size_t slot = 0; slot < chosen.size(); ++slot) {
      const auto c = static_cast<size_t>(chosen[slot]);
      const std::string_view text = Trimmed(fields[c], records.WasQuoted(c));
      CaseValue& value = values[slot];
      value = CaseValue{};
      if (text.empty()) continue;
      value.missing = false;
      if (listing.variables[c].type == ImportValueType::Numeric) {
        if (!ParseNumber(text, value.number)) return "the file has changed since its variables were listed.";
      } else if (legacy) {
        converted[slot] = Cp1252ToUtf8(text);
        value.text = converted[slot];
      } else {
        value.text = text;
      }
    }
    if (!tabulator.AddCase(values)) return tabulator.Problem();
  }
  return records.Problem();
}

}  // namespace qora
