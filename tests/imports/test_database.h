#pragma once
// A database for one test to fill: an SQLite file in a folder of its own, or a schema of its
// own in the PostgreSQL server that the test command started (tests/support/pg_server.sh).
// The test writes its tables through a connection of its own; the import then reads them
// through its own read-only one.

#include "imports/database_source.h"
#include "tests/core/temp_folder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace qora::testing_support {

// The PostgreSQL server the test command started, as its script wrote it down.
struct PgServer {
  QString host;
  int port = 0;
  QString database;
  QString user;
  QString password;
};

inline PgServer TestPgServer() {
  PgServer server;
  QFile file(QStringLiteral(QORA_PG_CONNECTION));
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "no PostgreSQL server for the tests: " << QORA_PG_CONNECTION
                  << " is missing (ctest starts the server; run the tests through ctest)";
    return server;
  }
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QString text = QString::fromUtf8(line);
    const QString key = text.section(u'=', 0, 0);
    const QString value = text.section(u'=', 1);
    if (key == QStringLiteral("host")) server.host = value;
    if (key == QStringLiteral("port")) server.port = value.toInt();
    if (key == QStringLiteral("database")) server.database = value;
    if (key == QStringLiteral("user")) server.user = value;
    if (key == QStringLiteral("password")) server.password = value;
  }
  return server;
}

inline std::string DriverLabel(DatabaseDriver driver) { return DriverName(driver).toStdString(); }

// Lists the source and counts every column, as the dialog does for the columns the user looks at.
inline DatabaseOutcome ListAndCount(const DatabaseRequest& request, ImportListing& listing, QueryCancel& cancel,
                                    int64_t firstRows = SourceCounter::FirstRows) {
  ImportListing listed;
  DatabaseOutcome outcome = ListDatabaseSource(request, DefaultDistinctLimit, listed, cancel);
  if (!outcome.Ok()) return outcome;
  SourceCounter counter(request, listed, cancel, firstRows);
  for (const auto& step : std::vector<std::function<DatabaseOutcome()>>{[&] { return counter.Open(); },
                                                                      [&] { return counter.LookAtFirstRows(); }}) {
    outcome = step();
    if (!outcome.Ok()) return outcome;
  }
  for (size_t v = 0; v < listed.variables.size(); ++v) {
    outcome = counter.CountVariable(static_cast<int>(v));
    if (!outcome.Ok()) return outcome;
  }
  listing = counter.Listing();
  return outcome;
}

class TestDatabase {
 public:
  explicit TestDatabase(DatabaseDriver driver) : driver_(driver), name_(NextName()) {
    QSqlDatabase database;
    if (driver == DatabaseDriver::SQLite) {
      connection_.driver = DatabaseDriver::SQLite;
      connection_.file = QString::fromStdString(folder_.File("cases.db"));
      database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
      database.setDatabaseName(connection_.file);
    } else {
      const PgServer server = TestPgServer();
      connection_.driver = DatabaseDriver::PostgreSQL;
      connection_.host = server.host;
      connection_.port = server.port;
      connection_.database = server.database;
      connection_.user = server.user;
      password_ = server.password;
      database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
      database.setHostName(server.host);
      database.setPort(server.port);
      database.setDatabaseName(server.database);
      database.setUserName(server.user);
      database.setPassword(server.password);
      // Tests run side by side in one database: each has a schema of its own.
      schema_ = QStringLiteral("test_%1_%2").arg(getpid()).arg(name_.section(u'-', -1));
    }
    if (!database.open()) {
      ADD_FAILURE() << "can't open the test database: " << database.lastError().text().toStdString();
      return;
    }
    if (schema_.isEmpty()) return;
    Exec(QStringLiteral("SET client_min_messages TO WARNING"));  // no notice of each table dropped
    Exec(QStringLiteral("CREATE SCHEMA ") + schema_);
  }

  ~TestDatabase() {
    {
      QSqlDatabase database = QSqlDatabase::database(name_, false);
      if (!schema_.isEmpty() && database.isOpen()) QSqlQuery(database).exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema_));
      database.close();
    }
    QSqlDatabase::removeDatabase(name_);
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  DatabaseDriver Driver() const { return driver_; }
  const DatabaseConnection& Connection() const { return connection_; }
  const QString& Password() const { return password_; }

  // The test's own schema in PostgreSQL; empty in SQLite.
  const QString& Schema() const { return schema_; }
  // A table's name as the list of tables shows it: after its schema in PostgreSQL.
  QString Table(const QString& name) const { return SourceText(Source(name)); }
  // The same as SQL names it.
  QString Sql(const QString& name) const {
    return QuotedTableName(*QSqlDatabase::database(name_, false).driver(), schema_, name);
  }
  QString Column(const QString& name) const {
    return QuotedIdentifier(*QSqlDatabase::database(name_, false).driver(), name, QSqlDriver::FieldName);
  }

  bool Exec(const QString& sql) {
    QSqlQuery query(QSqlDatabase::database(name_, false));
    if (query.exec(sql)) return true;
    ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
    return false;
  }

  // The first value the query gives.
  QVariant Value(const QString& sql) {
    QSqlQuery query(QSqlDatabase::database(name_, false));
    if (query.exec(sql) && query.next()) return query.value(0);
    ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
    return {};
  }

  // Makes the table (columns as SQL declares them: "sex TEXT, n INTEGER") and fills it; a
  // null QVariant is NULL.
  void Load(const QString& table, const QString& columns, const std::vector<std::vector<QVariant>>& rows) {
    if (!Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(Sql(table), columns))) return;
    if (rows.empty()) return;
    QSqlDatabase database = QSqlDatabase::database(name_, false);
    database.transaction();
    QStringList marks;
    for (size_t i = 0; i < rows.front().size(); ++i) marks << QStringLiteral("?");
    QSqlQuery insert(database);
    insert.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(Sql(table), marks.join(u',')));
    for (const std::vector<QVariant>& row : rows) {
      for (const QVariant& value : row) insert.addBindValue(value);
      if (!insert.exec()) {
        ADD_FAILURE() << "insert: " << insert.lastError().text().toStdString();
        break;
      }
    }
    database.commit();
  }

  DatabaseSource Source(const QString& table) const { return DatabaseSource{schema_, table, QString()}; }
  DatabaseRequest TableRequest(const QString& table) const { return DatabaseRequest{connection_, password_, Source(table)}; }
  DatabaseRequest SelectRequest(const QString& select) const {
    return DatabaseRequest{connection_, password_, DatabaseSource{QString(), QString(), select}};
  }

 private:
  static QString NextName() {
    static std::atomic<int> next{0};
    return QStringLiteral("qora-test-%1").arg(++next);
  }

  DatabaseDriver driver_;
  TempFolder folder_;
  QString name_;
  QString schema_;
  DatabaseConnection connection_;
  QString password_;
};

}  // namespace qora::testing_support
