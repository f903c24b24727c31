#pragma once
// Tables from databases through Qt's SQL drivers: SQLite files, PostgreSQL servers and ODBC
// data sources. The database does the counting: the program sends one GROUP BY query and
// receives only the cells.
//
// Every function that talks to a database opens a read-only connection of its own on the
// thread that calls it and closes it before returning, so the work can run on a thread of its
// own while a window waits. None of them writes results lines: those belong to the windows'
// thread, which writes them with the Report functions afterwards.

#include "core/contable.h"
#include "core/settings.h"
#include "imports/case_tabulator.h"
#include "imports/import_source.h"
#include "imports/query_cancel.h"

#include <QSqlDriver>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace qora {

enum class DatabaseDriver { SQLite, PostgreSQL, Odbc };

struct DatabaseConnection {
  DatabaseDriver driver = DatabaseDriver::SQLite;
  QString file;  // SQLite
  QString host = QStringLiteral("localhost");  // PostgreSQL
  int port = 5432;
  QString database;
  QString dataSource;  // ODBC: a data source name, or a connection string without a password
  QString user;        // PostgreSQL and ODBC

  bool operator==(const DatabaseConnection&) const = default;
};

// Where the cases come from: a table or view the database listed, or a SELECT the user typed.
struct DatabaseSource {
  QString schema;  // the table's schema where the database names one; empty for the default
  QString table;   // one name, whatever it holds: a dot in it divides nothing
  QString select;  // used when `table` is empty
};

struct DatabaseRequest {
  DatabaseConnection connection;
  QString password;  // held in memory for one import, never stored, shown or written
  DatabaseSource source;
};

struct DatabaseOutcome {
  std::string problem;  // why the work stopped, with the driver's reason; empty when it went through
  bool cancelled = false;
  bool Ok() const { return problem.empty() && !cancelled; }
};

// What an import brought: the table, the query that counted it, and the counts of the cases.
struct DatabaseImport {
  TConTableRec table;
  QString query;
  std::unique_ptr<CaseTabulator> tabulator;
};

// "SQLite", "PostgreSQL", "ODBC": also how the settings store names a recent connection's driver.
QString DriverName(DatabaseDriver driver);
// How messages and results name a database: "survey.db", "ann@localhost:5432/survey",
// "ann@Survey". Never holds a password.
QString DatabaseName(const DatabaseConnection& connection);
// An ODBC data source without any PWD= or PASSWORD= part, so that it can be shown and stored.
QString WithoutPassword(const QString& dataSource);
// How messages and results name the source: the table's name after its schema, or the SELECT,
// on one line.
QString SourceText(const DatabaseSource& source);

// The name as exactly one identifier in the driver's quotes. Qt's drivers pass a name that
// starts or ends with a quote through unquoted, and split a name at a dot; such names are
// quoted the same way by hand.
QString QuotedIdentifier(const QSqlDriver& driver, const QString& name, QSqlDriver::IdentifierType type);
// A table's name after its schema, each one identifier.
QString QuotedTableName(const QSqlDriver& driver, const QString& schema, const QString& table);

// The tables and views of the database, in the order of their names, as sources. Asked of the
// database's own catalog where it has one, so that a file that is no database is reported.
DatabaseOutcome ListDatabaseTables(const DatabaseConnection& connection, const QString& password,
                                   std::vector<DatabaseSource>& tables, QueryCancel& cancel);

// Lists the source's columns as variables, with their distinct values counted by the database
// up to `distinctLimit`. `columnsDone`, when given, counts the columns as they are done.
DatabaseOutcome ListDatabaseSource(const DatabaseRequest& request, int32_t distinctLimit, ImportListing& listing,
                                   QueryCancel& cancel, std::atomic<int>* columnsDone = nullptr);

// Counts the chosen variables' cases with one GROUP BY query and builds the table: levels in
// their natural order (numbers by value, texts by their characters), NULL as missing.
DatabaseOutcome ImportDatabaseSource(const DatabaseRequest& request, const ImportListing& listing,
                                     const ImportChoice& choice, DatabaseImport& imported, QueryCancel& cancel);

// Writes a refusal naming the database to the results; returns the text for the message box.
std::string ReportDatabaseRefusal(const DatabaseConnection& connection, const std::string& problem,
                                  const ResultsSink& results);

// Writes what was imported: the driver, the database, the source, the query, and the cases.
void ReportDatabaseImport(const DatabaseRequest& request, const ImportListing& listing, const ImportChoice& choice,
                          const DatabaseImport& imported, const ResultsSink& results);

}  // namespace qora
