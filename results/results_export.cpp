#include "results/results_export.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace qora {

namespace {

const char* const Eol = "\r\n";

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// The code point of the UTF-8 sequence at `at` and its length; a byte that starts no valid
// sequence counts as itself, one byte long.
std::pair<char32_t, std::size_t> CodePointAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return {lead, 1};
  char32_t point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next >> 6) != 0x2) return {lead, 1};
    point = (point << 6) | (next & 0x3F);
  }
  return {point, length};
}

std::string Base64(std::string_view bytes) {
  static constexpr char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += Digits[v >> 18];
    out += Digits[(v >> 12) & 63];
    out += Digits[(v >> 6) & 63];
    out += Digits[v & 63];
  }
  if (const std::size_t left = bytes.size() - i; left > 0) {
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (left == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += Digits[v >> 18];
    out += Digits[(v >> 12) & 63];
    out += left == 2 ? Digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// ---- Markdown ----

bool IsMarkdownSpecial(char c) {
  switch (c) {
    case '\\': case '`': case '*': case '_': case '{': case '}': case '[': case ']': case '<': case '>':
    case '#': case '|': case '~': case '^': case '&': case '$':
      return true;
    default:
      return false;
  }
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A paragraph must not open a list, a rule or a heading by what it starts with.
std::string MarkdownParagraph(std::string_view line) {
  const std::string_view text = Trimmed(line);
  std::string escaped = MarkdownEscaped(text);
  if (!escaped.empty() && (escaped.front() == '-' || escaped.front() == '+' || escaped.front() == '=')) {
    escaped.insert(0, 1, '\\');
  } else {
    std::size_t digits = 0;
    while (digits < escaped.size() && escaped[digits] >= '0' && escaped[digits] <= '9') ++digits;
    if (digits > 0 && digits < escaped.size() && (escaped[digits] == '.' || escaped[digits] == ')')) {
      escaped.insert(digits, 1, '\\');
    }
  }
  return escaped;
}

void AppendMarkdownRow(std::string& out, const std::vector<std::string>& row) {
  out += '|';
  for (const std::string& cell : row) out.append(" ").append(MarkdownEscaped(Trimmed(cell))).append(" |");
  out += Eol;
}

void AppendMarkdownTable(std::string& out, const ResultsTable& table) {
  if (!table.Caption.empty()) out.append("Table: ").append(MarkdownEscaped(Trimmed(table.Caption))).append(Eol).append(Eol);
  // A pipe table always has a heading row; one of empty cells stands for none.
  std::size_t next = 0;
  if (table.HasHeading) {
    AppendMarkdownRow(out, table.Rows[next++]);
  } else {
    AppendMarkdownRow(out, std::vector<std::string>(table.Columns));
  }
  out += '|';
  for (std::size_t c = 0; c < table.Columns; ++c) out += table.NumberColumns[c] ? " ---: |" : " --- |";
  out += Eol;
  for (; next < table.Rows.size(); ++next) AppendMarkdownRow(out, table.Rows[next]);
  out += Eol;
}

// ---- LaTeX ----

// Characters beyond ASCII that LaTeX without extra packages cannot set as they are.
std::string_view LatexOfCodePoint(char32_t point) {
  switch (point) {
    case 0x00B2: return "\\textsuperscript{2}";
    case 0x00B3: return "\\textsuperscript{3}";
    case 0x00B9: return "\\textsuperscript{1}";
    case 0x00B0: return "$^\\circ$";
    case 0x00B1: return "$\\pm$";
    case 0x00B5: return "$\\mu$";
    case 0x00B7: return "$\\cdot$";
    case 0x00D7: return "$\\times$";
    case 0x2013: return "--";
    case 0x2014: return "---";
    case 0x2020: return "\\dag{}";
    case 0x2021: return "\\ddag{}";
    case 0x2026: return "\\ldots{}";
    case 0x2212: return "$-$";
    case 0x221A: return "$\\surd$";
    case 0x221E: return "$\\infty$";
    case 0x2260: return "$\\neq$";
    case 0x2264: return "$\\leq$";
    case 0x2265: return "$\\geq$";
    default: break;
  }
  // Greek capitals from U+0391, small letters from U+03B1; capitals shaped like Latin ones are
  // set as those.
  static constexpr std::array<std::string_view, 25> Capitals{
      "A", "B", "$\\Gamma$", "$\\Delta$", "E", "Z", "H", "$\\Theta$", "I", "K", "$\\Lambda$", "M", "N",
      "$\\Xi$", "O", "$\\Pi$", "P", "", "$\\Sigma$", "T", "$\\Upsilon$", "$\\Phi$", "X", "$\\Psi$", "$\\Omega$"};
  static constexpr std::array<std::string_view, 25> Smalls{
      "$\\alpha$", "$\\beta$", "$\\gamma$", "$\\delta$", "$\\epsilon$", "$\\zeta$", "$\\eta$", "$\\theta$",
      "$\\iota$", "$\\kappa$", "$\\lambda$", "$\\mu$", "$\\nu$", "$\\xi$", "o", "$\\pi$", "$\\rho$",
      "$\\varsigma$", "$\\sigma$", "$\\tau$", "$\\upsilon$", "$\\phi$", "$\\chi$", "$\\psi$", "$\\omega$"};
  if (point >= 0x0391 && point <= 0x03A9) return Capitals[point - 0x0391];
  if (point >= 0x03B1 && point <= 0x03C9) return Smalls[point - 0x03B1];
  return {};
}

// A cell at the start of a row follows \\ or a rule, which would take a leading [ or * as
// their own argument.
void ProtectRowStart(std::string& text) {
  if (!text.empty() && (text.front() == '[' || text.front() == '*')) text.insert(0, "{}");
}

// A number split at its decimal point for an r@{}l column pair: "12.34" is "12" and ".34".
// Its signs are set as in mathematics, the minus longer than a hyphen.
std::string LatexNumberCells(std::string_view number) {
  const std::size_t point = number.find_first_of(".,");
  const std::string_view whole = number.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : number.substr(point);
  std::string out;
  std::size_t at = 0;
  for (; at < whole.size() && (whole[at] == '<' || whole[at] == '>' || whole[at] == '-' || whole[at] == '+'); ++at) {
    out.append("$").append(1, whole[at]).append("$");
  }
  out.append(LatexEscaped(whole.substr(at))).append(" & ").append(LatexEscaped(fraction));
  return out;
}

void AppendLatexRow(std::string& out, const ResultsTable& table, const std::vector<std::string>& row, bool heading) {
  for (std::size_t c = 0; c < row.size(); ++c) {
    std::string cell;
    if (!table.NumberColumns[c]) {
      cell = LatexEscaped(row[c]);
    } else if (!heading && IsNumberText(row[c])) {
      cell = LatexNumberCells(row[c]);
    } else if (row[c].empty()) {
      cell = " & ";
    } else {
      cell = "\\multicolumn{2}{c}{" + LatexEscaped(row[c]) + "}";
    }
    if (c == 0) ProtectRowStart(cell);
    if (c > 0) out += " & ";
    out += cell;
  }
  out.append(" \\\\").append(Eol);
}

void AppendLatexTable(std::string& out, const ResultsTable& table) {
  out.append("\\begin{table}[htbp]").append(Eol).append("\\centering").append(Eol);
  if (!table.Caption.empty()) out.append("\\caption{").append(LatexEscaped(table.Caption)).append("}").append(Eol);
  out += "\\begin{tabular}{";
  for (std::size_t c = 0; c < table.Columns; ++c) out += table.NumberColumns[c] ? "r@{}l" : "l";
  out.append("}").append(Eol).append("\\toprule").append(Eol);
  std::size_t next = 0;
  if (table.HasHeading) {
    AppendLatexRow(out, table, table.Rows[next++], true);
    out.append("\\midrule").append(Eol);
  }
  for (; next < table.Rows.size(); ++next) AppendLatexRow(out, table, table.Rows[next], false);
  out.append("\\bottomrule").append(Eol).append("\\end{tabular}").append(Eol).append("\\end{table}").append(Eol).append(Eol);
}

}  // namespace

std::optional<ExportFormat> ExportFormatOfName(std::string_view fileName) {
  if (EndsWithIgnoringCase(fileName, ".html") || EndsWithIgnoringCase(fileName, ".htm")) return ExportFormat::Html;
  if (EndsWithIgnoringCase(fileName, ".odt")) return ExportFormat::OpenDocument;
  if (EndsWithIgnoringCase(fileName, ".md")) return ExportFormat::Markdown;
  if (EndsWithIgnoringCase(fileName, ".tex")) return ExportFormat::Latex;
  return std::nullopt;
}

std::string MarkdownEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    if (IsMarkdownSpecial(c)) out += '\\';
    if (c == '\t') {
      out += ' ';
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      out += c;
    }
  }
  return out;
}

