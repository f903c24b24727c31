#include "core/data_file.h"

#include "core/naming.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace qora {

std::string_view NextToken(std::string_view& line) {
  if (line.empty()) return {};
  // A blank anywhere wins over an earlier tab: files with blank separators read the same.
  size_t separator = line.find(' ');
  if (separator == std::string_view::npos) separator = line.find('\t');
  if (separator == std::string_view::npos) {
    const std::string_view token = line;
    line = {};
    return token;
  }
  const std::string_view token = line.substr(0, separator);
  line.remove_prefix(separator + 1);
  return token;
}

namespace {

const std::string HeaderWords = "QORA Data File";

// NextToken along one line, in time linear in the line's length: the first blank is looked
// for once and then only beyond it, not again from every token, as a line of a wide table
// holds thousands of counts.
class LineTokens {
 public:
  explicit LineTokens(std::string_view line = {}) : line_(line), blank_(line.find(' ')) {}

  bool Empty() const { return pos_ >= line_.size(); }
  std::string_view Rest() const { return line_.substr(pos_); }

  std::string_view Next() {
    if (Empty()) return {};
    const size_t separator = blank_ != std::string_view::npos ? blank_ : line_.find('\t', pos_);
    const size_t end = separator == std::string_view::npos ? line_.size() : separator;
    const std::string_view token = line_.substr(pos_, end - pos_);
    pos_ = separator == std::string_view::npos ? line_.size() : separator + 1;
    if (separator != std::string_view::npos && separator == blank_) blank_ = line_.find(' ', pos_);
    return token;
  }

 private:
  std::string_view line_;
  size_t blank_;
  size_t pos_ = 0;
};

// Everything a read needs to name its problems.
class DataFileReader {
 public:
  // `encoding`: as an earlier read of the file found it, or nothing to decide it on the way.
  DataFileReader(const std::string& fileName, size_t blockBytes, const std::optional<EncodingDecision>& encoding)
      : fileName_(fileName), blocks_(fileName, blockBytes), scan_(encoding), lines_(blocks_, scan_) {}

  const EncodingDecision& Encoding() const { return scan_.Encoding(); }
  bool MustReread() const { return scan_.MustReread(); }

  // The file is read once, from the top down. A NUL anywhere in it, or a read that fails,
  // outweighs the problem found, so the rest is still looked at after one.
  FileOutcome Read(TConTableRec& table) {
    if (!blocks_.Opened().ok) return blocks_.Opened();
    FileOutcome outcome = ReadLines(table);
    lines_.Drain();
    if (blocks_.Failed()) return blocks_.Failure();
    if (scan_.NulLine() > 0) return Problem(scan_.NulLine(), NulProblem);
    return outcome;
  }

 private:
  FileOutcome ReadLines(TConTableRec& table) {
    std::string_view line;
    if (!lines_.Next(line) || line.find(HeaderWords) == std::string_view::npos) {
      FileOutcome outcome;
      outcome.fileName = BaseName(fileName_);
      outcome.line = 1;
      outcome.message = outcome.fileName + " is not an QORA data file";
      return outcome;
    }
    FileOutcome outcome = ReadSizes(table);
    for (int i = 1; outcome.ok && i <= table.NFactors; ++i) outcome = ReadFactor(table, i);
    if (outcome.ok) outcome = CheckNameClashes(table);
    if (outcome.ok) outcome = ReadCounts(table);
    if (outcome.ok) outcome = CheckNothingAfterCounts();
    return outcome;
  }

  FileOutcome Problem(int64_t line, const std::string& problem) const {
    return FileProblem(fileName_, line, problem);
  }

  FileOutcome Fine() const {
    FileOutcome outcome;
    outcome.ok = true;
    outcome.fileName = BaseName(fileName_);
    return outcome;
  }

  std::string Name(std::string_view text) const { return InEncoding(text, scan_.Encoding().encoding); }

  // A token as a message quotes it.
  std::string Quoted(std::string_view token) const {
    std::string quoted = "\"";
    quoted.append(Excerpt(Name(token))).push_back('"');
    return quoted;
  }

