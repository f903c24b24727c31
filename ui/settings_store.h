#pragma once
// The values that outlive a run, in the per-user settings store. On Windows they land under
// HKEY_CURRENT_USER\Software\QORA for Windows\QORA; elsewhere in the platform's equivalent.

#include "core/settings.h"

#include <QSettings>
#include <QString>

#include <array>
#include <utility>
#include <vector>

namespace qora {

struct TStoredSettings {
  TQoraSettings settings;  // indices, digits, separator choice and WriteLog
  QString dataDirectory;
  std::array<QString, 5> lastFiles;
  int mainFontSize = 10;
  QString mainFontName;
  int resuFontSize = 10;
  QString resuFontName;
};

// The store's organisation and application names (the key and its section).
inline constexpr char SettingsOrganization[] = "QORA for Windows";
inline constexpr char SettingsApplication[] = "QORA";

// Reads every value; a missing or malformed value, or one out of its range, gives its
// default. `defaultDirectory` stands in for a missing "DataDirectory".
TStoredSettings ReadStoredSettings(const QString& defaultDirectory);
// The same from a given store (an INI file, say).
TStoredSettings ReadStoredSettings(const QSettings& store, const QString& defaultDirectory);

// Writes every value as text (integers in decimal, flags as "0" or "1") through the
// program's one atomic writer, keeping any other entries of the store, and reads the store
// back. Returns the message naming the file and the reason when it could not be written
// (the old store is then left as it was), or an empty text.
QString WriteStoredSettings(const TStoredSettings& stored);

// The store's text with `values` (key, text) in its [General] section; the other lines of
// `existing` are kept.
QByteArray SettingsFileText(const QByteArray& existing, const std::vector<std::pair<QString, QString>>& values);

}  // namespace qora
