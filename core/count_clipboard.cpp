#include "core/count_clipboard.h"

#include <limits>
#include <utility>

namespace qora {

namespace {

const char* const NotIntegers = "Scores to be pasted must be integers.";

bool AllowedChar(char c, bool allowStar) {
  return (c >= '0' && c <= '9') || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' ||
         (allowStar && c == '*');
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, from.size(), from) == 0) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  text = std::move(out);
}

// Every line end (CR LF, LF CR, lone LF) becomes one carriage return, and the text ends with one.
std::string NormalisedLines(std::string text) {
  ReplaceAll(text, "\r\n", "\r");
  ReplaceAll(text, "\n\r", "\r");
  ReplaceAll(text, "\n", "\r");
  if (text.empty() || text.back() != '\r') text += '\r';
  return text;
}

PasteParse Refusal(PasteProblem problem, std::string message, bool information = false) {
  PasteParse parse;
  parse.problem = problem;
  parse.message = std::move(message);
  parse.information = information;
  return parse;
}

enum class ItemValue { Number, Star, NotInteger, TooLarge };

// "*", or decimal digits after optional leading blanks.
ItemValue ValueOf(const std::string& item, int32_t& value) {
  if (item == "*") {
    value = -1;
    return ItemValue::Star;
  }
  size_t i = 0;
  while (i < item.size() && item[i] == ' ') ++i;
  if (i == item.size()) return ItemValue::NotInteger;
  int64_t number = 0;
  bool tooLarge = false;
  for (; i < item.size(); ++i) {
    const char c = item[i];
    if (c < '0' || c > '9') return ItemValue::NotInteger;
    number = number * 10 + (c - '0');
    if (number > std::numeric_limits<int32_t>::max()) {
      tooLarge = true;
      number = std::numeric_limits<int32_t>::max();  // keep scanning for bad characters
    }
  }
  if (tooLarge) return ItemValue::TooLarge;
  value = static_cast<int32_t>(number);
  return ItemValue::Number;
}

}  // namespace

std::string CountCellText(int32_t count) { return count == -1 ? std::string("*") : std::to_string(count); }

std::string BlockClipboardText(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      text += row[c];
      text += c + 1 < row.size() ? "\t" : "\r\n";
    }
  }
  return text;
}

PasteParse ParsePasteText(const std::string& text, int rows, int cols, bool allowStar) {
  if (text.empty()) return Refusal(PasteProblem::NoText, "There is no text on the Clipboard", true);
  for (const char c : text) {
    if (!AllowedChar(c, allowStar)) return Refusal(PasteProblem::BadCharacters, NotIntegers);
  }
  const std::string lines = NormalisedLines(text);
  int64_t lineEnds = 0;
  int64_t tabs = 0;
  for (const char c : lines) {
    if (c == '\r') ++lineEnds;
    if (c == '\t') ++tabs;
  }
  const int64_t cells = static_cast<int64_t>(rows) * cols;
  if (rows != lineEnds || cells != lineEnds + tabs) {
    return Refusal(PasteProblem::ShapeMismatch, "Area seleted for paste must match items copied.");
  }

  PasteParse parse;
  bool tooLarge = false;
  std::string item;
  for (const char c : lines) {
    if (c != '\t' && c != '\r') {
      item += c;
      continue;
    }
    int32_t value = 0;
    switch (ValueOf(item, value)) {
      case ItemValue::NotInteger:
        return Refusal(PasteProblem::NotInteger, NotIntegers);
      case ItemValue::TooLarge:
        tooLarge = true;
        break;
      case ItemValue::Star:
      case ItemValue::Number:
        break;
    }
    parse.items.push_back(item);
    parse.counts.push_back(value);
    item.clear();
  }
  if (tooLarge) {
    return Refusal(PasteProblem::CountTooLarge, "Scores to be pasted must not exceed " +
                                                    std::to_string(std::numeric_limits<int32_t>::max()) + ".");
  }
  return parse;
}

}  // namespace qora
