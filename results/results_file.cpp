#include "results/results_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace qora {

namespace {

// Larger files are not results of this program; reading them would only stall the window.
constexpr qint64 MaxResultsFileBytes = 256 * 1024 * 1024;

QString Decode(const QByteArray& bytes) {
  if (const auto marked = QStringConverter::encodingForData(bytes)) {
    QStringDecoder decoder(*marked);
    return decoder.decode(bytes);
  }
  QStringDecoder utf8(QStringConverter::Utf8);
  QString text = utf8.decode(bytes);
  // Without a mark, bytes that are not UTF-8 come from an 8-bit file; Latin-1 keeps every one.
  if (utf8.hasError()) text = QString::fromLatin1(bytes);
  return text;
}

QString WithLineFeeds(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return text;
}

}  // namespace

ResultsFileText ReadResultsFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {{}, file.errorString()};
  if (file.size() > MaxResultsFileBytes) return {{}, QStringLiteral("the file is too large for a results file")};
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return {{}, file.errorString()};
  return {WithLineFeeds(Decode(bytes)), {}};
}

QString WriteResultsFile(const QString& fileName, const QString& text) {
  QByteArray bytes;
  if (!text.isEmpty()) {
    QString withBreaks = text;
    withBreaks.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    withBreaks += QStringLiteral("\r\n");
    bytes = withBreaks.toUtf8();
  }
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (file.write(bytes) != bytes.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return reason;
  }
  if (!file.commit()) return file.errorString();
  return {};
}

}  // namespace qora
