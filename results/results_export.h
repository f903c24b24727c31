#pragma once
// The results text as a document for a paper: HTML, Markdown and LaTeX. Each run of
// tab-separated lines becomes a real table (heading row, numbers right-aligned, the line above
// as caption), every other line a paragraph, and each format's special characters are
// escaped. The text of every export ends its lines with CR LF.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/results_tables.h"

namespace qora {

enum class ExportFormat { Html, OpenDocument, Markdown, Latex };

// The format a file name's extension asks for (.html or .htm, .odt, .md, .tex), in any case.
std::optional<ExportFormat> ExportFormatOfName(std::string_view fileName);

// A picture kept beside the results for as long as its marker line may stand in them.
struct ResultsPicture {
  std::string Title;
  std::string Svg;  // the picture's SVG document
  std::string Png;  // the same picture as PNG
};
using ResultsPictures = std::map<int, ResultsPicture>;

// A whole HTML document; a marker line whose picture is kept becomes that picture, in SVG.
// `title` is the document's title. The document is also well-formed XML.
std::string ResultsHtml(std::string_view text, const ResultsPictures& pictures, const std::string& title);

// Markdown with pipe tables; a caption is a "Table:" line before its table. Marker lines stay
// as text.
std::string ResultsMarkdown(std::string_view text);

// A LaTeX document that needs only the booktabs package: tables with rules, number columns
// aligned on their decimal points by splitting them into an r and an l column. Marker lines
// stay as text.
std::string ResultsLatex(std::string_view text);

// Text escaped for each format (HTML: HtmlEscaped). Markdown keeps the characters beyond
// ASCII as they are; LaTeX spells ², Greek letters and the mathematical signs as commands.
std::string MarkdownEscaped(std::string_view text);
std::string LatexEscaped(std::string_view text);

}  // namespace qora