  FileOutcome ReadNumber(std::string_view& sizes, const std::string& what, int32_t& value) const {
    const std::string_view token = NextToken(sizes);
    if (token.empty()) return Problem(2, what + " is missing.");
    switch (ParseInt32(token, value)) {
      case NumberText::Ok: return Fine();
      case NumberText::OutOfRange: return Problem(2, what + " " + Quoted(token) + " is out of range.");
      case NumberText::NotInteger: break;
    }
    return Problem(2, what + " " + Quoted(token) + " is not a decimal integer.");
  }

  FileOutcome ReadSizes(TConTableRec& table) {
    std::string_view sizes;
    if (!lines_.Next(sizes)) return Problem(2, "the line of sizes is missing.");
    FileOutcome outcome = ReadNumber(sizes, "the number of cells", table.NCells);
    if (outcome.ok) outcome = ReadNumber(sizes, "the number of factors", table.NFactors);
    if (!outcome.ok) return outcome;
    if (table.NFactors < MinFactors || table.NFactors > MaxFactors) {
      return Problem(2, "the number of factors is " + std::to_string(table.NFactors) + "; a table has " +
                            std::to_string(MinFactors) + " to " + std::to_string(MaxFactors) + " factors.");
    }
    for (int i = 1; i <= table.NFactors; ++i) {
      outcome = ReadNumber(sizes, "the number of levels of factor " + std::to_string(i), table.NLevels[i]);
      if (!outcome.ok) return outcome;
      if (table.NLevels[i] < 2) {
        return Problem(2, "the number of levels of factor " + std::to_string(i) + " is " +
                              std::to_string(table.NLevels[i]) + "; every factor needs at least 2.");
      }
    }
    const int64_t product = CellCountOf(table.NLevels, table.NFactors);
    if (product < 0) return Problem(2, "the level counts make more than 2147483647 cells.");
    if (product > MaxTableCells) {
      return Problem(2, "the level counts make " + std::to_string(product) + " cells; a table has at most " +
                            std::to_string(MaxTableCells) + ".");
    }
    if (product != table.NCells) {
      return Problem(2, "the number of cells is " + std::to_string(table.NCells) + ", but the level counts make " +
                            std::to_string(product) + ".");
    }
    return Fine();
  }

  FileOutcome ReadFactor(TConTableRec& table, int i) {
    const int64_t lineNumber = 2 + i;
    const std::string factor = "factor " + std::to_string(i);
    std::string_view line;
    if (!lines_.Next(line)) return Problem(lineNumber, "the line of " + factor + " is missing.");
    const std::string text = Name(line);
    const std::string id = FirstUtf8Char(text);
    if (id.empty() || static_cast<unsigned char>(id[0]) <= ' ') return Problem(lineNumber, factor + " has no identifier.");
    table.FactorIDs[i] = id;

    std::vector<std::string> names;  // the factor name, then its level names
    const auto wanted = static_cast<size_t>(table.NLevels[i]) + 1;
    if (text.size() > id.size() && text[id.size()] == '\t') {
      LineTokens rest(std::string_view(text).substr(id.size() + 1));
      for (std::string_view token; names.size() < wanted && !(token = rest.Next()).empty();) {
        // A blank after a tab makes a token that holds a tab, which no name may hold.
        if (token.find('\t') != std::string_view::npos) {
          return Problem(lineNumber, "the line of " + factor + " mixes blanks and tabs between its names.");
        }
        names.emplace_back(token);
      }
    } else {
      ReadFixedColumns(text, wanted, names);
    }
    if (names.empty()) return Problem(lineNumber, factor + " has no name.");
    if (names.size() < wanted) {
      return Problem(lineNumber, factor + " (" + Excerpt(names[0]) + ") has " + std::to_string(names.size() - 1) +
                                     " level names; its " + std::to_string(wanted - 1) + " levels need as many.");
    }
    for (size_t n = 0; n < names.size(); ++n) {
      if (!NameTooLong(names[n])) continue;
      const std::string what = n == 0 ? "the name of " + factor : "level " + std::to_string(n) + " of " + factor;
      return Problem(lineNumber, what + ", \"" + Excerpt(names[n]) + "\", is longer than the " +
                                     std::to_string(MaxNameChars) + " characters a name may have.");
    }
    table.FactorNames[i] = names[0];
    table.LevelNames[i].assign(1, std::string());
    table.LevelNames[i].insert(table.LevelNames[i].end(), names.begin() + 1, names.end());
    return Fine();
  }

