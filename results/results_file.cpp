#include "results/results_file.h"

#include "core/file_text.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace qora {

namespace {

// Larger files are not results of this program; reading them would only stall the window.
constexpr qint64 MaxResultsFileBytes = 256 * 1024 * 1024;

// A broken UTF-16 or UTF-32 file can decode to unpaired surrogates, which no file can hold;
// they become replacement characters so that what is shown is also what a save writes.
QString WithoutLoneSurrogates(QString text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      ++i;
    } else if (c.isSurrogate()) {
      text[i] = QChar::ReplacementCharacter;
    }
  }
  return text;
}

QString Decode(const QByteArray& bytes, MarkedEncoding marked) {
  if (marked) {
    QStringDecoder decoder(*marked);
    return WithoutLoneSurrogates(decoder.decode(bytes));
  }
  QStringDecoder utf8(QStringConverter::Utf8);
  QString text = utf8.decode(bytes);
  // Without a mark, bytes that are not UTF-8 come from an 8-bit file; Latin-1 keeps every one.
  if (utf8.hasError()) text = QString::fromLatin1(bytes);
  return text;
}

QString WithLineFeeds(QString text) {
  // A mark repeated after the first one is invisible; kept, it would turn into a mark at the
  // head of the next save and vanish on the read after that.
  while (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return text;
}

}  // namespace

ResultsFileText ReadResultsFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {{}, file.errorString(), {}};
  if (file.size() > MaxResultsFileBytes) return {{}, QStringLiteral("the file is too large for a results file"), {}};
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return {{}, file.errorString(), {}};
  const MarkedEncoding marked = QStringConverter::encodingForData(bytes);
  return {WithLineFeeds(Decode(bytes, marked)), {}, marked};
}

QString WriteResultsFile(const QString& fileName, const QString& text, MarkedEncoding marked) {
  QString withBreaks = text;
  if (!text.isEmpty()) {
    withBreaks.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    withBreaks += QStringLiteral("\r\n");
  }
  QByteArray bytes;
  if (marked) {
    // A file opened with a mark goes back in its own encoding, so that the program that
    // wrote it reads it as before.
    bytes = QStringEncoder(*marked, QStringConverter::Flag::WriteBom)(withBreaks);
  } else {
    bytes = withBreaks.toUtf8();
  }
  const FileOutcome outcome =
      WriteFileAtomically(fileName.toStdString(), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  return outcome.ok ? QString() : QString::fromStdString(outcome.message);
}

}  // namespace qora
