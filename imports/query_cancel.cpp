#include "imports/query_cancel.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QStringList>
#include <QVariant>

#include <libpq-fe.h>
#include <sql.h>
#include <sqlite3.h>

#include <cstring>
#include <initializer_list>

namespace qora {

namespace {

// The native pointer inside a driver's handle, when the handle is of one of the named types
// (Qt names a pointer to a typedef'd struct by the struct: PGconn* is "pg_conn*").
template <typename Pointer>
Pointer HandleOf(const QVariant& handle, std::initializer_list<const char*> typeNames) {
  if (!handle.isValid()) return nullptr;
  for (const char* name : typeNames) {
    if (std::strcmp(handle.typeName(), name) == 0) return *static_cast<Pointer const*>(handle.constData());
  }
  return nullptr;
}

// SQLite asks this every few thousand steps of a running statement; non-zero stops it.
int SqliteProgress(void* cancelled) { return static_cast<const std::atomic<bool>*>(cancelled)->load() ? 1 : 0; }

}  // namespace

QueryCancel::~QueryCancel() { UnhookConnection(); }

void QueryCancel::Cancel() {
  cancelled_.store(true);
  const std::lock_guard lock(mutex_);
  InterruptLocked();
}

void QueryCancel::InterruptLocked() {
  if (pgCancel_ != nullptr) {
    char reason[256];
    PQcancel(static_cast<PGcancel*>(pgCancel_), reason, sizeof reason);
  }
  if (odbcStatement_ != nullptr) SQLCancel(static_cast<SQLHSTMT>(odbcStatement_));
}

void QueryCancel::HookConnection(const QSqlDatabase& database) {
  UnhookConnection();
  const QVariant handle = database.driver()->handle();
  if (auto* sqlite = HandleOf<sqlite3*>(handle, {"sqlite3*"})) {
    // The handler runs on the working thread and only reads the flag: nothing to lock.
    sqlite3_progress_handler(sqlite, 1000, &SqliteProgress, &cancelled_);
    const std::lock_guard lock(mutex_);
    sqlite_ = sqlite;
  } else if (auto* pg = HandleOf<PGconn*>(handle, {"pg_conn*", "PGconn*"})) {
    PGcancel* request = PQgetCancel(pg);
    const std::lock_guard lock(mutex_);
    pgCancel_ = request;
  }
}

void QueryCancel::UnhookConnection() {
  const std::lock_guard lock(mutex_);
  if (sqlite_ != nullptr) sqlite3_progress_handler(static_cast<sqlite3*>(sqlite_), 0, nullptr, nullptr);
  sqlite_ = nullptr;
  if (pgCancel_ != nullptr) PQfreeCancel(static_cast<PGcancel*>(pgCancel_));
  pgCancel_ = nullptr;
  odbcStatement_ = nullptr;
}

void QueryCancel::HookStatement(const QSqlQuery& query) {
  if (query.result() == nullptr) return;
  const QVariant handle = query.result()->handle();
  if (handle.metaType() != QMetaType::fromType<SQLHANDLE>()) return;
  const std::lock_guard lock(mutex_);
  odbcStatement_ = *static_cast<const SQLHANDLE*>(handle.constData());
  // A cancel that came while the statement was being prepared would be lost otherwise.
  if (Cancelled()) InterruptLocked();
}

void QueryCancel::UnhookStatement() {
  const std::lock_guard lock(mutex_);
  odbcStatement_ = nullptr;
}

QStringList SqliteColumnNames(const QSqlQuery& query) {
  if (query.result() == nullptr) return {};
  auto* statement = HandleOf<sqlite3_stmt*>(query.result()->handle(), {"sqlite3_stmt*"});
  if (statement == nullptr) return {};
  QStringList names;
  const int count = sqlite3_column_count(statement);
  for (int i = 0; i < count; ++i) names << QString::fromUtf8(sqlite3_column_name(statement, i));
  return names;
}

}  // namespace qora
