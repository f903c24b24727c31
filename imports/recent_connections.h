#pragma once
// The database connections used last, remembered in the settings store without passwords.

#include "imports/database_source.h"

#include <QSettings>

#include <vector>

namespace qora {

constexpr size_t MaxRecentConnections = 8;

// The remembered connections, the latest first; entries that don't read are skipped.
std::vector<DatabaseConnection> ReadRecentConnections(QSettings& store);
void WriteRecentConnections(QSettings& store, const std::vector<DatabaseConnection>& connections);

// `used` first, the others after it without a copy of it, at most MaxRecentConnections. An
// ODBC data source loses any password part first.
std::vector<DatabaseConnection> WithRecentConnection(std::vector<DatabaseConnection> recent, DatabaseConnection used);

}  // namespace qora
