// Imports five variables of 10,000,000 cases from PostgreSQL, where the server does the
// counting, and lists and counts the columns as the choose-variables dialog does.
//
// ImportFromCases runs the whole import: connection, read-only transaction, the GROUP BY over
// the 10,000,000 rows, the cells sent back, the tabulation and the table; after each run the
// server runs the same GROUP BY alone (EXPLAIN ANALYZE, nothing sent back), and the counters
// give the server's time and the total.
//
// ImportFromCells is the import's own time beyond the server's GROUP BY: the same import of the
// same cells, from a table that already holds them with their counts as the weight, so that
// the server has only a few thousand rows to group. On a shared machine this is the figure
// that holds still; total minus server is the difference of two large, noisy times.
//
// It needs a PostgreSQL server: start the tests' own and name its connection file,
//   bash tests/support/pg_server.sh start /tmp/qora-pg
//   QORA_BENCH_PG=/tmp/qora-pg/connection build/bench/bench/database_import_bench
//   bash tests/support/pg_server.sh stop /tmp/qora-pg
// The cases are loaded once (about a minute) into tables the next runs find again.

#include "imports/database_source.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using namespace qora;

constexpr long long CaseCount = 10'000'000;

// Five variables of a survey (2 x 5 x 7 x 12 x 10 = 8,400 cells), and five wider ones
// (20 x 20 x 10 x 10 x 5 = 200,000 cells) for a table whose cells the server must send.
const char* const LoadCases = R"(
CREATE TABLE bench_cases AS
SELECT i AS id,
       floor(random() * 2)::int AS sex,
       floor(random() * 5)::int + 1 AS age,
       floor(random() * 7)::int + 1 AS education,
       'R' || lpad((floor(random() * 12)::int + 1)::text, 2, '0') AS region,
       2010 + floor(random() * 10)::int AS year,
       floor(random() * 20)::int AS a, floor(random() * 20)::int AS b, floor(random() * 10)::int AS c,
       floor(random() * 10)::int AS d, floor(random() * 5)::int AS e,
       CASE WHEN random() < 0.01 THEN NULL ELSE floor(random() * 3)::int + 1 END AS w
FROM generate_series(1, 10000000) AS i)";

DatabaseRequest ServerRequest() {
  const char* file = std::getenv("QORA_BENCH_PG");
  if (file == nullptr) throw std::runtime_error("set QORA_BENCH_PG to the connection file of pg_server.sh");
  QFile connectionFile(QString::fromLocal8Bit(file));
  if (!connectionFile.open(QIODevice::ReadOnly)) throw std::runtime_error("can't read QORA_BENCH_PG");
  DatabaseRequest request;
  request.connection.driver = DatabaseDriver::PostgreSQL;
  for (const QByteArray& line : connectionFile.readAll().split('\n')) {
    const QString key = QString::fromUtf8(line).section(u'=', 0, 0);
    const QString value = QString::fromUtf8(line).section(u'=', 1);
    if (key == QStringLiteral("host")) request.connection.host = value;
    if (key == QStringLiteral("port")) request.connection.port = value.toInt();
    if (key == QStringLiteral("database")) request.connection.database = value;
    if (key == QStringLiteral("user")) request.connection.user = value;
    if (key == QStringLiteral("password")) request.password = value;
  }
  request.source.table = QStringLiteral("bench_cases");
  return request;
}

// A connection of the benchmark's own, which loads the cases when they are not there yet.
class Server {
 public:
  explicit Server(const DatabaseRequest& request) {
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), Name());
    database.setHostName(request.connection.host);
    database.setPort(request.connection.port);
    database.setDatabaseName(request.connection.database);
    database.setUserName(request.connection.user);
    database.setPassword(request.password);
    if (!database.open()) throw std::runtime_error(database.lastError().text().toStdString());
    QSqlQuery query(database);
    query.exec(QStringLiteral("SET client_min_messages TO WARNING"));
    const bool loaded = query.exec(QStringLiteral("SELECT COUNT(*) FROM bench_cases")) && query.next() &&
                        query.value(0).toLongLong() == CaseCount;
    query.finish();
    if (!loaded) {
      Exec(QStringLiteral("DROP TABLE IF EXISTS bench_cases, bench_cells_survey, bench_cells_wide"));
      Exec(QStringLiteral("SELECT setseed(0.42)"));
      Exec(QString::fromLatin1(LoadCases));
      Exec(QStringLiteral("VACUUM ANALYZE bench_cases"));
    }
    for (const char* cells : {"survey", "wide"}) {
      const QString columns = QString::fromLatin1(std::strcmp(cells, "survey") == 0 ? "sex, age, education, region, year"
                                                                                    : "a, b, c, d, e");
      Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS bench_cells_%1 AS SELECT %2, COUNT(*) AS n FROM bench_cases GROUP BY %2")
               .arg(QString::fromLatin1(cells), columns));
    }
  }
  ~Server() {
    QSqlDatabase::database(Name(), false).close();
    QSqlDatabase::removeDatabase(Name());
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The server's own execution time of `sql`, in seconds, nothing sent back.
  double ExecutionSeconds(const QString& sql) {
    QSqlQuery query(QSqlDatabase::database(Name(), false));
    if (!query.exec(QStringLiteral("EXPLAIN (ANALYZE, TIMING OFF) ") + sql)) {
      throw std::runtime_error(query.lastError().text().toStdString());
    }
    QString last;
    while (query.next()) last = query.value(0).toString();
    // "Execution Time: 1234.567 ms"
    return last.section(u':', 1).trimmed().section(u' ', 0, 0).toDouble() / 1000.0;
  }

 private:
  static QString Name() { return QStringLiteral("bench"); }
  void Exec(const QString& sql) {
    QSqlQuery query(QSqlDatabase::database(Name(), false));
    if (!query.exec(sql)) throw std::runtime_error(query.lastError().text().toStdString());
  }
};

