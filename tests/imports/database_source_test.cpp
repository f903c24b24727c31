// Imports from real databases: an SQLite file each test writes, and the PostgreSQL server the
// test command starts. Tables equal those of the same cases as a case file; NULLs, weights,
// odd identifiers, typed SELECTs, failing queries and connections, the limits and cancelling.

#include "core/case_file.h"
#include "imports/database_source.h"
#include "imports/recent_connections.h"
#include "imports/table_building.h"
#include "tests/imports/test_database.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <numeric>
#include <thread>
#include <tuple>

namespace qora {
namespace {

using testing_support::TempFolder;
using testing_support::TestDatabase;

struct Imported {
  DatabaseOutcome outcome;
  ImportListing listing;
  DatabaseImport imported;
  std::vector<std::string> lines;
};

int IndexOf(const ImportListing& listing, const std::string& name) {
  for (size_t v = 0; v < listing.variables.size(); ++v) {
    if (listing.variables[v].name == name) return static_cast<int>(v);
  }
  ADD_FAILURE() << "no variable " << name;
  return -1;
}

// Lists the source, then imports the named factors and weight (empty for none).
Imported Import(const DatabaseRequest& request, const std::vector<std::string>& factors,
                const std::string& weight = {}) {
  Imported result;
  QueryCancel cancel;
  result.outcome = testing_support::ListAndCount(request, result.listing, cancel);
  if (!result.outcome.Ok()) return result;
  ImportChoice choice;
  for (const std::string& name : factors) choice.factors.push_back(IndexOf(result.listing, name));
  if (!weight.empty()) choice.weight = IndexOf(result.listing, weight);
  result.outcome = ImportDatabaseSource(request, result.listing, choice, result.imported, cancel);
  if (result.outcome.Ok()) {
    ReportDatabaseImport(request, result.listing, choice, result.imported, [&](const std::string& line) {
      result.lines.push_back(line);
      return false;
    });
  }
  return result;
}

std::vector<std::string> LevelNames(const TConTableRec& table, int factor) {
  return {table.LevelNames[factor].begin() + 1, table.LevelNames[factor].end()};
}

QVariant Null() { return QVariant(); }

class DatabaseImportTest : public ::testing::TestWithParam<DatabaseDriver> {
 protected:
  TestDatabase db_{GetParam()};
};

std::string DriverParamName(const ::testing::TestParamInfo<DatabaseDriver>& info) {
  return testing_support::DriverLabel(info.param);
}

TEST_P(DatabaseImportTest, GivesTheTableOfTheSameCasesAsACaseFile) {
  // Cases in every combination, the case file sorted so that its first appearances are the
  // natural order the database import gives: numbers by value, texts by their characters.
  const std::vector<std::string> sexes = {"Female", "Male"};
  const std::vector<std::string> votes = {"Maybe", "No", "Yes"};
  std::vector<std::tuple<std::string, int, std::string>> cases;
  uint32_t seed = 12345;
  for (int i = 0; i < 400; ++i) {
    seed = seed * 1103515245u + 12345u;
    cases.emplace_back(sexes[(seed >> 8) % 2], 1 + static_cast<int>((seed >> 12) % 4), votes[(seed >> 16) % 3]);
  }
  std::vector<std::vector<QVariant>> rows;
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& [sex, age, vote] = cases[i];
    rows.push_back({static_cast<int>(i + 1), QString::fromStdString(sex), age, QString::fromStdString(vote)});
  }
  db_.Load(QStringLiteral("survey"), QStringLiteral("id INTEGER, sex TEXT, age INTEGER, vote TEXT"), rows);
  std::sort(cases.begin(), cases.end());
  TempFolder folder;
  const std::string caseFile = folder.File("survey.txt");
  {
    std::ofstream out(caseFile, std::ios::binary);
    out << "ID\tsex\tage\tvote\tcount\r\n";
    for (size_t i = 0; i < cases.size(); ++i) {
      const auto& [sex, age, vote] = cases[i];
      out << i + 1 << '\t' << sex << '\t' << age << '\t' << vote << "\t1\r\n";
    }
  }
  TConTableRec fromFile;
  ASSERT_TRUE(ImportTabFile(fromFile, caseFile, nullptr).ok);
  ASSERT_EQ(fromFile.NCells, 24) << "every combination must occur for the orders to agree";

