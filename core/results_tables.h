#pragma once
// The results text read as a document: every run of tab-separated lines is a table, the
// line just above it its caption, a picture's marker line a picture, and every other line a
// paragraph. The exports, "Copy as table" and the grids' Copy all write from these pieces, so
// that each format shows the same tables. Also the HTML of such a table, which the clipboard
// carries beside the plain text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qora {

// The line that stands in the results for a picture kept beside them: "[Picture 3: title]".
std::string PictureMarkerLine(int id, const std::string& title);
// The picture's number when `line` is such a marker.
std::optional<int> PictureMarkerId(std::string_view line);

// A number as the results write one: "12", "-0.53", ".047", "<.001", "3,25" (comma
// separator), "3.17†" (marked significant). Row labels such as "2." or "3.25SM" are not
// numbers.
bool IsNumberText(std::string_view text);

struct ResultsTable {
  std::string Caption;  // empty when the table has none
  bool HasHeading = false;  // Rows[0] is the heading row
  // Every row holds Columns cells; shorter lines are filled with empty cells.
  std::vector<std::vector<std::string>> Rows;
  std::size_t Columns = 0;
  // Columns whose cells below the heading are all numbers or the fillers "*", "--", "undef"
  // and empty, at least one a number: they stand right-aligned, decimal points aligned.
  std::vector<bool> NumberColumns;
};

struct ResultsPiece {
  enum class Kind { Paragraph, Table, Picture };
  Kind kind = Kind::Paragraph;
  std::string Text;  // the paragraph's line, or the picture's marker line
  int PictureId = 0;
  ResultsTable Table;
};

// The pieces of a results text, in order; empty lines only separate them. Lines may end in
// LF or CR LF.
std::vector<ResultsPiece> ParseResultsText(std::string_view text);

// A block of cells (a grid's selection, or a whole grid) as a table without caption, its first
// row the heading when `heading`.
ResultsTable TableOfCells(std::vector<std::vector<std::string>> rows, bool heading = false);

// The lines of the piece that holds line `line` (0-based), as first and last line numbers: a
// table's run of tab-separated lines with its caption line, or the one line of a paragraph or
// picture; nothing on an empty line.
std::optional<std::pair<std::size_t, std::size_t>> PieceAroundLine(std::string_view text, std::size_t line);

// Text for an HTML (and XML) document: &, <, > and " as entities, a tab as a blank, other
// control characters dropped; characters beyond ASCII stay as they are (the document is UTF-8).
std::string HtmlEscaped(std::string_view text);

// One HTML table element, numbers right-aligned; lines end with CR LF.
std::string HtmlTable(const ResultsTable& table);

// A whole HTML document around `body`, with the style its tables are drawn in.
std::string HtmlDocument(const std::string& title, std::string_view body);

}  // namespace qora
