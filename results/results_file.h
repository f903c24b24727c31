#pragma once
// Reading and writing the results text file: UTF-8 without a byte-order mark and CR LF after
// every line when written; UTF-8, or whatever a byte-order mark names, when read.

#include <QString>

namespace qora {

struct ResultsFileText {
  QString text;   // lines separated by '\n', without a break after the last line
  QString error;  // empty when the file was read
};

ResultsFileText ReadResultsFile(const QString& fileName);

// Replaces the file atomically; returns why it failed, or an empty text. On failure the file
// that was there is left as it was.
QString WriteResultsFile(const QString& fileName, const QString& text);

}  // namespace qora
