#include "imports/recent_connections.h"

#include <algorithm>
#include <array>

namespace qora {

namespace {

const QString Group = QStringLiteral("DatabaseConnections");

constexpr std::array<DatabaseDriver, 3> Drivers = {DatabaseDriver::SQLite, DatabaseDriver::PostgreSQL,
                                                   DatabaseDriver::Odbc};

}  // namespace

std::vector<DatabaseConnection> ReadRecentConnections(QSettings& store) {
  std::vector<DatabaseConnection> connections;
  const int size = store.beginReadArray(Group);
  for (int i = 0; i < size && connections.size() < MaxRecentConnections; ++i) {
    store.setArrayIndex(i);
    const QString driver = store.value(QStringLiteral("Driver")).toString();
    const auto known = std::find_if(Drivers.begin(), Drivers.end(), [&](DatabaseDriver d) { return DriverName(d) == driver; });
    bool portRead = false;
    const int port = store.value(QStringLiteral("Port")).toString().toInt(&portRead);
    if (known == Drivers.end() || !portRead || port < 1 || port > 65535) continue;
    DatabaseConnection connection;
    connection.driver = *known;
    connection.file = store.value(QStringLiteral("File")).toString();
    connection.host = store.value(QStringLiteral("Host")).toString();
    connection.port = port;
    connection.database = store.value(QStringLiteral("Database")).toString();
    connection.dataSource = WithoutPassword(store.value(QStringLiteral("DataSource")).toString());
    connection.user = store.value(QStringLiteral("User")).toString();
    connections.push_back(connection);
  }
  store.endArray();
  return connections;
}

void WriteRecentConnections(QSettings& store, const std::vector<DatabaseConnection>& connections) {
  store.remove(Group);
  store.beginWriteArray(Group, static_cast<int>(connections.size()));
  for (size_t i = 0; i < connections.size(); ++i) {
    const DatabaseConnection& connection = connections[i];
    store.setArrayIndex(static_cast<int>(i));
    store.setValue(QStringLiteral("Driver"), DriverName(connection.driver));
    store.setValue(QStringLiteral("File"), connection.file);
    store.setValue(QStringLiteral("Host"), connection.host);
    store.setValue(QStringLiteral("Port"), QString::number(connection.port));
    store.setValue(QStringLiteral("Database"), connection.database);
    store.setValue(QStringLiteral("DataSource"), WithoutPassword(connection.dataSource));
    store.setValue(QStringLiteral("User"), connection.user);
  }
  store.endArray();
  store.sync();
}

std::vector<DatabaseConnection> WithRecentConnection(std::vector<DatabaseConnection> recent, DatabaseConnection used) {
  used.dataSource = WithoutPassword(used.dataSource);
  std::erase(recent, used);
  recent.insert(recent.begin(), used);
  if (recent.size() > MaxRecentConnections) recent.resize(MaxRecentConnections);
  return recent;
}

}  // namespace qora
