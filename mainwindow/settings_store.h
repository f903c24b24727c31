#pragma once
// The values that outlive a run, in the per-user settings store. On Windows they land under
// HKEY_CURRENT_USER\Software\QORA for Windows\QORA; elsewhere in the platform's equivalent.

#include "core/settings.h"

#include <QSettings>
#include <QString>

#include <array>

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

// Writes every value as text: integers in decimal, flags as "0" or "1".
void WriteStoredSettings(const TStoredSettings& stored);

}  // namespace qora
