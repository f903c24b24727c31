#include "core/data_file.h"

#include "core/naming.h"

#include <algorithm>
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

// Everything a read needs to name its problems.
class DataFileReader {
 public:
  DataFileReader(const std::string& fileName, std::string_view text)
      : fileName_(fileName), lines_(text), legacy_(!IsValidUtf8(text)) {}

  FileOutcome Read(TConTableRec& table) {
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
    if (outcome.ok) outcome = ReadCounts(table);
    return outcome;
  }

 private:
  FileOutcome Problem(int64_t line, const std::string& problem) const {
    return FileProblem(fileName_, line, problem);
  }

  FileOutcome Fine() const {
    FileOutcome outcome;
    outcome.ok = true;
    outcome.fileName = BaseName(fileName_);
    return outcome;
  }

  std::string Name(std::string_view text) const { return legacy_ ? Cp1252ToUtf8(text) : std::string(text); }

  FileOutcome ReadNumber(std::string_view& sizes, const std::string& what, int32_t& value) const {
    const std::string_view token = NextToken(sizes);
    if (token.empty()) return Problem(2, what + " is missing.");
    if (ParseInt32(token, value) != NumberText::Ok) {
      return Problem(2, what + " \"" + Name(token) + "\" is not a decimal integer.");
    }
    return Fine();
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
      std::string_view rest = std::string_view(text).substr(id.size() + 1);
      for (std::string_view token; names.size() < wanted && !(token = NextToken(rest)).empty();) {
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
      return Problem(lineNumber, factor + " (" + names[0] + ") has " + std::to_string(names.size() - 1) +
                                     " level names; its " + std::to_string(wanted - 1) + " levels need as many.");
    }
    table.FactorNames[i] = names[0];
    table.LevelNames[i].assign(1, std::string());
    table.LevelNames[i].insert(table.LevelNames[i].end(), names.begin() + 1, names.end());
    return Fine();
  }

  // Older files: the name in characters 2..9, level j in characters 9j+2..9j+9. Collection
  // stops at the first empty field, so a short line yields too few names.
  static void ReadFixedColumns(const std::string& text, size_t wanted, std::vector<std::string>& names) {
    std::vector<size_t> starts;  // byte offset of every character
    for (size_t b = 0; b < text.size(); ++b) {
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
    // Each count takes at least one character and a separator: the bytes present bound the
    // room taken before a count is read.
    table.OBS.clear();
    table.OBS.reserve(std::min(cells, lines_.Remaining() / 2 + 1) + 1);
    table.OBS.push_back(0);
    std::string_view current;
    bool more = lines_.Next(current);
    for (size_t k = 1; k <= cells; ++k) {
      if (current.empty()) {
        // One empty line between two count lines is let through.
        more = lines_.Next(current) && (!current.empty() || lines_.Next(current));
      }
      const std::string_view token = NextToken(current);
      const std::string cell = "cell " + std::to_string(k);
      if (!more) {
        return Problem(0, "the file ends after " + std::to_string(k - 1) + " of its " + std::to_string(cells) +
                              " counts.");
      }
      if (token.empty()) return Problem(lines_.Number(), "the count of " + cell + " is missing.");
      int32_t count = 0;
      if (ParseInt32(token, count) != NumberText::Ok) {
        return Problem(lines_.Number(), "the count of " + cell + ", \"" + Name(token) + "\", is not a decimal integer.");
      }
      if (count < StructuralZero) {
        return Problem(lines_.Number(), "the count of " + cell + " is " + std::to_string(count) +
                                            "; a count is 0 or more, or -1 for a structural zero.");
      }
      table.OBS.push_back(count);
    }
    return Fine();
  }

  std::string fileName_;
  LineCursor lines_;
  bool legacy_;
};

}  // namespace

FileOutcome ReadDataFile(TConTableRec& table, const std::string& fileName) {
  TextContent content;
  FileOutcome outcome = ReadTextFile(fileName, content);
  if (!outcome.ok) return outcome;
  // The table is built aside and replaces the caller's only when the whole file was read.
  TConTableRec read;
  outcome = DataFileReader(fileName, content.View()).Read(read);
  if (outcome.ok) table = std::move(read);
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
