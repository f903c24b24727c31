#pragma once
// Reading and writing the results text file: UTF-8 without a byte-order mark and CR LF after
// every line when written; UTF-8, or whatever a byte-order mark names, when read.

#include <QString>
#include <QStringConverter>

#include <optional>

namespace qora {

// The encoding a file's byte-order mark named; none for a file without a mark.
using MarkedEncoding = std::optional<QStringConverter::Encoding>;

struct ResultsFileText {
  QString text;   // lines separated by '\n', without a break after the last line
  QString error;  // empty when the file was read
  MarkedEncoding marked;
};

ResultsFileText ReadResultsFile(const QString& fileName);

// Replaces the file through the program's one atomic writer, in the encoding `marked` names
// with its mark, or else UTF-8 without one. Returns the message naming the file and the
// system's reason when it failed, or an empty text; on failure the old file is left as it was.
QString WriteResultsFile(const QString& fileName, const QString& text, MarkedEncoding marked = {});

}  // namespace qora