  const Imported result = Import(db_.TableRequest(QStringLiteral("survey")), {"sex", "age", "vote"});
  ASSERT_TRUE(result.outcome.Ok()) << result.outcome.problem;
  const TConTableRec& table = result.imported.table;
  EXPECT_EQ(table.NFactors, fromFile.NFactors);
  EXPECT_EQ(table.FactorNames, fromFile.FactorNames);
  EXPECT_EQ(table.FactorIDs, fromFile.FactorIDs);
  EXPECT_EQ(table.NLevels, fromFile.NLevels);
  EXPECT_EQ(table.LevelNames, fromFile.LevelNames);
  EXPECT_EQ(table.OBS, fromFile.OBS);

  const ImportListing& listing = result.listing;
  EXPECT_EQ(listing.cases, 400);
  ASSERT_EQ(listing.variables.size(), 4u);
  EXPECT_TRUE(listing.variables[0].overLimit) << "400 case numbers are more than the limit";
  EXPECT_EQ(listing.variables[1].type, ImportValueType::String);
  EXPECT_EQ(listing.variables[1].distinctValues, 2);
  EXPECT_EQ(listing.variables[2].type, ImportValueType::Numeric);
  EXPECT_EQ(listing.variables[2].distinctValues, 4);
}

TEST_P(DatabaseImportTest, NullsAreLeftOutAndCountedAndWeightsSummed) {
  db_.Load(QStringLiteral("visits"), QStringLiteral("region TEXT, smoker INTEGER, n DOUBLE PRECISION"),
           {{QStringLiteral("North"), 1, 3.0},
            {QStringLiteral("North"), 0, 2.0},
            {QStringLiteral("South"), 1, 4.0},
            {QStringLiteral("South"), 0, 5.0},
            {QStringLiteral("South"), 0, 1.0},
            {Null(), 1, 7.0},
            {QStringLiteral("North"), Null(), 2.0},
            {Null(), Null(), 1.0},
            {QStringLiteral("South"), 1, Null()},
            {QStringLiteral("North"), 0, 0.0}});
  const Imported result = Import(db_.TableRequest(QStringLiteral("visits")), {"region", "smoker"}, "n");
  ASSERT_TRUE(result.outcome.Ok()) << result.outcome.problem;
  const TConTableRec& table = result.imported.table;
  EXPECT_EQ(LevelNames(table, 1), (std::vector<std::string>{"North", "South"}));
  EXPECT_EQ(LevelNames(table, 2), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(table.OBS, (dynInteger{0, 2, 6, 3, 4}));

  const QString n = db_.Column(QStringLiteral("n"));
  const std::string query =
      QStringLiteral("SELECT \"region\", \"smoker\", COUNT(*), COUNT(%1), SUM(%1), SUM(CASE WHEN %1 < 0 OR %1 <> "
                     "CAST(%1 AS BIGINT) THEN 1 ELSE 0 END) FROM %2 GROUP BY \"region\", \"smoker\"")
          .arg(n, db_.Sql(QStringLiteral("visits")))
          .toStdString();
  const std::vector<std::string> expected = {
      "",
      "Imported from a database",
      "Driver:\t" + testing_support::DriverLabel(GetParam()),
      "Database:\t" + DatabaseName(db_.Connection()).toStdString(),
      "Source:\t" + db_.Table(QStringLiteral("visits")).toStdString(),
      "Query:\t" + query,
      "Factors:\tregion\tsmoker",
      "Weight:\tn",
      "Cases read:\t10",
      "Cases left out for a missing value in region:\t2",
      "Cases left out for a missing value in smoker:\t2",
      "Cases left out for a missing value in n:\t1",
      "Cases left out:\t4",
      "Total count:\t15",
  };
  EXPECT_EQ(result.lines, expected);
}

TEST_P(DatabaseImportTest, AWeightThatIsNotAWholeNumberOfZeroOrMoreIsRefusedUnlessItsCaseIsLeftOut) {
  const struct {
    QVariant region;
    double weight;
    bool refused;
  } cases[] = {
      {QStringLiteral("North"), -1, true},
      {QStringLiteral("North"), 2.5, true},
      {Null(), -1, false},
  };
  int table = 0;
  for (const auto& c : cases) {
    const QString name = QStringLiteral("weights%1").arg(++table);
    db_.Load(name, QStringLiteral("region TEXT, smoker INTEGER, n DOUBLE PRECISION"),
             {{QStringLiteral("North"), 1, 3.0}, {QStringLiteral("South"), 0, 2.0}, {c.region, 0, c.weight}});
    const Imported result = Import(db_.TableRequest(name), {"region", "smoker"}, "n");
    if (c.refused) {
      EXPECT_EQ(result.outcome.problem,
                "1 case has a weight in n that is not a whole number of 0 or more; a weight must be a whole number "
                "of 0 or more.")
          << c.weight;
    } else {
      EXPECT_TRUE(result.outcome.Ok()) << result.outcome.problem;
    }
  }
}

TEST_P(DatabaseImportTest, IdentifiersWithBlanksQuotesAndDotsAreQuotedAsOneName) {
  // Written by hand here, so that the test does not rest on the quoting it checks.
  const QString schema = db_.Schema().isEmpty() ? QString() : u'"' + db_.Schema() + QStringLiteral("\".");
  const QString table = schema + QStringLiteral("\"my.\"\"odd\"\" table\"");
  ASSERT_TRUE(db_.Exec(QStringLiteral("CREATE TABLE %1 (\"age \"\"group\"\"\" TEXT, \"\"\"quoted\"\"\" INTEGER, "
                                      "\"x\"\"\" INTEGER, \"a.b\" INTEGER)")
                           .arg(table)));
  ASSERT_TRUE(db_.Exec(QStringLiteral("INSERT INTO %1 VALUES ('young', 1, 1, 1), ('old', 2, 1, 2), "
                                      "('old', 1, 2, 1), ('young', 2, 2, 2), ('old', 1, 1, 1)")
                           .arg(table)));
  // The table as the database lists it.
  std::vector<DatabaseSource> tables;
  QueryCancel cancel;
  const DatabaseOutcome listed = ListDatabaseTables(db_.Connection(), db_.Password(), tables, cancel);
  ASSERT_TRUE(listed.Ok()) << listed.problem;
  const auto source = std::find_if(tables.begin(), tables.end(), [&](const DatabaseSource& t) {
    return SourceText(t) == db_.Table(QStringLiteral("my.\"odd\" table"));
  });
  ASSERT_NE(source, tables.end());
  const Imported result = Import(DatabaseRequest{db_.Connection(), db_.Password(), *source},
                                 {"age \"group\"", "\"quoted\"", "x\"", "a.b"});
  ASSERT_TRUE(result.outcome.Ok()) << result.outcome.problem;
  const TConTableRec& table4 = result.imported.table;
  ASSERT_EQ(table4.NFactors, 4);
  EXPECT_EQ(table4.FactorNames[1], "age_\"group\"");
  EXPECT_EQ(table4.FactorNames[2], "\"quoted\"");
  EXPECT_EQ(table4.FactorNames[3], "x\"");
  EXPECT_EQ(table4.FactorNames[4], "a.b");
  EXPECT_EQ(LevelNames(table4, 1), (std::vector<std::string>{"old", "young"}));
  EXPECT_EQ(std::accumulate(table4.OBS.begin() + 1, table4.OBS.end(), 0), 5);
}

TEST_P(DatabaseImportTest, ColumnsAreListedWithoutReadingARowAndCountedOneByOneWhenAsked) {
  // 30 cases: id of its own each, sex in two values, region in three texts and NULL.
  std::vector<std::vector<QVariant>> rows;
  const QVariant regions[] = {QStringLiteral("north"), QStringLiteral("south"), QStringLiteral("east"), Null()};
  for (int i = 0; i < 30; ++i) rows.push_back({i, i % 2 + 1, regions[i % 4]});
  db_.Load(QStringLiteral("people"), QStringLiteral("id INTEGER, sex INTEGER, region TEXT"), rows);
  const DatabaseRequest request = db_.TableRequest(QStringLiteral("people"));
  QueryCancel cancel;
  ImportListing listing;
  ASSERT_TRUE(ListDatabaseSource(request, 5, listing, cancel).Ok());
  ASSERT_EQ(listing.variables.size(), 3u);
  EXPECT_EQ(listing.cases, -1);
  for (const ImportVariable& variable : listing.variables) EXPECT_FALSE(variable.counted) << variable.name;
  EXPECT_EQ(listing.variables[2].type, ImportValueType::String);

  // Ten rows first: id shows more than 5 values there already; the others wait to be asked.
  SourceCounter counter(request, listing, cancel, 10);
  ASSERT_TRUE(counter.Open().Ok());
  ASSERT_TRUE(counter.LookAtFirstRows().Ok());
  const auto& counted = counter.Listing().variables;
  EXPECT_TRUE(counted[0].counted && counted[0].overLimit);
  EXPECT_FALSE(counted[1].counted);
  EXPECT_FALSE(counted[2].counted);
  EXPECT_EQ(counter.Listing().cases, -1);
  ASSERT_TRUE(counter.CountVariable(2).Ok());
  EXPECT_TRUE(counted[2].counted);
  EXPECT_EQ(counted[2].distinctValues, 3);
  EXPECT_FALSE(counted[2].overLimit);
  EXPECT_EQ(counter.Listing().cases, 30) << "the cases of every value, NULL's too";
  EXPECT_FALSE(counted[1].counted) << "only what was asked for is counted";

  // A source whose rows all come with the first ones is counted at once.
  SourceCounter whole(request, listing, cancel, 30);
  ASSERT_TRUE(whole.Open().Ok());
  ASSERT_TRUE(whole.LookAtFirstRows().Ok());
  EXPECT_EQ(whole.Listing().cases, 30);
  const std::vector<std::pair<int32_t, bool>> expected = {{5, true}, {2, false}, {3, false}};
  for (size_t v = 0; v < expected.size(); ++v) {
    const ImportVariable& variable = whole.Listing().variables[v];
    EXPECT_TRUE(variable.counted) << variable.name;
    EXPECT_EQ(std::make_pair(variable.distinctValues, variable.overLimit), expected[v]) << variable.name;
  }

  if (GetParam() == DatabaseDriver::PostgreSQL) {
    // Listing a SELECT that would run for ages reads none of its rows.
    ImportListing endless;
    ASSERT_TRUE(ListDatabaseSource(db_.SelectRequest(QStringLiteral("SELECT i AS a FROM generate_series(1, 1000000000000) i")),
                                   DefaultDistinctLimit, endless, cancel)
                    .Ok());
    ASSERT_EQ(endless.variables.size(), 1u);
    EXPECT_EQ(endless.variables[0].type, ImportValueType::Numeric);
  }
}

TEST_P(DatabaseImportTest, ATypedSelectIsTheSourceWithItsCommentsAndFinalSemicolon) {
  db_.Load(QStringLiteral("people"), QStringLiteral("sex TEXT, age INTEGER"),
           {{QStringLiteral("F"), 20}, {QStringLiteral("F"), 70}, {QStringLiteral("M"), 30}, {QStringLiteral("M"), 80},
            {QStringLiteral("M"), 75}, {QStringLiteral("X"), 50}});
  const QString select = QStringLiteral(
                             "-- two groups of age\nSELECT sex, CASE WHEN age >= 65 THEN 'old' ELSE 'young' END AS "
                             "\"age band\"\n  FROM %1 WHERE sex <> 'X' -- not this one\n;")
                             .arg(db_.Sql(QStringLiteral("people")));
  const Imported result = Import(db_.SelectRequest(select), {"age band", "sex"});
  ASSERT_TRUE(result.outcome.Ok()) << result.outcome.problem;
  const TConTableRec& table = result.imported.table;
  EXPECT_EQ(table.FactorNames[1], "age_band");
  EXPECT_EQ(LevelNames(table, 1), (std::vector<std::string>{"old", "young"}));
  EXPECT_EQ(LevelNames(table, 2), (std::vector<std::string>{"F", "M"}));
  EXPECT_EQ(table.OBS, (dynInteger{0, 1, 1, 2, 1}));
  ASSERT_GE(result.lines.size(), 5u);
  EXPECT_EQ(result.lines[4], "Source:\t" + SourceText(DatabaseSource{QString(), QString(), select}).toStdString());
  EXPECT_EQ(result.lines[4].find('\n'), std::string::npos);
}

TEST_P(DatabaseImportTest, AFailingQueryIsRefusedNamingTheDatabaseAndTheDriversReason) {
  db_.Load(QStringLiteral("gone"), QStringLiteral("a INTEGER, b INTEGER"), {{1, 1}, {2, 2}});
  Imported result = Import(db_.SelectRequest(QStringLiteral("SELECT a, b FROM nope")), {"a", "b"});
  EXPECT_TRUE(result.outcome.problem.starts_with("the query failed: ")) << result.outcome.problem;
  EXPECT_NE(result.outcome.problem.find("nope"), std::string::npos) << result.outcome.problem;

  std::vector<std::string> lines;
  const std::string message = ReportDatabaseRefusal(db_.Connection(), result.outcome.problem, [&](const std::string& line) {
    lines.push_back(line);
    return false;
  });
  const std::string named = DatabaseName(db_.Connection()).toStdString() + ": " + result.outcome.problem;
  EXPECT_EQ(message, "Errors found, nothing imported from the database.\n" + named);
  EXPECT_EQ(lines, (std::vector<std::string>{named, "***Errors found, nothing imported from the database."}));

  // The GROUP BY itself fails: the table went away after it was listed.
  QueryCancel cancel;
  const DatabaseRequest request = db_.TableRequest(QStringLiteral("gone"));
  ASSERT_TRUE(testing_support::ListAndCount(request, result.listing, cancel).Ok());
  ASSERT_TRUE(db_.Exec(QStringLiteral("DROP TABLE ") + db_.Sql(QStringLiteral("gone"))));
  DatabaseImport imported;
  const DatabaseOutcome outcome = ImportDatabaseSource(request, result.listing, ImportChoice{{0, 1}, {}}, imported, cancel);
  EXPECT_TRUE(outcome.problem.starts_with("the query failed: ")) << outcome.problem;
  EXPECT_EQ(imported.table.NFactors, 0);
  EXPECT_FALSE(imported.tabulator);
}

TEST_P(DatabaseImportTest, TheCellLimitIsCheckedBeforeTheTableIsBuilt) {
  std::vector<std::vector<QVariant>> rows;
  for (int i = 1; i <= 100; ++i) rows.push_back({i, i, i, i});
  db_.Load(QStringLiteral("wide"), QStringLiteral("a INTEGER, b INTEGER, c INTEGER, d INTEGER"), rows);
  const Imported result = Import(db_.TableRequest(QStringLiteral("wide")), {"a", "b", "c", "d"});
  EXPECT_EQ(result.outcome.problem, TooManyCellsProblem());
}

TEST_P(DatabaseImportTest, ACellOverThe32BitRangeIsRefused) {
  db_.Load(QStringLiteral("heavy"), QStringLiteral("a INTEGER, b INTEGER, w BIGINT"),
           {{1, 1, qlonglong{2'000'000'000}}, {1, 1, qlonglong{2'000'000'000}}, {2, 2, qlonglong{1}}});
  const Imported result = Import(db_.TableRequest(QStringLiteral("heavy")), {"a", "b"}, "w");
  EXPECT_EQ(result.outcome.problem,
            "the counts of cell a=1, b=1 add up to 4000000000, more than a cell can hold (2147483647).");
}

TEST_P(DatabaseImportTest, ARunningQueryIsCancelledFromAnotherThread) {
  // A query that never ends on its own, nor gives a first row: only the driver's own interrupt
  // can stop it. The listing is made by hand, as listing it would not end either.
  const QString endless =
      GetParam() == DatabaseDriver::SQLite
          ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT max(i) % 2 AS a, 1 AS b FROM n")
          : QStringLiteral("SELECT 1 AS a, 2 AS b FROM pg_sleep(600)");
  ImportListing listing;
  for (const char* name : {"a", "b"}) {
    ImportVariable variable;
    variable.name = name;
    variable.distinctValues = 3;
    listing.variables.push_back(variable);
  }
  QueryCancel cancel;
  DatabaseImport imported;
  DatabaseOutcome outcome;
  std::atomic<bool> done{false};
  std::thread work([&] {
    outcome = ImportDatabaseSource(db_.SelectRequest(endless), listing, ImportChoice{{0, 1}, {}}, imported, cancel);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Repeated, as the window does: a cancel that reaches PostgreSQL before the query is lost.
  for (int round = 0; round < 600 && !done; ++round) {
    cancel.Cancel();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  work.join();
  EXPECT_TRUE(outcome.cancelled) << outcome.problem;
  EXPECT_TRUE(outcome.problem.empty()) << outcome.problem;
  EXPECT_EQ(imported.table.NFactors, 0);
}

INSTANTIATE_TEST_SUITE_P(SQLiteAndPostgreSQL, DatabaseImportTest,
                         ::testing::Values(DatabaseDriver::SQLite, DatabaseDriver::PostgreSQL), DriverParamName);

TEST(DatabaseImportPostgreSQL, TheUsersSelectRunsReadOnly) {
  TestDatabase db(DatabaseDriver::PostgreSQL);
  db.Load(QStringLiteral("kept"), QStringLiteral("a INTEGER, b INTEGER"), {{1, 1}, {2, 2}});
  ASSERT_TRUE(db.Exec(QStringLiteral("CREATE SEQUENCE ") + db.Sql(QStringLiteral("counter"))));
  // A SELECT that would write: a sequence moves on in every transaction that may write.
  const QString writing = QStringLiteral("SELECT a, nextval('%1') AS b FROM %2")
                              .arg(db.Table(QStringLiteral("counter")), db.Sql(QStringLiteral("kept")));
  const Imported result = Import(db.SelectRequest(writing), {"a", "b"});
  EXPECT_NE(result.outcome.problem.find("read-only transaction"), std::string::npos) << result.outcome.problem;
  EXPECT_FALSE(db.Value(QStringLiteral("SELECT is_called FROM ") + db.Sql(QStringLiteral("counter"))).toBool());
}

TEST(DatabaseConnections, AConnectionThatFailsIsRefusedWithTheDriversReason) {
  const testing_support::PgServer server = testing_support::TestPgServer();
  TempFolder folder;
  testing_support::WriteBytes(folder.File("notes.db"), "not a database, only text that is long enough to be read");
  const auto postgres = [&](int port, const QString& database, const QString& password) {
    DatabaseRequest request;
    request.connection.driver = DatabaseDriver::PostgreSQL;
    request.connection.host = server.host;
    request.connection.port = port;
    request.connection.database = database;
    request.connection.user = server.user;
    request.password = password;
    request.source.table = QStringLiteral("t");
    return request;
  };
  const auto sqlite = [&](const std::string& file) {
    DatabaseRequest request;
    request.connection.file = QString::fromStdString(file);
    request.source.table = QStringLiteral("t");
    return request;
  };
  const struct {
    const char* what;
    DatabaseRequest request;
    std::string start;
    std::string reason;
  } cases[] = {
      {"nothing listens", postgres(1, server.database, server.password), "the connection failed: ", "refused"},
      {"wrong password", postgres(server.port, server.database, QStringLiteral("wrong")), "the connection failed: ",
       "password authentication failed"},
      {"no such database", postgres(server.port, QStringLiteral("nope"), server.password), "the connection failed: ",
       "\"nope\" does not exist"},
      {"no such file", sqlite(folder.File("missing.db")), "the database file ", "does not exist"},
      {"not a database", sqlite(folder.File("notes.db")), "the query failed: ", "not a database"},
  };
  for (const auto& c : cases) {
    ImportListing listing;
    listing.cases = -7;
    QueryCancel cancel;
    const DatabaseOutcome outcome = ListDatabaseSource(c.request, DefaultDistinctLimit, listing, cancel);
    EXPECT_TRUE(outcome.problem.starts_with(c.start)) << c.what << ": " << outcome.problem;
    EXPECT_NE(outcome.problem.find(c.reason), std::string::npos) << c.what << ": " << outcome.problem;
    EXPECT_EQ(outcome.problem.find(server.password.toStdString()), std::string::npos) << c.what;
    EXPECT_EQ(listing.cases, -7) << c.what << ": the listing is untouched";
  }
}

TEST(DatabaseConnections, NamesAreQuotedAsExactlyOneIdentifierWhateverTheyHold) {
  const struct {
    const char* plugin;
    QString name;
    QSqlDriver::IdentifierType type;
    QString quoted;
  } cases[] = {
      {"QSQLITE", QStringLiteral("age"), QSqlDriver::FieldName, QStringLiteral("\"age\"")},
      {"QSQLITE", QStringLiteral("my \"odd\" name"), QSqlDriver::FieldName, QStringLiteral("\"my \"\"odd\"\" name\"")},
      // Qt's drivers would pass these two through as they are.
      {"QSQLITE", QStringLiteral("x\""), QSqlDriver::FieldName, QStringLiteral("\"x\"\"\"")},
      {"QPSQL", QStringLiteral("\"a\" FROM t; --\""), QSqlDriver::FieldName,
       QStringLiteral("\"\"\"a\"\" FROM t; --\"\"\"")},
      // and would split a name at its dot.
      {"QPSQL", QStringLiteral("a.b"), QSqlDriver::FieldName, QStringLiteral("\"a.b\"")},
      {"QPSQL", QStringLiteral("my.table"), QSqlDriver::TableName, QStringLiteral("\"my.table\"")},
      {"QSQLITE", QStringLiteral("my.table"), QSqlDriver::TableName, QStringLiteral("\"my.table\"")},
      {"QPSQL", QStringLiteral("s.\"t"), QSqlDriver::TableName, QStringLiteral("\"s.\"\"t\"")},
  };
  for (const auto& c : cases) {
    const QString connection = QStringLiteral("quoting-") + QString::fromLatin1(c.plugin);
    {
      const QSqlDatabase database = QSqlDatabase::addDatabase(QString::fromLatin1(c.plugin), connection);
      EXPECT_EQ(QuotedIdentifier(*database.driver(), c.name, c.type).toStdString(), c.quoted.toStdString());
      if (c.type == QSqlDriver::TableName) {
        EXPECT_EQ(QuotedTableName(*database.driver(), QStringLiteral("survey"), c.name).toStdString(),
                  (QStringLiteral("\"survey\".") + c.quoted).toStdString());
      }
    }
    QSqlDatabase::removeDatabase(connection);
  }
}

TEST(DatabaseConnections, RecentConnectionsAreRememberedWithoutPasswords) {
  TempFolder folder;
  DatabaseConnection postgres;
  postgres.driver = DatabaseDriver::PostgreSQL;
  postgres.host = QStringLiteral("db.example.org");
  postgres.port = 5433;
  postgres.database = QStringLiteral("survey");
  postgres.user = QStringLiteral("ann");
  DatabaseConnection odbc;
  odbc.driver = DatabaseDriver::Odbc;
  odbc.dataSource = QStringLiteral("DRIVER={Some Driver};SERVER=x;PWD={se;cret};UID=ann");
  DatabaseConnection sqlite;
  sqlite.file = QStringLiteral("survey.db");

  std::vector<DatabaseConnection> recent;
  for (const DatabaseConnection& used : {postgres, odbc, sqlite, postgres}) recent = WithRecentConnection(recent, used);
  ASSERT_EQ(recent.size(), 3u);
  EXPECT_EQ(recent[0], postgres);
  EXPECT_EQ(recent[1], sqlite);
  EXPECT_EQ(recent[2].dataSource, QStringLiteral("DRIVER={Some Driver};SERVER=x;UID=ann"));
  for (int i = 0; i < 10; ++i) {
    sqlite.file = QStringLiteral("file%1.db").arg(i);
    recent = WithRecentConnection(recent, sqlite);
  }
  EXPECT_EQ(recent.size(), MaxRecentConnections);

  const QString fileName = QString::fromStdString(folder.File("settings.ini"));
  {
    QSettings store(fileName, QSettings::IniFormat);
    WriteRecentConnections(store, {postgres, odbc});
  }
  QSettings store(fileName, QSettings::IniFormat);
  const std::vector<DatabaseConnection> read = ReadRecentConnections(store);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0], postgres);
  EXPECT_EQ(read[1].dataSource, QStringLiteral("DRIVER={Some Driver};SERVER=x;UID=ann"));
  EXPECT_EQ(testing_support::ReadBytes(fileName.toStdString()).find("cret"), std::string::npos);
}

}  // namespace
}  // namespace qora
