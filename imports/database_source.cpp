#include "imports/database_source.h"

#include "core/file_text.h"
#include "imports/data_import.h"
#include "imports/distinct_counter.h"
#include "imports/select_text.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qora {

namespace {

const std::string NotImported = "Errors found, nothing imported from the database.";

// Rows between two looks at the cancel flag while a result streams in.
constexpr int RowsPerCancelCheck = 1024;
// A result of at most this many groups comes in one piece; a larger one streams, so that the
// cell limit can stop it before it fills the memory.
constexpr double GroupsInOnePiece = 1'000'000;

std::string ss(const QString& text) { return text.toStdString(); }

// Line breaks and tabs would split a results line; runs of blanks are the drivers' layout.
QString OneLine(const QString& text) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  return QString(text).replace(blanks, QStringLiteral(" ")).trimmed();
}

// The driver's reason: the database's own first line (PostgreSQL adds the query and a caret
// below it), else Qt's.
QString Reason(const QSqlError& error) {
  const QStringList lines = error.databaseText().split(u'\n', Qt::SkipEmptyParts);
  const QString first = lines.isEmpty() ? QString() : OneLine(lines.front());
  return first.isEmpty() ? OneLine(error.driverText()) : first;
}

QString PluginName(DatabaseDriver driver) {
  switch (driver) {
    case DatabaseDriver::SQLite: return QStringLiteral("QSQLITE");
    case DatabaseDriver::PostgreSQL: return QStringLiteral("QPSQL");
    case DatabaseDriver::Odbc: return QStringLiteral("QODBC");
  }
  return {};
}