ImportListing ListingOf(const char* const* names, size_t count) {
  // The listing is a step of its own; here the variables are given as it would list them.
  const std::pair<const char*, int32_t> distinct[] = {{"sex", 2}, {"age", 5}, {"education", 7}, {"region", 12},
                                                      {"year", 10}, {"a", 20},  {"b", 20},  {"c", 10},
                                                      {"d", 10},    {"e", 5},   {"w", 3},   {"n", 100}};
  ImportListing listing;
  for (size_t i = 0; i < count; ++i) {
    ImportVariable variable;
    variable.name = names[i];
    variable.type = variable.name == "region" ? ImportValueType::String : ImportValueType::Numeric;
    for (const auto& [name, values] : distinct) {
      if (variable.name == name) variable.distinctValues = values;
    }
    variable.overLimit = variable.name == "n";
    listing.variables.push_back(variable);
  }
  return listing;
}

const char* const SurveyFactors[] = {"sex", "age", "education", "region", "year"};
const char* const WideFactors[] = {"a", "b", "c", "d", "e"};

// Imports the five factors (listed first) with the weight after them, if any.
void RunImport(benchmark::State& state, const QString& table, const char* const* factors, const char* weight,
               bool timeTheServer) {
  DatabaseRequest request = ServerRequest();
  request.source.table = table;
  Server server(ServerRequest());
  std::vector<const char*> names(factors, factors + 5);
  if (weight != nullptr) names.push_back(weight);
  const ImportListing listing = ListingOf(names.data(), names.size());
  ImportChoice choice{{0, 1, 2, 3, 4}, {}};
  if (weight != nullptr) choice.weight = 5;

  double serverSeconds = 0;
  int32_t cells = 0;
  for (auto _ : state) {
    QueryCancel cancel;
    DatabaseImport imported;
    const DatabaseOutcome outcome = ImportDatabaseSource(request, listing, choice, imported, cancel);
    if (!outcome.Ok()) {
      state.SkipWithError(outcome.problem.c_str());
      return;
    }
    cells = imported.table.NCells;
    if (timeTheServer) {
      state.PauseTiming();
      serverSeconds += server.ExecutionSeconds(imported.query);
      state.ResumeTiming();
    }
  }
  state.counters["cells"] = cells;
  if (timeTheServer) state.counters["server_s"] = serverSeconds / static_cast<double>(state.iterations());
}

void ImportFromCases(benchmark::State& state, const char* const* factors, const char* weight) {
  RunImport(state, QStringLiteral("bench_cases"), factors, weight, true);
}

void ImportFromCells(benchmark::State& state, const char* cells, const char* const* factors) {
  RunImport(state, QStringLiteral("bench_cells_") + QString::fromLatin1(cells), factors, "n", false);
}

// Lists the twelve columns of the 10,000,000 cases before the choose-variables dialog opens:
// their names and types, no row read.
void ListColumns(benchmark::State& state) {
  const DatabaseRequest request = ServerRequest();
  Server server(request);
  for (auto _ : state) {
    QueryCancel cancel;
    ImportListing listing;
    const DatabaseOutcome outcome = ListDatabaseSource(request, DefaultDistinctLimit, listing, cancel);
    if (!outcome.Ok()) {
      state.SkipWithError(outcome.problem.c_str());
      return;
    }
  }
}

// What the dialog does on a connection of its own while it is in use: the first rows, then the
// distinct values of a column the user looks at (education: 7 values, read to the end by the
// server; id: a value per case, over the limit within the first rows).
void CountColumn(benchmark::State& state, const char* column) {
  const DatabaseRequest request = ServerRequest();
  Server server(request);
  QueryCancel cancel;
  ImportListing listing;
  const DatabaseOutcome listed = ListDatabaseSource(request, DefaultDistinctLimit, listing, cancel);
  int variable = -1;
  for (size_t v = 0; v < listing.variables.size(); ++v) {
    if (listing.variables[v].name == column) variable = static_cast<int>(v);
  }
  if (!listed.Ok() || variable < 0) {
    state.SkipWithError("the column is not listed");
    return;
  }
  int32_t distinct = 0;
  for (auto _ : state) {
    SourceCounter counter(request, listing, cancel);
    DatabaseOutcome outcome = counter.Open();
    if (outcome.Ok()) outcome = counter.LookAtFirstRows();
    if (outcome.Ok()) outcome = counter.CountVariable(variable);
    if (!outcome.Ok()) {
      state.SkipWithError(outcome.problem.c_str());
      return;
    }
    distinct = counter.Listing().variables[static_cast<size_t>(variable)].distinctValues;
  }
  state.counters["distinct"] = distinct;
}

BENCHMARK(ListColumns)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CountColumn, education, "education")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(CountColumn, id, "id")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(ImportFromCases, survey, SurveyFactors, nullptr)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(ImportFromCases, survey_weighted, SurveyFactors, "w")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(ImportFromCases, wide, WideFactors, nullptr)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(ImportFromCells, survey, "survey", SurveyFactors)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ImportFromCells, wide, "wide", WideFactors)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
