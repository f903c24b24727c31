// File > Import from database...: the connection dialog, the choose-variables dialog and the
// progress dialog driven through their real widgets against the test command's PostgreSQL
// server and an SQLite file, with message boxes scripted.

#include "imports/import_database.h"
#include "imports/recent_connections.h"
#include "tests/imports/test_database.h"
#include "tests/support/fake_host.h"
#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"
#include "ui/settings_store.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qora::test {
namespace {

using testing_support::TestDatabase;

QString Q(const char* text) { return QString::fromUtf8(text); }

void Type(QWidget* root, const char* name, const QString& text) {
  auto* edit = Find<QLineEdit>(root, Q(name));
  edit->clear();
  QTest::keyClicks(edit, text);
}

// Fills the connection part of the dialog for `db`, typing the password.
void EnterConnection(QWidget* dialog, const TestDatabase& db, const QString& password) {
  const DatabaseConnection& connection = db.Connection();
  Find<QComboBox>(dialog, Q("DriverBox"))->setCurrentIndex(static_cast<int>(connection.driver));
  if (connection.driver == DatabaseDriver::SQLite) {
    Type(dialog, "DatabaseFile", connection.file);
    return;
  }
  Type(dialog, "HostEdit", connection.host);
  Find<QSpinBox>(dialog, Q("PortBox"))->setValue(connection.port);
  Type(dialog, "DatabaseEdit", connection.database);
  Type(dialog, "UserEdit", connection.user);
  Type(dialog, "PasswordEdit", password);
}

// A server that takes connections and never answers: the system completes the handshake for
// a listening socket, and nothing ever reads or writes on it.
class SilentServer {
 public:
  SilentServer() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_, 8) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no listening socket for the silent server";
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(socket_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int Port() const { return port_; }

 private:
  int socket_;
  int port_ = 0;
};

std::unique_ptr<QSettings> SettingsStore() {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
}

class ImportDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.table.ConTable = MakeDefaultTable();
    SettingsStore()->remove(Q("DatabaseConnections"));
  }

  void ExpectTableUnchanged() {
    EXPECT_EQ(host_.table.ConTable.OBS, MakeDefaultTable().OBS);
    EXPECT_EQ(host_.redraws, 0);
  }

  FakeHost host_;
};

