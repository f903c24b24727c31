#include "ui/settings_store.h"

#include "core/file_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <memory>

namespace qora {

namespace {

const QString DefaultFontName = QStringLiteral("MS Sans Serif");
constexpr int DefaultFontSize = 10;

std::unique_ptr<QSettings> OpenStore() {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(SettingsOrganization),
                   QString::fromLatin1(SettingsApplication));
}

// The stored integer when it reads as one and lies in [low, high]; otherwise `fallback`.
int ReadInt(const QSettings& store, const QString& name, int fallback, int low, int high) {
  bool ok = false;
  const int value = store.value(name).toString().trimmed().toInt(&ok);
  return ok && value >= low && value <= high ? value : fallback;
}

QString ReadText(const QSettings& store, const QString& name, const QString& fallback) {
  const QVariant value = store.value(name);
  return value.isValid() ? value.toString() : fallback;
}

QString LastFileKey(std::size_t index) { return QStringLiteral("LastFile%1").arg(index + 1); }

}  // namespace

TStoredSettings ReadStoredSettings(const QString& defaultDirectory) {
  const auto opened = OpenStore();
  return ReadStoredSettings(*opened, defaultDirectory);
}

TStoredSettings ReadStoredSettings(const QSettings& store, const QString& defaultDirectory) {
  TStoredSettings stored;
  TQoraSettings& s = stored.settings;
  stored.dataDirectory = ReadText(store, QStringLiteral("DataDirectory"), defaultDirectory);
  s.ConvergeIndex = ReadInt(store, QStringLiteral("ConvergeIndex"), 0, 0, 2);
  s.MaxIterIndex = ReadInt(store, QStringLiteral("MaxIterIndex"), 2, 0, 3);
  s.DigitsG2 = ReadInt(store, QStringLiteral("DigitsG2"), 1, 0, 5);
  s.DigitsRaw = ReadInt(store, QStringLiteral("DigitsRaw"), 0, 0, 5);
  s.DigitsAdj = ReadInt(store, QStringLiteral("DigitsAdj"), 2, 0, 5);
  s.DecSepIndex = ReadInt(store, QStringLiteral("DecSepIndex"), 0, 0, 2);
  s.WriteLog = ReadInt(store, QStringLiteral("WriteLog"), 0, 0, 1) == 1;
  s.ExactDf = ReadInt(store, QStringLiteral("ExactDf"), 0, 0, 1) == 1;
  s.InfoCriteria = ReadInt(store, QStringLiteral("InfoCriteria"), 0, 0, 1) == 1;
  s.FisherExact = ReadInt(store, QStringLiteral("FisherExact"), 0, 0, 1) == 1;
  s.AssociationMeasures = ReadInt(store, QStringLiteral("AssociationMeasures"), 0, 0, 1) == 1;
  s.ResidualPValues = ReadInt(store, QStringLiteral("ResidualPValues"), 0, 0, 1) == 1;
  s.StratifiedTests = ReadInt(store, QStringLiteral("StratifiedTests"), 0, 0, 1) == 1;
  s.SquareTableTests = ReadInt(store, QStringLiteral("SquareTableTests"), 0, 0, 1) == 1;
  s.ExactPValues = ReadInt(store, QStringLiteral("ExactPValues"), 0, 0, 1) == 1;
  for (std::size_t i = 0; i < stored.lastFiles.size(); ++i) {
    stored.lastFiles[i] = ReadText(store, LastFileKey(i), QString());
  }
  // Sizes outside this range would make every window unusable.
  stored.mainFontSize = ReadInt(store, QStringLiteral("MainFontSize"), DefaultFontSize, 4, 72);
  stored.mainFontName = ReadText(store, QStringLiteral("MainFontName"), DefaultFontName);
  stored.resuFontSize = ReadInt(store, QStringLiteral("ResuFontSize"), DefaultFontSize, 4, 72);
  stored.resuFontName = ReadText(store, QStringLiteral("ResuFontName"), DefaultFontName);
  if (stored.mainFontName.trimmed().isEmpty()) stored.mainFontName = DefaultFontName;
  if (stored.resuFontName.trimmed().isEmpty()) stored.resuFontName = DefaultFontName;
  return stored;
}

namespace {

// A value as the store's reader takes it back: quoted, so that commas, semicolons and blanks
// at the edges stay part of it, with backslashes, quotes and control characters escaped, and
// a leading "@" doubled (the reader takes "@..." for a typed value).
QByteArray QuotedValue(const QString& value) {
  QString quoted = QStringLiteral("\"");
  if (value.startsWith(QLatin1Char('@'))) quoted += QLatin1Char('@');
  bool afterHexEscape = false;
  for (const QChar ch : value) {
    const char16_t c = ch.unicode();
    const bool hexDigit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (c < 0x20 || (afterHexEscape && hexDigit)) {
      // A hex escape reads every hex digit after it, so a digit right after one is escaped too.
      quoted += QStringLiteral("\\x") + QString::number(c, 16);
      afterHexEscape = true;
      continue;
    }
    if (c == '"' || c == '\\') quoted += QLatin1Char('\\');
    quoted += ch;
    afterHexEscape = false;
  }
  quoted += QLatin1Char('"');
  return quoted.toUtf8();
}

}  // namespace

