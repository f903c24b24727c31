#include "core/results_tables.h"

#include <algorithm>

namespace qora {

namespace {

const std::string_view MarkerStart = "[Picture ";

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> SplitCells(std::string_view line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    cells.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return cells;
    start = tab + 1;
  }
}

bool IsTabLine(std::string_view line) { return line.find('\t') != std::string_view::npos; }

// A line above a run of tab-separated lines that names it.
bool CanBeCaption(std::string_view line) { return !line.empty() && !IsTabLine(line) && !PictureMarkerId(line); }

bool IsFiller(std::string_view text) { return text.empty() || text == "*" || text == "--" || text == "undef"; }

bool EndsWithColon(std::string_view text) { return !text.empty() && text.back() == ':'; }

std::string Joined(const std::vector<std::string>& cells, std::string_view between) {
  std::string joined;
  for (const std::string& cell : cells) {
    if (cell.empty()) continue;
    if (!joined.empty()) joined += between;
    joined += cell;
  }
  return joined;
}

// The written blocks head their columns in two ways: a first cell naming the row factor
// ("Sex:", above row level names that carry no colon), or names above columns of numbers (the
// model grid's "#", "G²", "df", ...). A block of "Name:<tab>value" lines has no heading.
bool FirstRowIsHeading(const std::vector<std::vector<std::string>>& rows) {
  if (rows.size() < 2) return false;
  const std::vector<std::string>& heading = rows.front();
  std::size_t widest = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) widest = std::max(widest, rows[r].size());
  if (heading.size() != widest) return false;
  const bool labelsBelow = std::any_of(rows.begin() + 1, rows.end(), [](const auto& row) { return EndsWithColon(row.front()); });
  if (EndsWithColon(heading.front()) && !labelsBelow) return true;
  if (std::any_of(heading.begin(), heading.end(), [](const std::string& cell) { return IsNumberText(cell); })) return false;
  // A closing line narrower than the table ("Final model:<tab>[ADT]") does not count.
  for (std::size_t c = 0; c < heading.size(); ++c) {
    bool anyNumber = false;
    const bool numbersBelow = std::all_of(rows.begin() + 1, rows.end(), [c, &anyNumber](const auto& row) {
      if (c >= row.size()) return true;
      anyNumber = anyNumber || IsNumberText(row[c]);
      return IsNumberText(row[c]) || IsFiller(row[c]);
    });
    if (numbersBelow && anyNumber) return true;
  }
  return false;
}

// Whether a table's first row heads its columns: judged from the lines, or known.
enum class Heading { Judged, None, FirstRow };

ResultsTable MakeTable(std::vector<std::vector<std::string>> rows, std::string caption, Heading heading) {
  ResultsTable table;
  table.Caption = std::move(caption);
  // A first line narrower than the next names the table rather than its columns: the written
  // statistics open with "JNTF<tab>Smoker:" above their heading.
  if (heading == Heading::Judged && rows.size() >= 2 && rows[0].size() < rows[1].size()) {
    const std::string title = Joined(rows[0], " ");
    if (!title.empty()) table.Caption += (table.Caption.empty() ? "" : " ") + title;
    rows.erase(rows.begin());
  }
  table.HasHeading = heading == Heading::FirstRow ? !rows.empty()
                                                  : heading == Heading::Judged && FirstRowIsHeading(rows);
  for (const auto& row : rows) table.Columns = std::max(table.Columns, row.size());
  for (auto& row : rows) row.resize(table.Columns);
  table.NumberColumns.assign(table.Columns, false);
  const std::size_t firstBody = table.HasHeading ? 1 : 0;
  for (std::size_t c = 0; c < table.Columns; ++c) {
    bool anyNumber = false;
    bool allNumbers = true;
    for (std::size_t r = firstBody; r < rows.size() && allNumbers; ++r) {
      const std::string& cell = rows[r][c];
      if (IsNumberText(cell)) {
        anyNumber = true;
      } else if (!IsFiller(cell)) {
        allNumbers = false;
      }
    }
    table.NumberColumns[c] = anyNumber && allNumbers;
  }
  table.Rows = std::move(rows);
  return table;
}

const char* const Eol = "\r\n";

const char* const HtmlStyle =
    "body { font-family: sans-serif; }\r\n"
    "table { border-collapse: collapse; border-top: 2px solid; border-bottom: 2px solid; margin: 0.6em 0 1.2em; }\r\n"
    "caption { text-align: left; font-weight: bold; padding-bottom: 0.3em; }\r\n"
    "thead th { border-bottom: 1px solid; }\r\n"
    "th, td { padding: 0.15em 0.7em; text-align: left; }\r\n";

void AppendHtmlRow(std::string& out, const ResultsTable& table, const std::vector<std::string>& row, bool heading) {
  const char* const cell = heading ? "th" : "td";
  out += "<tr>";
  for (std::size_t c = 0; c < row.size(); ++c) {
    out.append("<").append(cell);
    if (table.NumberColumns[c]) out += " style=\"text-align:right\"";
    out += '>';
    out += HtmlEscaped(row[c]);
    out.append("</").append(cell).append(">");
  }
  out.append("</tr>").append(Eol);
}

}  // namespace

std::string PictureMarkerLine(int id, const std::string& title) {
  std::string line = std::string(MarkerStart) + std::to_string(id);
  if (!title.empty()) line += ": " + title;
  return line + "]";
}

