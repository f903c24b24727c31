#include "mainwindow/settings_store.h"

#include <QSettings>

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

void WriteStoredSettings(const TStoredSettings& stored) {
  const auto opened = OpenStore();
  QSettings& store = *opened;
  const TQoraSettings& s = stored.settings;
  const auto number = [](int value) { return QString::number(value); };
  store.setValue(QStringLiteral("DataDirectory"), stored.dataDirectory);
  store.setValue(QStringLiteral("ConvergeIndex"), number(s.ConvergeIndex));
  store.setValue(QStringLiteral("MaxIterIndex"), number(s.MaxIterIndex));
  store.setValue(QStringLiteral("DigitsG2"), number(s.DigitsG2));
  store.setValue(QStringLiteral("DigitsRaw"), number(s.DigitsRaw));
  store.setValue(QStringLiteral("DigitsAdj"), number(s.DigitsAdj));
  store.setValue(QStringLiteral("DecSepIndex"), number(s.DecSepIndex));
  store.setValue(QStringLiteral("WriteLog"), s.WriteLog ? QStringLiteral("1") : QStringLiteral("0"));
  for (std::size_t i = 0; i < stored.lastFiles.size(); ++i) store.setValue(LastFileKey(i), stored.lastFiles[i]);
  store.setValue(QStringLiteral("MainFontSize"), number(stored.mainFontSize));
  store.setValue(QStringLiteral("MainFontName"), stored.mainFontName);
  store.setValue(QStringLiteral("ResuFontSize"), number(stored.resuFontSize));
  store.setValue(QStringLiteral("ResuFontName"), stored.resuFontName);
  store.sync();
}

}  // namespace qora