QByteArray SettingsFileText(const QByteArray& existing, const std::vector<std::pair<QString, QString>>& values) {
  QByteArray general = "[General]\n";
  for (const auto& [key, value] : values) general += key.toUtf8() + '=' + QuotedValue(value) + '\n';
  QByteArray otherSections;
  bool inGeneral = true;  // lines before the first section belong to [General]
  for (QByteArray line : existing.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    const QByteArray trimmed = line.trimmed();
    if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
      inGeneral = trimmed == "[General]";
      if (!inGeneral) otherSections += line + '\n';
      continue;
    }
    if (!inGeneral) {
      otherSections += line + '\n';
      continue;
    }
    const QByteArray key = trimmed.left(trimmed.indexOf('=')).trimmed();
    const bool ours = std::any_of(values.begin(), values.end(), [&](const auto& v) { return v.first.toUtf8() == key; });
    if (!ours && !trimmed.isEmpty()) general += line + '\n';
  }
  return otherSections.isEmpty() ? general : general + '\n' + otherSections;
}

QString WriteStoredSettings(const TStoredSettings& stored) {
  const TQoraSettings& s = stored.settings;
  std::vector<std::pair<QString, QString>> values;
  const auto put = [&values](const QString& key, const QString& value) { values.emplace_back(key, value); };
  const auto number = [](int value) { return QString::number(value); };
  const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
  put(QStringLiteral("DataDirectory"), stored.dataDirectory);
  put(QStringLiteral("ConvergeIndex"), number(s.ConvergeIndex));
  put(QStringLiteral("MaxIterIndex"), number(s.MaxIterIndex));
  put(QStringLiteral("DigitsG2"), number(s.DigitsG2));
  put(QStringLiteral("DigitsRaw"), number(s.DigitsRaw));
  put(QStringLiteral("DigitsAdj"), number(s.DigitsAdj));
  put(QStringLiteral("DecSepIndex"), number(s.DecSepIndex));
  put(QStringLiteral("WriteLog"), flag(s.WriteLog));
  put(QStringLiteral("ExactDf"), flag(s.ExactDf));
  put(QStringLiteral("InfoCriteria"), flag(s.InfoCriteria));
  put(QStringLiteral("FisherExact"), flag(s.FisherExact));
  put(QStringLiteral("AssociationMeasures"), flag(s.AssociationMeasures));
  put(QStringLiteral("ResidualPValues"), flag(s.ResidualPValues));
  put(QStringLiteral("StratifiedTests"), flag(s.StratifiedTests));
  put(QStringLiteral("SquareTableTests"), flag(s.SquareTableTests));
  put(QStringLiteral("ExactPValues"), flag(s.ExactPValues));
  for (std::size_t i = 0; i < stored.lastFiles.size(); ++i) put(LastFileKey(i), stored.lastFiles[i]);
  put(QStringLiteral("MainFontSize"), number(stored.mainFontSize));
  put(QStringLiteral("MainFontName"), stored.mainFontName);
  put(QStringLiteral("ResuFontSize"), number(stored.resuFontSize));
  put(QStringLiteral("ResuFontName"), stored.resuFontName);

  // The store's own writer reports success on a full disk and then leaves an empty file, so
  // the text goes through the program's writer; the store only reads.
  const QString path = OpenStore()->fileName();
  const QFileInfo file(path);
  const auto failure = [&](const QString& reason) {
    return QStringLiteral("Cannot save %1 in %2: %3.").arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()), reason);
  };
  QByteArray existing;
  if (QFile old(path); old.exists()) {
    if (!old.open(QIODevice::ReadOnly)) return failure(old.errorString());
    existing = old.readAll();
  }
  if (!QDir().mkpath(file.absolutePath())) return failure(QStringLiteral("its folder cannot be made"));
  const QByteArray text = SettingsFileText(existing, values);
  const FileOutcome outcome =
      WriteFileAtomically(path.toStdString(), std::string_view(text.constData(), static_cast<size_t>(text.size())));
  if (!outcome.ok) return QString::fromStdString(outcome.message);

  const QSettings written(path, QSettings::IniFormat);
  for (const auto& [key, value] : values) {
    if (written.value(key).toString() != value) return failure(QStringLiteral("it does not read back as written"));
  }
  return {};
}

}  // namespace qora