std::optional<int> PictureMarkerId(std::string_view line) {
  if (line.substr(0, MarkerStart.size()) != MarkerStart || line.empty() || line.back() != ']') return std::nullopt;
  std::size_t at = MarkerStart.size();
  int id = 0;
  const std::size_t digitsStart = at;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - digitsStart < 9) id = id * 10 + (line[at++] - '0');
  if (at == digitsStart) return std::nullopt;
  const std::string_view rest = line.substr(at);
  if (rest == "]" || rest.substr(0, 2) == ": ") return id;
  return std::nullopt;
}

bool IsNumberText(std::string_view text) {
  // A mark after a number (a significant cell's dagger) leaves it a number.
  constexpr std::string_view Dagger = "\u2020";
  if (text.size() > Dagger.size() && text.substr(text.size() - Dagger.size()) == Dagger) {
    text.remove_suffix(Dagger.size());
  }
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '<' || text[at] == '>')) ++at;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  std::size_t digits = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, ++digits;
  if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
    ++at;
    std::size_t fraction = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, ++fraction;
    if (fraction == 0) return false;
    digits += fraction;
  }
  return digits > 0 && at == text.size();
}

std::vector<ResultsPiece> ParseResultsText(std::string_view text) {
  const std::vector<std::string_view> lines = SplitLines(text);
  std::vector<ResultsPiece> pieces;
  for (std::size_t i = 0; i < lines.size();) {
    const std::string_view line = lines[i];
    if (line.empty()) {
      ++i;
      continue;
    }
    if (IsTabLine(line)) {
      std::vector<std::vector<std::string>> rows;
      for (; i < lines.size() && IsTabLine(lines[i]); ++i) rows.push_back(SplitCells(lines[i]));
      ResultsPiece piece;
      piece.kind = ResultsPiece::Kind::Table;
      piece.Table = MakeTable(std::move(rows), {}, Heading::Judged);
      pieces.push_back(std::move(piece));
      continue;
    }
    ResultsPiece piece;
    if (const auto id = PictureMarkerId(line)) {
      piece.kind = ResultsPiece::Kind::Picture;
      piece.PictureId = *id;
      piece.Text = std::string(line);
      pieces.push_back(std::move(piece));
      ++i;
      continue;
    }
    if (i + 1 < lines.size() && IsTabLine(lines[i + 1])) {
      // The caption goes with the table that follows.
      std::vector<std::vector<std::string>> rows;
      for (++i; i < lines.size() && IsTabLine(lines[i]); ++i) rows.push_back(SplitCells(lines[i]));
      piece.kind = ResultsPiece::Kind::Table;
      piece.Table = MakeTable(std::move(rows), std::string(line), Heading::Judged);
      pieces.push_back(std::move(piece));
      continue;
    }
    piece.Text = std::string(line);
    pieces.push_back(std::move(piece));
    ++i;
  }
  return pieces;
}

ResultsTable TableOfCells(std::vector<std::vector<std::string>> rows, bool heading) {
  return MakeTable(std::move(rows), {}, heading ? Heading::FirstRow : Heading::None);
}

std::optional<std::pair<std::size_t, std::size_t>> PieceAroundLine(std::string_view text, std::size_t line) {
  const std::vector<std::string_view> lines = SplitLines(text);
  if (line >= lines.size() || lines[line].empty()) return std::nullopt;
  std::size_t first = line;
  std::size_t last = line;
  if (!IsTabLine(lines[line])) {
    if (!CanBeCaption(lines[line]) || line + 1 >= lines.size() || !IsTabLine(lines[line + 1])) return std::pair{line, line};
    last = line + 1;
  }
  while (first > 0 && IsTabLine(lines[first - 1])) --first;
  while (last + 1 < lines.size() && IsTabLine(lines[last + 1])) ++last;
  if (first > 0 && CanBeCaption(lines[first - 1])) --first;
  return std::pair{first, last};
}

std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += ' '; break;
      default:
        // Control characters have no place in an XML document.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
        break;
    }
  }
  return out;
}

std::string HtmlTable(const ResultsTable& table) {
  std::string out;
  out.append("<table>").append(Eol);
  if (!table.Caption.empty()) out.append("<caption>").append(HtmlEscaped(table.Caption)).append("</caption>").append(Eol);
  std::size_t next = 0;
  if (table.HasHeading) {
    out.append("<thead>").append(Eol);
    AppendHtmlRow(out, table, table.Rows[next++], true);
    out.append("</thead>").append(Eol);
  }
  out.append("<tbody>").append(Eol);
  for (; next < table.Rows.size(); ++next) AppendHtmlRow(out, table, table.Rows[next], false);
  out.append("</tbody>").append(Eol).append("</table>").append(Eol);
  return out;
}

std::string HtmlDocument(const std::string& title, std::string_view body) {
  std::string out;
  out.reserve(body.size() + 1024);
  out.append("<!DOCTYPE html>").append(Eol);
  out.append("<html xmlns=\"http://www.w3.org/1999/xhtml\">").append(Eol);
  out.append("<head>").append(Eol).append("<meta charset=\"utf-8\"/>").append(Eol);
  out.append("<title>").append(HtmlEscaped(title)).append("</title>").append(Eol);
  out.append("<style>").append(Eol).append(HtmlStyle).append("</style>").append(Eol);
  out.append("</head>").append(Eol).append("<body>").append(Eol);
  out.append(body);
  out.append("</body>").append(Eol).append("</html>").append(Eol);
  return out;
}

}  // namespace qora