TEST_F(ImportDatabaseTest, AListedTableBecomesTheTableAndItsConnectionIsRememberedWithoutThePassword) {
  TestDatabase db(DatabaseDriver::PostgreSQL);
  // A dot in a table's name divides nothing: the list's entry is the one table.
  db.Load(Q("my.visits"), Q("region TEXT, smoker INTEGER, n INTEGER"),
          {{Q("North"), 1, 3}, {Q("North"), 0, 2}, {Q("South"), 1, 4}, {Q("South"), 0, 5}, {QVariant(), 1, 7}});
  ScriptedDialogs boxes;
  WhenModalNamed(Q("ImportDatabase"), [&](QWidget* dialog) {
    EXPECT_EQ(host_.saveOffers, 1) << "the table being replaced is offered for saving before any choice";
    auto* ok = Find<QPushButton>(dialog, Q("OKButton"));
    EXPECT_FALSE(ok->isEnabled());
    EnterConnection(dialog, db, db.Password());
    Find<QPushButton>(dialog, Q("ListTables"))->click();
    auto* tables = Find<QListWidget>(dialog, Q("TableList"));
    const QList<QListWidgetItem*> found = tables->findItems(db.Table(Q("my.visits")), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << "tables listed: " << tables->count();
    tables->setCurrentItem(found.front());
    EXPECT_TRUE(ok->isEnabled());
    WhenModalNamed(Q("ImportData"), [](QWidget* choose) {
      auto* grid = Find<QTableView>(choose, Q("VariableGrid"));
      for (int row : {0, 1}) {
        grid->selectionModel()->select(grid->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Find<QPushButton>(choose, Q("AddFactor"))->click();
      }
      auto* weight = Find<QComboBox>(choose, Q("WeightBox"));
      weight->setCurrentIndex(weight->findText(Q("n")));
      auto* importOk = Find<QPushButton>(choose, Q("OKButton"));
      EXPECT_TRUE(QTest::qWaitFor([&] { return importOk->isEnabled(); }, 20000));
      importOk->click();
    });
    ok->click();
  });
  ASSERT_TRUE(ImportFromDatabase(host_, nullptr));

  const TConTableRec& table = host_.table.ConTable;
  ASSERT_EQ(table.NFactors, 2);
  EXPECT_EQ(table.FactorNames[1], "region");
  EXPECT_EQ(table.OBS, (dynInteger{0, 2, 5, 3, 4}));
  EXPECT_EQ(host_.saveOffers, 1);
  EXPECT_EQ(host_.redraws, 1);
  EXPECT_TRUE(host_.fileName.isEmpty());
  EXPECT_TRUE(host_.results.contains(Q("Driver:\tPostgreSQL")));
  EXPECT_TRUE(host_.results.contains(Q("Cases left out:\t1")));
  EXPECT_TRUE(host_.results.contains(Q("Total count:\t14")));
  EXPECT_TRUE(boxes.shown().empty());

  const auto store = SettingsStore();
  const std::vector<DatabaseConnection> recent = ReadRecentConnections(*store);
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent.front(), db.Connection());
  QFile stored(store->fileName());
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_FALSE(stored.readAll().contains(db.Password().toUtf8()));
  for (const QString& line : host_.results) EXPECT_FALSE(line.contains(db.Password()));

  // The next time the dialog starts from that connection, and asks for the password again.
  WhenModalNamed(Q("ImportDatabase"), [&](QWidget* dialog) {
    EXPECT_EQ(Find<QComboBox>(dialog, Q("RecentConnections"))->count(), 2);
    EXPECT_EQ(Find<QComboBox>(dialog, Q("DriverBox"))->currentIndex(), static_cast<int>(DatabaseDriver::PostgreSQL));
    EXPECT_EQ(Find<QLineEdit>(dialog, Q("DatabaseEdit"))->text(), db.Connection().database);
    EXPECT_EQ(Find<QSpinBox>(dialog, Q("PortBox"))->value(), db.Connection().port);
    EXPECT_TRUE(Find<QLineEdit>(dialog, Q("PasswordEdit"))->text().isEmpty());
    Find<QPushButton>(dialog, Q("CancelButton"))->click();
  });
  EXPECT_FALSE(ImportFromDatabase(host_, nullptr));
  EXPECT_EQ(host_.redraws, 1);
}

TEST_F(ImportDatabaseTest, AWrongPasswordIsReportedAndTheDialogComesBackAsTyped) {
  TestDatabase db(DatabaseDriver::PostgreSQL);
  const QString select = Q("SELECT region, smoker FROM visits");
  ScriptedDialogs boxes;
  boxes.expectMessage();
  WhenModalNamed(Q("ImportDatabase"), [&](QWidget* dialog) {
    EnterConnection(dialog, db, Q("wrong"));
    QTest::keyClicks(Find<QPlainTextEdit>(dialog, Q("QueryEdit")), select);
    WhenModalNamed(Q("ImportDatabase"), [&](QWidget* again) {
      EXPECT_EQ(Find<QLineEdit>(again, Q("DatabaseEdit"))->text(), db.Connection().database);
      EXPECT_EQ(Find<QPlainTextEdit>(again, Q("QueryEdit"))->toPlainText(), select);
      Find<QPushButton>(again, Q("CancelButton"))->click();
    });
    Find<QPushButton>(dialog, Q("OKButton"))->click();
  });
  EXPECT_FALSE(ImportFromDatabase(host_, nullptr));

  const QString named = DatabaseName(db.Connection()) + Q(": the connection failed: ");
  EXPECT_TRUE(boxes.lastText().startsWith(Q("Errors found, nothing imported from the database.\n") + named))
      << boxes.lastText().toStdString();
  EXPECT_TRUE(boxes.lastText().contains(Q("password authentication failed"))) << boxes.lastText().toStdString();
  ASSERT_EQ(host_.results.size(), 2);
  EXPECT_EQ(host_.results.last(), Q("***Errors found, nothing imported from the database."));
  ExpectTableUnchanged();
  EXPECT_EQ(host_.saveOffers, 1) << "asked once, before the dialog";
  EXPECT_TRUE(ReadRecentConnections(*SettingsStore()).empty()) << "only a connection that worked is remembered";
}

TEST_F(ImportDatabaseTest, ACountThatRunsOnLeavesTheDialogInUseAndEndsWithIt) {
  TestDatabase db(DatabaseDriver::SQLite);
  db.Load(Q("t"), Q("a INTEGER"), {{1}});
  ScriptedDialogs boxes;  // no box may show: a cancel is no error
  WhenModalNamed(Q("ImportDatabase"), [&](QWidget* dialog) {
    EnterConnection(dialog, db, QString());
    // Endless: listing it reads no row of it, and counting a column never ends on its own.
    QTest::keyClicks(Find<QPlainTextEdit>(dialog, Q("QueryEdit")),
                     Q("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i % 2 AS a, i % 3 AS b FROM n"));
    WhenModalNamed(Q("ImportData"), [](QWidget* choose) {
      auto* grid = Find<QTableView>(choose, Q("VariableGrid"));
      grid->selectionModel()->select(grid->model()->index(0, 0),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      EXPECT_EQ(grid->model()->index(0, 3).data().toString(), Q("counting..."));
      // Still in use while the database counts.
      grid->selectionModel()->select(grid->model()->index(1, 0),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      Find<QPushButton>(choose, Q("AddFactor"))->click();
      EXPECT_EQ(Find<QListWidget>(choose, Q("FactorList"))->count(), 1);
      Find<QPushButton>(choose, Q("CancelButton"))->click();
    });
    Find<QPushButton>(dialog, Q("OKButton"))->click();
  });
  EXPECT_FALSE(ImportFromDatabase(host_, nullptr));
  ExpectTableUnchanged();
  EXPECT_TRUE(host_.results.isEmpty());
}

TEST_F(ImportDatabaseTest, TheVariablesOfALargeSourceAreCountedAsTheUserSelectsThem) {
  TestDatabase db(DatabaseDriver::PostgreSQL);
  // More rows than are looked at first, so that a count takes a read of the whole source.
  const QString select = Q("SELECT i % 3 AS a, i % 2 AS b, i AS id FROM generate_series(1, 30000) i");
  ScriptedDialogs boxes;
  WhenModalNamed(Q("ImportDatabase"), [&](QWidget* dialog) {
    EnterConnection(dialog, db, db.Password());
    QTest::keyClicks(Find<QPlainTextEdit>(dialog, Q("QueryEdit")), select);
    WhenModalNamed(Q("ImportData"), [](QWidget* choose) {
      auto* grid = Find<QTableView>(choose, Q("VariableGrid"));
      auto* ok = Find<QPushButton>(choose, Q("OKButton"));
      const auto distinct = [&](int row) { return grid->model()->index(row, 3).data().toString(); };
      EXPECT_TRUE(Find<QLabel>(choose, Q("ImportSummary"))->text().endsWith(Q("3 variables, each counted when it is selected")));
      // The first rows already show that id has more values than a factor may have.
      EXPECT_TRUE(QTest::qWaitFor([&] { return distinct(2) == Q("> 100"); }, 20000));
      EXPECT_EQ(distinct(0), QString()) << "nothing is counted before it is looked at";
      for (int row : {0, 1}) {
        grid->selectionModel()->select(grid->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Find<QPushButton>(choose, Q("AddFactor"))->click();
      }
      EXPECT_FALSE(ok->isEnabled());
      EXPECT_TRUE(Find<QLabel>(choose, Q("ImportStatus"))->text().startsWith(Q("Counting the distinct values of ")));
      EXPECT_TRUE(QTest::qWaitFor([&] { return ok->isEnabled(); }, 20000));
      EXPECT_EQ(distinct(0), Q("3"));
      EXPECT_EQ(distinct(1), Q("2"));
      EXPECT_TRUE(Find<QLabel>(choose, Q("ImportSummary"))->text().contains(Q(": 30000 cases, 3 variables")));
      ok->click();
    });
    Find<QPushButton>(dialog, Q("OKButton"))->click();
  });
  ASSERT_TRUE(ImportFromDatabase(host_, nullptr));
  EXPECT_EQ(host_.table.ConTable.OBS, (dynInteger{0, 5000, 5000, 5000, 5000, 5000, 5000}));
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ImportDatabaseTest, NoToTheQuestionToSaveTheTableOpensNoDialog) {
  host_.saveAnswer = false;
  bool opened = false;
  QObject guard;
  QTimer::singleShot(1000, &guard, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      opened = true;
      modal->close();
    }
  });
  EXPECT_FALSE(ImportFromDatabase(host_, nullptr));
  EXPECT_FALSE(opened);
  EXPECT_EQ(host_.saveOffers, 1);
  ExpectTableUnchanged();
}

TEST_F(ImportDatabaseTest, ListTablesSaysSoOfAnEmptyDatabaseAndOfAFileThatIsNoDatabase) {
  TestDatabase empty(DatabaseDriver::SQLite);
  ASSERT_TRUE(empty.Exec(Q("PRAGMA user_version = 1")));  // a database file without tables
  testing_support::TempFolder folder;
  const std::string notes = folder.File("notes.db");
  testing_support::WriteBytes(notes, "not a database, only text that is long enough to be read");

  ScriptedDialogs boxes;
  boxes.expectMessage();
  WhenModalNamed(Q("ImportDatabase"), [&](QWidget* dialog) {
    EnterConnection(dialog, empty, QString());
    Find<QPushButton>(dialog, Q("ListTables"))->click();
    EXPECT_EQ(Find<QListWidget>(dialog, Q("TableList"))->count(), 0);
    EXPECT_EQ(Find<QLabel>(dialog, Q("ImportStatus"))->text(),
              Q("The database lists no tables or views; type a SELECT statement."));

    Type(dialog, "DatabaseFile", QString::fromStdString(notes));
    Find<QPushButton>(dialog, Q("ListTables"))->click();
    EXPECT_TRUE(boxes.lastText().contains(Q("notes.db: the query failed: file is not a database")))
        << boxes.lastText().toStdString();
    Find<QPushButton>(dialog, Q("CancelButton"))->click();
  });
  EXPECT_FALSE(ImportFromDatabase(host_, nullptr));
  ExpectTableUnchanged();
}

TEST_F(ImportDatabaseTest, CancelStopsAConnectionToAServerThatNeverAnswersAtOnceAndSaysNothing) {
  const SilentServer silent;
  ScriptedDialogs boxes;  // no box may show: the user asked to stop
  QElapsedTimer clock;
  qint64 cancelledAt = -1;
  qint64 backAt = -1;
  WhenModalNamed(Q("ImportDatabase"), [&](QWidget* dialog) {
    Find<QComboBox>(dialog, Q("DriverBox"))->setCurrentIndex(static_cast<int>(DatabaseDriver::PostgreSQL));
    Type(dialog, "HostEdit", Q("127.0.0.1"));
    Find<QSpinBox>(dialog, Q("PortBox"))->setValue(silent.Port());
    Type(dialog, "DatabaseEdit", Q("survey"));
    Type(dialog, "UserEdit", Q("ann"));
    Type(dialog, "PasswordEdit", Q("secret"));
    QTest::keyClicks(Find<QPlainTextEdit>(dialog, Q("QueryEdit")), Q("SELECT 1 AS a, 2 AS b"));
    WhenModalNamed(Q("DatabaseProgress"), [&](QWidget* progress) {
      WhenModalNamed(Q("ImportDatabase"), [&](QWidget* again) {
        backAt = clock.elapsed();
        Find<QPushButton>(again, Q("CancelButton"))->click();
      });
      cancelledAt = clock.elapsed();
      Find<QPushButton>(progress, Q("CancelButton"))->click();
    });
    Find<QPushButton>(dialog, Q("OKButton"))->click();
  });
  clock.start();
  EXPECT_FALSE(ImportFromDatabase(host_, nullptr));
  ASSERT_GE(cancelledAt, 0);
  ASSERT_GE(backAt, 0);
  // The driver would wait 15 s for the server before giving up.
  EXPECT_LT(backAt - cancelledAt, 5000);
  EXPECT_TRUE(boxes.shown().empty()) << boxes.lastText().toStdString();
  EXPECT_TRUE(host_.results.isEmpty());
  ExpectTableUnchanged();
}

}  // namespace
}  // namespace qora::test
