#pragma once
// Lets the user's thread stop the database work of an import running on a thread of its own:
// between queries through a flag, and inside a running query through the driver's own means
// of interrupting it (SQLite's progress handler, PostgreSQL's cancel request, ODBC's
// SQLCancel), reached through the handles Qt's drivers hand out.

#include <atomic>
#include <mutex>

#include <QStringList>

class QSqlDatabase;
class QSqlQuery;

namespace qora {

class QueryCancel {
 public:
  QueryCancel() = default;
  ~QueryCancel();
  QueryCancel(const QueryCancel&) = delete;
  QueryCancel& operator=(const QueryCancel&) = delete;

  // Any thread, any number of times: a PostgreSQL cancel request that reaches the server
  // between two queries is lost, so the waiting side repeats it until the work has ended.
  void Cancel();
  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

  // The working thread's side. While a connection is hooked, Cancel interrupts its queries.
  void HookConnection(const QSqlDatabase& database);
  void UnhookConnection();
  // ODBC cancels a statement, not a connection: hook each prepared query until it has run.
  void HookStatement(const QSqlQuery& query);
  void UnhookStatement();

 private:
  void InterruptLocked();

  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  void* sqlite_ = nullptr;    // sqlite3*
  void* pgCancel_ = nullptr;  // PGcancel*
  void* odbcStatement_ = nullptr;  // SQLHSTMT
};

// The names of a SQLite query's columns as SQLite gives them: Qt's SQLite driver drops every
// double quote from them, and a name so changed no longer names its column. Empty for a query
// of another driver.
QStringList SqliteColumnNames(const QSqlQuery& query);

}  // namespace qora
