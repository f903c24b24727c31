#pragma once
// Counts as clipboard text: the text a block of grid cells is copied as, and the checks and
// parse of text pasted into a block of cells.

#include <cstdint>
#include <string>
#include <vector>

namespace qora {

// The text a count cell shows: "*" for a structural zero, else the count in decimal.
std::string CountCellText(int32_t count);

// Rows of cell texts, top to bottom, as clipboard text: cells separated by tabs, every row
// (the last included) ended by carriage return and line feed.
std::string BlockClipboardText(const std::vector<std::vector<std::string>>& rows);

enum class PasteProblem { None, NoText, BadCharacters, ShapeMismatch, NotInteger, CountTooLarge };

struct PasteParse {
  PasteProblem problem = PasteProblem::None;
  std::string message;        // the box text when refused
  bool information = false;   // the refusal is an information box rather than an error box
  std::vector<std::string> items;  // in reading order, when accepted
  std::vector<int32_t> counts;     // the item's count: -1 for "*"
};

// Checks `text` for a selection of `rows` × `cols` cells, in this order: any text at all,
// allowed characters, shape (only the totals of lines and items are compared), then every
// item "*" or a whole number within the 32-bit range. The first failing check decides.
PasteParse ParsePasteText(const std::string& text, int rows, int cols, bool allowStar);

}  // namespace qora