bool IsNumber(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

// A read-only connection of its own, for the thread that makes it, closed and removed when it
// goes. Queries must be gone before it is.
class Session {
 public:
  Session(const DatabaseConnection& connection, const QString& password, QueryCancel& cancel)
      : connection_(connection), password_(password), cancel_(cancel), name_(NextName()) {}

  ~Session() {
    if (!QSqlDatabase::contains(name_)) return;
    {
      QSqlDatabase database = QSqlDatabase::database(name_, false);
      if (inTransaction_) database.rollback();
      cancel_.UnhookConnection();
      database.close();
    }
    QSqlDatabase::removeDatabase(name_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool Open(DatabaseOutcome& outcome) {
    const QString plugin = PluginName(connection_.driver);
    if (!QSqlDatabase::isDriverAvailable(plugin)) {
      return Fail(outcome, "Qt's " + ss(DriverName(connection_.driver)) + " driver (" + ss(plugin) + ") is not installed.");
    }
    if (connection_.driver == DatabaseDriver::SQLite && !QFileInfo(connection_.file).isFile()) {
      // Opened read-only, SQLite would only say that it can't open the file.
      return Fail(outcome, "the database file " + ss(connection_.file) + " does not exist.");
    }
    QSqlDatabase database = QSqlDatabase::addDatabase(plugin, name_);
    Configure(database);
    if (!database.open()) return Fail(outcome, "the connection failed: " + ss(Reason(database.lastError())));
    cancel_.HookConnection(database);
    database.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (connection_.driver == DatabaseDriver::PostgreSQL) {
      if (!database.transaction()) return Fail(outcome, "no transaction: " + ss(Reason(database.lastError())));
      inTransaction_ = true;
      QSqlQuery readOnly(database);
      if (!Run(readOnly, QStringLiteral("SET TRANSACTION READ ONLY"), outcome)) return false;
    }
    return true;
  }

  QSqlDatabase Database() const { return QSqlDatabase::database(name_, false); }
  const QSqlDriver& Driver() const { return *Database().driver(); }

  // How a query's rows come: one by one as the server sends them, or all in one piece.
  enum class Rows { Streamed, InOnePiece };

  // Runs `sql`. On failure or cancel `outcome` says which.
  bool Run(QSqlQuery& query, const QString& sql, DatabaseOutcome& outcome, Rows rows = Rows::Streamed) {
    if (cancel_.Cancelled()) return Cancelled(outcome);
    // Streamed, Qt's PostgreSQL driver takes a result of its own for every row; the other
    // drivers would keep a copy of every row when not streaming.
    query.setForwardOnly(rows == Rows::Streamed || connection_.driver != DatabaseDriver::PostgreSQL);
    bool ran = false;
    if (connection_.driver == DatabaseDriver::Odbc) {
      // ODBC cancels a statement: it must exist, prepared, before it runs.
      ran = query.prepare(sql);
      if (ran) {
        cancel_.HookStatement(query);
        ran = query.exec();
        cancel_.UnhookStatement();
      }
    } else {
      ran = query.exec(sql);
    }
    if (cancel_.Cancelled()) return Cancelled(outcome);
    if (!ran) return Fail(outcome, "the query failed: " + ss(Reason(query.lastError())));
    return true;
  }

  // After the last row: a result that stopped early is a failure, never a short result.
  bool Finished(const QSqlQuery& query, DatabaseOutcome& outcome) {
    if (cancel_.Cancelled()) return Cancelled(outcome);
    if (query.lastError().type() != QSqlError::NoError) {
      return Fail(outcome, "the query failed: " + ss(Reason(query.lastError())));
    }
    return true;
  }

  bool Cancelled(DatabaseOutcome& outcome) const {
    outcome.cancelled = true;
    return false;
  }

  QueryCancel& Cancel() { return cancel_; }

  // The source as the FROM clause names it. A line end before the closing parenthesis keeps
  // a comment at the end of the user's SELECT from hiding the rest of the query.
  QString From(const DatabaseSource& source) const {
    if (!source.table.isEmpty()) return QuotedTableName(Driver(), source.schema, source.table);
    return QStringLiteral("(") + QString::fromStdString(TrimmedSelect(ss(source.select))) + QStringLiteral("\n) qora_cases");
  }

  // Where the database understands LIMIT, the distinct values stop there; elsewhere the rows
  // are simply not fetched beyond it.
  QString Limit(int64_t rows) const {
    switch (Driver().dbmsType()) {
      case QSqlDriver::SQLite:
      case QSqlDriver::PostgreSQL:
      case QSqlDriver::MySqlServer:
        return QStringLiteral(" LIMIT %1").arg(rows);
      default:
        return {};
    }
  }

  QString Quoted(const QString& column) const { return QuotedIdentifier(Driver(), column, QSqlDriver::FieldName); }

 private:
  static QString NextName() {
    static std::atomic<int> next{0};
    return QStringLiteral("qora-import-%1").arg(++next);
  }

  static bool Fail(DatabaseOutcome& outcome, std::string problem) {
    outcome.problem = std::move(problem);
    return false;
  }

  void Configure(QSqlDatabase& database) const {
    switch (connection_.driver) {
      case DatabaseDriver::SQLite:
        database.setDatabaseName(connection_.file);
        database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        break;
      case DatabaseDriver::PostgreSQL:
        database.setHostName(connection_.host);
        database.setPort(connection_.port);
        database.setDatabaseName(connection_.database);
        database.setUserName(connection_.user);
        database.setPassword(password_);
        // Read-only for the whole session too, whatever the user's SELECT calls.
        database.setConnectOptions(
            QStringLiteral("connect_timeout=15;options='-c default_transaction_read_only=on'"));
        break;
      case DatabaseDriver::Odbc:
        database.setDatabaseName(connection_.dataSource);
        database.setUserName(connection_.user);
        database.setPassword(password_);
        database.setConnectOptions(
            QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY;SQL_ATTR_LOGIN_TIMEOUT=15"));
        break;
    }
  }

  const DatabaseConnection& connection_;
  const QString& password_;
  QueryCancel& cancel_;
  QString name_;
  bool inTransaction_ = false;
};

std::string WhyNotSource(const DatabaseSource& source) {
  if (!source.table.isEmpty()) return {};
  return WhyNotOneSelect(ss(source.select));
}

// A number read straight from the value the driver made, without Qt's general conversion,
// which costs more than the rest of a cell's import; text is converted as a last resort.
double NumberOf(const QVariant& value, bool& ok) {
  ok = true;
  const void* data = value.constData();
  switch (value.metaType().id()) {
    case QMetaType::Int: return *static_cast<const int*>(data);
    case QMetaType::LongLong: return static_cast<double>(*static_cast<const qlonglong*>(data));
    case QMetaType::ULongLong: return static_cast<double>(*static_cast<const qulonglong*>(data));
    case QMetaType::Double: return *static_cast<const double*>(data);
    default:
      if (IsNumber(value)) return value.toDouble();
      return value.toString().toDouble(&ok);
  }
}

// A COUNT or a SUM of counts; NULL when there was nothing to count.
int64_t CountOf(const QVariant& value) {
  bool ok = true;
  const double count = value.isNull() ? 0.0 : NumberOf(value, ok);
  return ok ? static_cast<int64_t>(count) : 0;
}

// One column's distinct values other than NULL, counted up to one more than the limit, in one
// read of the source. When every value came, the cases came too: the sum of each value's cases,
// NULL's among them.
bool CountDistinct(Session& session, const QString& from, ImportVariable& variable, int32_t limit, int64_t& cases,
                   DatabaseOutcome& outcome) {
  const QString column = session.Quoted(QString::fromStdString(variable.name));
  QSqlQuery query(session.Database());
  if (!session.Run(query,
                   QStringLiteral("SELECT %1, COUNT(*) FROM %2 GROUP BY %1").arg(column, from) +
                       session.Limit(int64_t{limit} + 2),
                   outcome)) {
    return false;
  }
  int32_t count = 0;
  int64_t casesSeen = 0;
  bool numbers = true;
  while (count <= limit && query.next()) {
    casesSeen += CountOf(query.value(1));
    const QVariant value = query.value(0);
    if (value.isNull()) continue;
    ++count;
    numbers = numbers && IsNumber(value);
  }
  if (count <= limit) {
    if (!session.Finished(query, outcome)) return false;
    cases = casesSeen;
  }
  if (count > 0) variable.type = numbers ? ImportValueType::Numeric : ImportValueType::String;
  variable.overLimit = count > limit;
  variable.distinctValues = std::min(count, limit);
  return true;
}

// The most groups the GROUP BY can give, by the distinct values listed: one more for NULL.
double ExpectedGroups(const std::vector<ImportVariable>& factors) {
  double groups = 1;
  for (const ImportVariable& factor : factors) groups *= factor.distinctValues + 1.0;
  return groups;
}

// The value of a factor's column as the tabulator takes it. `text` keeps a text's bytes alive.
bool CaseValueOf(const QVariant& value, const ImportVariable& variable, CaseValue& caseValue, QByteArray& text,
                 std::string& problem) {
  caseValue = CaseValue{};
  if (value.isNull()) return true;
  caseValue.missing = false;
  if (variable.type == ImportValueType::String) {
    text = value.toString().toUtf8();
    caseValue.text = std::string_view(text.constData(), static_cast<size_t>(text.size()));
    return true;
  }
  bool number = true;
  caseValue.number = NumberOf(value, number);
  if (!number) {
    problem = Excerpt(variable.name) + " holds the text " + Excerpt(ss(value.toString())) +
              " where it was listed as numbers; list the source again.";
  }
  return number;
}

// A weighted group's sum as a count. The tabulator refuses a cell over the 32-bit range, and
// negative weights before that; a sum beyond every count only needs to stay within its type.
int64_t WeightSum(const QVariant& sum) {
  const double total = sum.isNull() ? 0.0 : sum.toDouble();
  constexpr double Beyond = 4e18;
  if (!(total < Beyond)) return static_cast<int64_t>(Beyond);  // NaN too, though bad weights refuse it first
  return static_cast<int64_t>(std::max(total, -Beyond));
}

}  // namespace

QString DriverName(DatabaseDriver driver) {
  switch (driver) {
    case DatabaseDriver::SQLite: return QStringLiteral("SQLite");
    case DatabaseDriver::PostgreSQL: return QStringLiteral("PostgreSQL");
    case DatabaseDriver::Odbc: return QStringLiteral("ODBC");
  }
  return {};
}

QString DatabaseName(const DatabaseConnection& connection) {
  const QString user = connection.user.isEmpty() ? QString() : connection.user + u'@';
  switch (connection.driver) {
    case DatabaseDriver::SQLite: return QFileInfo(connection.file).fileName();
    case DatabaseDriver::PostgreSQL:
      return user + connection.host + u':' + QString::number(connection.port) + u'/' + connection.database;
    case DatabaseDriver::Odbc: return user + WithoutPassword(connection.dataSource);
  }
  return {};
}

QString WithoutPassword(const QString& dataSource) {
  // Parts are split at the semicolons outside braces, as ODBC connection strings quote values.
  QStringList parts;
  QString part;
  int depth = 0;
  for (const QChar c : dataSource) {
    if (c == u'{') ++depth;
    if (c == u'}' && depth > 0) --depth;
    if (c == u';' && depth == 0) {
      parts << part;
      part.clear();
    } else {
      part += c;
    }
  }
  parts << part;
  QStringList kept;
  for (const QString& piece : parts) {
    const QString key = piece.section(u'=', 0, 0).trimmed();
    const bool secret = piece.contains(u'=') && (key.compare(QStringLiteral("PWD"), Qt::CaseInsensitive) == 0 ||
                                                  key.compare(QStringLiteral("PASSWORD"), Qt::CaseInsensitive) == 0);
    if (!secret) kept << piece;
  }
  return kept.join(u';');
}

QString SourceText(const DatabaseSource& source) {
  if (source.table.isEmpty()) return OneLine(source.select);
  return source.schema.isEmpty() ? source.table : source.schema + u'.' + source.table;
}

QString QuotedIdentifier(const QSqlDriver& driver, const QString& name, QSqlDriver::IdentifierType type) {
  const QString plain = driver.escapeIdentifier(QStringLiteral("a"), type);
  const bool driverQuotes = plain.size() == 3 && plain[1] == u'a';
  const QChar open = driverQuotes ? plain[0] : QChar(u'"');
  const QChar close = driverQuotes ? plain[2] : QChar(u'"');
  QString quoted = name;
  quoted.replace(close, QString(2, close));
  quoted = open + quoted + close;
  const QString byDriver = driver.escapeIdentifier(name, type);
  return byDriver == quoted ? byDriver : quoted;
}

QString QuotedTableName(const QSqlDriver& driver, const QString& schema, const QString& table) {
  const QString name = QuotedIdentifier(driver, table, QSqlDriver::TableName);
  return schema.isEmpty() ? name : QuotedIdentifier(driver, schema, QSqlDriver::TableName) + u'.' + name;
}

DatabaseOutcome ListDatabaseTables(const DatabaseConnection& connection, const QString& password,
                                   std::vector<DatabaseSource>& tables, QueryCancel& cancel) {
  DatabaseOutcome outcome;
  Session session(connection, password, cancel);
  if (!session.Open(outcome)) return outcome;
  std::vector<DatabaseSource> found;
  if (connection.driver == DatabaseDriver::Odbc) {
    // ODBC names a table by itself; its catalog differs from one database to the next.
    for (const QSql::TableType type : {QSql::Tables, QSql::Views}) {
      for (const QString& name : session.Database().tables(type)) found.push_back({QString(), name, QString()});
    }
  } else {
    // The default schema's tables are named by themselves, as an unqualified name finds them.
    const QString sql =
        connection.driver == DatabaseDriver::SQLite
            ? QStringLiteral("SELECT '', name FROM sqlite_master WHERE type IN ('table', 'view') "
                             "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")
            : QStringLiteral("SELECT CASE WHEN n.nspname = 'public' THEN '' ELSE n.nspname END, c.relname "
                             "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') AND n.nspname <> 'information_schema' "
                             "AND n.nspname NOT LIKE 'pg\\_%' AND pg_catalog.has_table_privilege(c.oid, 'SELECT')");
    QSqlQuery query(session.Database());
    if (!session.Run(query, sql, outcome)) return outcome;
    while (query.next()) found.push_back({query.value(0).toString(), query.value(1).toString(), QString()});
    if (!session.Finished(query, outcome)) return outcome;
  }
  if (cancel.Cancelled()) return DatabaseOutcome{{}, true};
  std::sort(found.begin(), found.end(), [](const DatabaseSource& a, const DatabaseSource& b) {
    return SourceText(a).compare(SourceText(b), Qt::CaseInsensitive) < 0;
  });
  tables = std::move(found);
  return outcome;
}

DatabaseOutcome ListDatabaseSource(const DatabaseRequest& request, int32_t distinctLimit, ImportListing& listing,
                                   QueryCancel& cancel) {
  DatabaseOutcome outcome;
  if (const std::string why = WhyNotSource(request.source); !why.empty()) return DatabaseOutcome{why, false};
  Session session(request.connection, request.password, cancel);
  if (!session.Open(outcome)) return outcome;

  ImportListing found;
  found.distinctLimit = std::min(distinctLimit, MaxDistinctLimit);
  found.cases = -1;
  found.fileName = ss(request.source.table.isEmpty()
                          ? QStringLiteral("The SELECT in %1").arg(DatabaseName(request.connection))
                          : QStringLiteral("%1 in %2").arg(SourceText(request.source), DatabaseName(request.connection)));
  // The database describes the result without reading a row of it.
  QSqlQuery columns(session.Database());
  if (!session.Run(columns, QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(session.From(request.source)), outcome)) {
    return outcome;
  }
  const QSqlRecord record = columns.record();
  const QStringList sqliteNames = SqliteColumnNames(columns);
  for (int i = 0; i < record.count(); ++i) {
    ImportVariable variable;
    variable.name = ss(i < sqliteNames.size() ? sqliteNames[i] : record.fieldName(i));
    variable.type = IsNumber(QVariant(record.field(i).metaType())) ? ImportValueType::Numeric : ImportValueType::String;
    variable.counted = false;
    found.variables.push_back(std::move(variable));
  }
  if (found.variables.empty()) return DatabaseOutcome{"the source has no columns.", false};
  listing = std::move(found);
  return outcome;
}

struct SourceCounter::State {
  State(const DatabaseRequest& request, QueryCancel& cancel) : request(request), session(this->request.connection, this->request.password, cancel) {}
  DatabaseRequest request;
  Session session;
  QString from;
};

SourceCounter::SourceCounter(const DatabaseRequest& request, ImportListing listing, QueryCancel& cancel, int64_t firstRows)
    : state_(std::make_unique<State>(request, cancel)), listing_(std::move(listing)), firstRows_(firstRows) {}

SourceCounter::~SourceCounter() = default;

DatabaseOutcome SourceCounter::Open() {
  DatabaseOutcome outcome;
  if (const std::string why = WhyNotSource(state_->request.source); !why.empty()) return DatabaseOutcome{why, false};
  if (!state_->session.Open(outcome)) return outcome;
  state_->from = state_->session.From(state_->request.source);
  return outcome;
}

DatabaseOutcome SourceCounter::LookAtFirstRows() {
  DatabaseOutcome outcome;
  Session& session = state_->session;
  QSqlQuery query(session.Database());
  if (!session.Run(query, QStringLiteral("SELECT * FROM %1").arg(state_->from) + session.Limit(firstRows_ + 1), outcome)) {
    return outcome;
  }
  std::vector<ImportVariable>& variables = listing_.variables;
  const int limit = listing_.distinctLimit;
  std::vector<DistinctCounter> counters(variables.size(), DistinctCounter(limit));
  std::vector<bool> onlyNumbers(variables.size(), true);
  int64_t rows = 0;
  while (rows <= firstRows_ && query.next()) {
    ++rows;
    for (size_t v = 0; v < variables.size(); ++v) {
      const QVariant value = query.value(static_cast<int>(v));
      if (value.isNull()) continue;
      if (IsNumber(value)) {
        bool ok = true;
        counters[v].AddNumber(NumberOf(value, ok));
      } else {
        onlyNumbers[v] = false;
        counters[v].AddText(value.toString().toUtf8().toStdString());
      }
    }
  }
  if (rows <= firstRows_ && !session.Finished(query, outcome)) return outcome;
  // Every row seen: every column is counted. Else a column with more values than the limit
  // among the first rows has more in all, and the others wait for a count of their own.
  const bool allRows = rows <= firstRows_;
  if (allRows) listing_.cases = rows;
  for (size_t v = 0; v < variables.size(); ++v) {
    ImportVariable& variable = variables[v];
    if (variable.counted || (!allRows && !counters[v].OverLimit())) continue;
    if (counters[v].Count() > 0) variable.type = onlyNumbers[v] ? ImportValueType::Numeric : ImportValueType::String;
    variable.overLimit = counters[v].OverLimit();
    variable.distinctValues = std::min(counters[v].Count(), limit);
    variable.counted = true;
  }
  return outcome;
}

DatabaseOutcome SourceCounter::CountVariable(int variable) {
  DatabaseOutcome outcome;
  if (variable < 0 || variable >= static_cast<int>(listing_.variables.size())) return outcome;
  ImportVariable& counted = listing_.variables[static_cast<size_t>(variable)];
  if (counted.counted) return outcome;
  int64_t cases = -1;
  if (!CountDistinct(state_->session, state_->from, counted, listing_.distinctLimit, cases, outcome)) return outcome;
  counted.counted = true;
  if (cases >= 0) listing_.cases = cases;
  return outcome;
}

DatabaseOutcome ImportDatabaseSource(const DatabaseRequest& request, const ImportListing& listing,
                                     const ImportChoice& choice, DatabaseImport& imported, QueryCancel& cancel) {
  if (const std::string why = WhyNotImportable(listing, choice); !why.empty()) return DatabaseOutcome{why, false};
  if (const std::string why = WhyNotSource(request.source); !why.empty()) return DatabaseOutcome{why, false};
  DatabaseOutcome outcome;
  Session session(request.connection, request.password, cancel);
  if (!session.Open(outcome)) return outcome;

  std::vector<ImportVariable> factors;
  QStringList factorColumns;
  for (const int v : choice.factors) {
    factors.push_back(listing.variables[static_cast<size_t>(v)]);
    factorColumns << session.Quoted(QString::fromStdString(factors.back().name));
  }
  std::optional<ImportVariable> weight;
  QString counts = QStringLiteral("COUNT(*)");
  if (choice.weight) {
    weight = listing.variables[static_cast<size_t>(*choice.weight)];
    const QString w = session.Quoted(QString::fromStdString(weight->name));
    // The database sums the weights, so it checks them too: a negative or fractional weight
    // must be refused, not cancelled out by another in the same cell.
    counts += QStringLiteral(", COUNT(%1), SUM(%1), SUM(CASE WHEN %1 < 0 OR %1 <> CAST(%1 AS BIGINT) THEN 1 ELSE 0 END)")
                  .arg(w);
  }
  const QString groups = factorColumns.join(QStringLiteral(", "));
  const QString sql = QStringLiteral("SELECT %1, %2 FROM %3 GROUP BY %1").arg(groups, counts, session.From(request.source));

  QSqlQuery query(session.Database());
  if (!session.Run(query, sql, outcome, ExpectedGroups(factors) <= GroupsInOnePiece ? Session::Rows::InOnePiece
                                                                                   : Session::Rows::Streamed)) {
    return outcome;
  }
  auto tabulator = std::make_unique<CaseTabulator>(factors, weight, listing.distinctLimit, TextLevelOrder::ByText);
  const auto k = static_cast<int>(factors.size());
  std::vector<CaseValue> values(factors.size());
  std::vector<QByteArray> texts(factors.size());
  int rows = 0;
  while (query.next()) {
    if (++rows % RowsPerCancelCheck == 0 && cancel.Cancelled()) {
      session.Cancelled(outcome);
      return outcome;
    }
    for (int f = 0; f < k; ++f) {
      const auto slot = static_cast<size_t>(f);
      if (!CaseValueOf(query.value(f), factors[slot], values[slot], texts[slot], outcome.problem)) return outcome;
    }
    CaseGroup group;
    group.cases = CountOf(query.value(k));
    group.count = group.cases;
    if (weight) {
      group.weightMissing = group.cases - CountOf(query.value(k + 1));
      group.count = WeightSum(query.value(k + 2));
      group.badWeights = CountOf(query.value(k + 3));
    }
    if (!tabulator->AddGroup(values, group)) return DatabaseOutcome{tabulator->Problem(), false};
  }
  if (!session.Finished(query, outcome)) return outcome;

  TConTableRec table;
  if (std::string problem = tabulator->Finish({}, table); !problem.empty()) return DatabaseOutcome{problem, false};
  imported.table = std::move(table);
  imported.query = sql;
  imported.tabulator = std::move(tabulator);
  return outcome;
}

std::string ReportDatabaseRefusal(const DatabaseConnection& connection, const std::string& problem,
                                  const ResultsSink& results) {
  const std::string named = ss(DatabaseName(connection)) + ": " + problem;
  if (results) {
    results(named);
    results("***" + NotImported);
  }
  return NotImported + "\n" + named;
}

void ReportDatabaseImport(const DatabaseRequest& request, const ImportListing& listing, const ImportChoice& choice,
                          const DatabaseImport& imported, const ResultsSink& results) {
  if (!results || !imported.tabulator) return;
  results("");
  results("Imported from a database");
  results("Driver:\t" + ss(DriverName(request.connection.driver)));
  results("Database:\t" + ss(DatabaseName(request.connection)));
  results("Source:\t" + ss(SourceText(request.source)));
  results("Query:\t" + ss(OneLine(imported.query)));
  ReportChosenCases(listing, choice, *imported.tabulator, results);
}

}  // namespace qora
