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

// Lists the source's columns as variables from the database's description of them alone,
// without reading a row: their names and types, their distinct values not counted yet, nor the
// cases. A SourceCounter counts them.
DatabaseOutcome ListDatabaseSource(const DatabaseRequest& request, int32_t distinctLimit, ImportListing& listing,
                                   QueryCancel& cancel);

// Counts a listed source's columns' distinct values and its cases, one question at a time, over
// one connection of its own, made on the thread that uses it. A table too large to move is read
// by the database once for each column counted, and only for the columns asked for.
class SourceCounter {
 public:
  // The first rows are looked at before anything else.
  static constexpr int64_t FirstRows = 10'000;

  SourceCounter(const DatabaseRequest& request, ImportListing listing, QueryCancel& cancel,
                int64_t firstRows = FirstRows);
  ~SourceCounter();
  SourceCounter(const SourceCounter&) = delete;
  SourceCounter& operator=(const SourceCounter&) = delete;

  DatabaseOutcome Open();
  // Reads the first rows: a column with more distinct values among them than the limit is
  // counted so; when they are all the rows, every column is counted, and the cases.
  DatabaseOutcome LookAtFirstRows();
  // The distinct values of one column, up to the limit, read by the database; the cases with
  // them when the column has no more values than the limit.
  DatabaseOutcome CountVariable(int variable);

  // The listing with everything counted so far.
  const ImportListing& Listing() const { return listing_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  ImportListing listing_;
  int64_t firstRows_;
};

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