std::string LatexEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const auto [point, length] = CodePointAt(text, at);
      const std::string_view spelled = LatexOfCodePoint(point);
      if (spelled.empty()) {
        out.append(text.substr(at, length));
      } else {
        out.append(spelled);
      }
      at += length;
      continue;
    }
    switch (c) {
      case '\\': out += "\\textbackslash{}"; break;
      case '&': case '%': case '$': case '#': case '_': case '{': case '}':
        out += '\\';
        out += c;
        break;
      case '~': out += "\\textasciitilde{}"; break;
      case '^': out += "\\textasciicircum{}"; break;
      case '<': out += "$<$"; break;
      case '>': out += "$>$"; break;
      case '|': out += "$|$"; break;
      case '\t': out += ' '; break;
      // "--" would be set as a dash.
      case '-': out += at + 1 < text.size() && text[at + 1] == '-' ? "-{}" : "-"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
        break;
    }
    ++at;
  }
  return out;
}

std::string ResultsHtml(std::string_view text, const ResultsPictures& pictures, const std::string& title) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const ResultsPiece& piece : ParseResultsText(text)) {
    switch (piece.kind) {
      case ResultsPiece::Kind::Table:
        out += HtmlTable(piece.Table);
        break;
      case ResultsPiece::Kind::Picture:
        if (const auto kept = pictures.find(piece.PictureId); kept != pictures.end()) {
          const std::string alt = HtmlEscaped(kept->second.Title);
          out.append("<figure>").append(Eol);
          out.append("<img src=\"data:image/svg+xml;base64,").append(Base64(kept->second.Svg));
          out.append("\" alt=\"").append(alt).append("\"/>").append(Eol);
          out.append("<figcaption>").append(alt).append("</figcaption>").append(Eol);
          out.append("</figure>").append(Eol);
          break;
        }
        [[fallthrough]];
      case ResultsPiece::Kind::Paragraph:
        out.append("<p>").append(HtmlEscaped(piece.Text)).append("</p>").append(Eol);
        break;
    }
  }
  return HtmlDocument(title, out);
}

std::string ResultsMarkdown(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const ResultsPiece& piece : ParseResultsText(text)) {
    if (piece.kind == ResultsPiece::Kind::Table) {
      AppendMarkdownTable(out, piece.Table);
    } else {
      out.append(MarkdownParagraph(piece.Text)).append(Eol).append(Eol);
    }
  }
  return out;
}

std::string ResultsLatex(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2 + 512);
  out.append("\\documentclass{article}").append(Eol);
  out.append("\\usepackage[utf8]{inputenc}").append(Eol);
  out.append("\\usepackage{booktabs}").append(Eol);
  out.append("\\setlength{\\parindent}{0pt}").append(Eol);
  out.append("\\begin{document}").append(Eol).append(Eol);
  for (const ResultsPiece& piece : ParseResultsText(text)) {
    if (piece.kind == ResultsPiece::Kind::Table) {
      AppendLatexTable(out, piece.Table);
    } else {
      out.append(LatexEscaped(piece.Text)).append(Eol).append(Eol);
    }
  }
  out.append("\\end{document}").append(Eol);
  return out;
}

}  // namespace qora