  // Names the table cannot tell apart are refused on the line of the later one.
  FileOutcome CheckNameClashes(const TConTableRec& table) const {
    const std::vector<NameClash> clashes = NameClashes(table);
    if (clashes.empty()) return Fine();
    const NameClash& c = clashes.front();
    const std::string factor = "factor " + std::to_string(c.factor);
    const std::string name = std::string("\"").append(Excerpt(c.name)).append("\"");
    switch (c.kind) {
      case ClashKind::FactorID:
        return Problem(2 + c.factor, factor + " has the identifier " + name + ", as factor " +
                                         std::to_string(c.earlier) + " has.");
      case ClashKind::FactorName:
        return Problem(2 + c.factor, factor + " is named " + name + ", as factor " + std::to_string(c.earlier) + " is.");
      case ClashKind::LevelName:
        break;
    }
    return Problem(2 + c.factor, "levels " + std::to_string(c.earlier) + " and " + std::to_string(c.level) + " of " +
                                     factor + " (" + Excerpt(table.FactorNames[c.factor]) + ") are both named " + name +
                                     ".");
  }

  // Older files: the name in characters 2..9, level j in characters 9j+2..9j+9. Collection
  // stops at the first empty field, so a short line yields too few names.
  static void ReadFixedColumns(const std::string& text, size_t wanted, std::vector<std::string>& names) {
    std::vector<size_t> starts;  // byte offset of every character the fields can reach
    const size_t reach = 9 * wanted + 9;
    for (size_t b = 0; b < text.size() && starts.size() <= reach; ++b) {
      if ((static_cast<unsigned char>(text[b]) & 0xC0) != 0x80) starts.push_back(b);
    }
    auto field = [&](size_t firstChar, size_t lastChar) {  // 1-based, inclusive
      if (firstChar > starts.size()) return std::string();
      const size_t from = starts[firstChar - 1];
      const size_t to = lastChar < starts.size() ? starts[lastChar] : text.size();
      std::string value = text.substr(from, to - from);
      auto isPadding = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
      value.erase(value.begin(), std::find_if_not(value.begin(), value.end(), isPadding));
      value.erase(std::find_if_not(value.rbegin(), value.rend(), isPadding).base(), value.end());
      // Inner blanks and tabs would break the tab layout these names are written back in.
      std::replace(value.begin(), value.end(), '\t', ' ');
      BlanksToUnderscores(value);
      return value;
    };
    std::string name = field(2, 9);
    if (name.empty()) return;
    names.push_back(std::move(name));
    for (size_t j = 1; names.size() < wanted; ++j) {
      std::string level = field(9 * j + 2, 9 * j + 9);
      if (level.empty()) return;
      names.push_back(std::move(level));
    }
  }

  FileOutcome ReadCounts(TConTableRec& table) {
    const auto cells = static_cast<size_t>(table.NCells);
    cells_ = cells;
    // Each count takes at least one character and a separator: the bytes present bound the
    // room taken before a count is read.
    table.OBS.clear();
    table.OBS.reserve(std::min<uintmax_t>(cells, blocks_.FileBytes() / 2 + 1) + 1);
    table.OBS.push_back(0);
    std::string_view line;
    bool more = lines_.Next(line);
    LineTokens current(line);
    for (size_t k = 1; k <= cells; ++k) {
      if (current.Empty()) {
        // One empty line between two count lines is let through.
        more = lines_.Next(line) && (!line.empty() || lines_.Next(line));
        current = LineTokens(line);
      }
      const std::string_view token = current.Next();
      const auto cell = [k] { return "cell " + std::to_string(k); };
      if (!more) {
        return Problem(0, "the file ends after " + std::to_string(k - 1) + " of its " + std::to_string(cells) +
                              " counts.");
      }
      if (token.empty()) return Problem(lines_.Number(), "the count of " + cell() + " is missing.");
      int32_t count = 0;
      const NumberText number = ParseInt32(token, count);
      if (number == NumberText::NotInteger) {
        return Problem(lines_.Number(), "the count of " + cell() + ", " + Quoted(token) + ", is not a decimal integer.");
      }
      if (number == NumberText::OutOfRange) {
        return Problem(lines_.Number(), "the count of " + cell() + ", " + Quoted(token) +
                                            (token.front() == '-' ? ", is below -1; a count is 0 or more, or -1 for a "
                                                                    "structural zero."
                                                                  : ", is more than a cell can hold (2147483647)."));
      }
      if (count < StructuralZero) {
        return Problem(lines_.Number(), "the count of " + cell() + " is " + std::to_string(count) +
                                            "; a count is 0 or more, or -1 for a structural zero.");
      }
      table.OBS.push_back(count);
    }
    leftOnLine_ = current.Rest();
    return Fine();
  }

  // A count after the last cell would be dropped without a word: the file does not hold the
  // table its sizes describe. Blanks and empty lines at the end are harmless.
  FileOutcome CheckNothingAfterCounts() {
    std::string_view rest = leftOnLine_;
    int64_t number = lines_.Number();
    for (;;) {
      const size_t first = rest.find_first_not_of(" \t");
      if (first != std::string_view::npos) {
        rest.remove_prefix(first);
        const size_t end = rest.find_first_of(" \t");
        return Problem(number, Quoted(rest.substr(0, end)) + " follows the last of the " +
                                   std::to_string(cells_) + " counts.");
      }
      if (!lines_.Next(rest)) return Fine();
      number = lines_.Number();
    }
  }

  std::string fileName_;
  LineBlocks blocks_;
  TextScan scan_;
  BlockLineCursor lines_;
  std::string_view leftOnLine_;  // what follows the last count on its line
  size_t cells_ = 0;
};

}  // namespace

FileOutcome ReadDataFile(TConTableRec& table, const std::string& fileName, const ResultsSink& results) {
  return ReadDataFileInBlocks(table, fileName, results, LineBlocks::DefaultBlockBytes);
}

FileOutcome ReadDataFileInBlocks(TConTableRec& table, const std::string& fileName, const ResultsSink& results,
                                 size_t blockBytes) {
  // The table is built aside and replaces the caller's only when the whole file was read.
  TConTableRec read;
  auto reader = std::make_unique<DataFileReader>(fileName, blockBytes, std::nullopt);
  FileOutcome outcome = reader->Read(read);
  if (reader->MustReread()) {
    const EncodingDecision encoding = reader->Encoding();
    read = TConTableRec();
    reader = std::make_unique<DataFileReader>(fileName, blockBytes, encoding);
    outcome = reader->Read(read);
  }
  if (!outcome.ok) return outcome;
  table = std::move(read);
  if (reader->Encoding().encoding != TextEncoding::Utf8 && results) results(EncodingNote(fileName, reader->Encoding()));
  return outcome;
}

std::string DataFileText(const TConTableRec& table, const std::string& dateTime) {
  const std::string lineEnd = "\r\n";
  std::string text = "QORA Data File, saved " + dateTime + lineEnd;
  text += std::to_string(table.NCells) + '\t' + std::to_string(table.NFactors);
  for (int i = 1; i <= table.NFactors; ++i) text += '\t' + std::to_string(table.NLevels[i]);
  text += lineEnd;
  for (int i = 1; i <= table.NFactors; ++i) {
    text += table.FactorIDs[i] + '\t' + table.FactorNames[i];
    for (int l = 1; l <= table.NLevels[i]; ++l) text += '\t' + table.LevelNames[i][static_cast<size_t>(l)];
    text += lineEnd;
  }
  const int32_t perLine = std::max(table.NLevels[1], 1);
  text.reserve(text.size() + static_cast<size_t>(table.NCells) * 4);
  for (int32_t k = 1; k <= table.NCells; ++k) {
    if ((k - 1) % perLine != 0) text += '\t';
    text += std::to_string(table.OBS[static_cast<size_t>(k)]);
    if (k % perLine == 0 || k == table.NCells) text += lineEnd;
  }
  return text;
}

FileOutcome WriteDataFile(const TConTableRec& table, const std::string& fileName, const std::string& dateTime) {
  return WriteFileAtomically(fileName, DataFileText(table, dateTime));
}

}  // namespace qora
