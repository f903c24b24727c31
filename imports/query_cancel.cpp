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

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <initializer_list>
#include <string>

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

// The client libraries are reached through the copy the driver plugin has already loaded, not
// linked: linking them would load PostgreSQL's client with its Kerberos, LDAP and TLS libraries
// (some twenty in all) at every start of the program, though only an import uses them. A
// driver's handle can only exist once its plugin, and so its client library, is loaded.
void* LoadedLibrary(const char* namePrefix) {
  struct Search {
    const char* prefix;
    std::string path;
  } search{namePrefix, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* wanted = static_cast<Search*>(data);
        const char* name = info->dlpi_name;
        if (name == nullptr || *name == '\0') return 0;
        const char* slash = std::strrchr(name, '/');
        const char* base = slash != nullptr ? slash + 1 : name;
        if (std::strncmp(base, wanted->prefix, std::strlen(wanted->prefix)) != 0) return 0;
        wanted->path = name;
        return 1;
      },
      &search);
  if (search.path.empty()) return nullptr;
  // Never loads anything: the library stays loaded for as long as the driver that uses it.
  return dlopen(search.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

// One function of a loaded client library, typed as its header declares it; null while that
// library is not loaded.
template <typename FunctionPointer>
FunctionPointer Loaded(const char* libraryPrefix, const char* name) {
  void* library = LoadedLibrary(libraryPrefix);
  if (library == nullptr) return nullptr;
  auto* found = reinterpret_cast<FunctionPointer>(dlsym(library, name));
  dlclose(library);  // balances the reference dlopen took; the driver still holds its own
  return found;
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
    if (auto* cancel = Loaded<decltype(&PQcancel)>("libpq.so", "PQcancel")) cancel(static_cast<PGcancel*>(pgCancel_), reason, sizeof reason);
  }
  if (odbcStatement_ != nullptr) {
    if (auto* cancel = Loaded<decltype(&SQLCancel)>("libodbc.so", "SQLCancel")) cancel(static_cast<SQLHSTMT>(odbcStatement_));
  }
}

void QueryCancel::HookConnection(const QSqlDatabase& database) {
  UnhookConnection();
  const QVariant handle = database.driver()->handle();
  if (auto* sqlite = HandleOf<sqlite3*>(handle, {"sqlite3*"})) {
    // The handler runs on the working thread and only reads the flag: nothing to lock.
    auto* setHandler = Loaded<decltype(&sqlite3_progress_handler)>("libsqlite3.so", "sqlite3_progress_handler");
    if (setHandler == nullptr) return;
    setHandler(sqlite, 1000, &SqliteProgress, &cancelled_);
    const std::lock_guard lock(mutex_);
    sqlite_ = sqlite;
  } else if (auto* pg = HandleOf<PGconn*>(handle, {"pg_conn*", "PGconn*"})) {
    auto* getCancel = Loaded<decltype(&PQgetCancel)>("libpq.so", "PQgetCancel");
    if (getCancel == nullptr) return;
    PGcancel* request = getCancel(pg);
    const std::lock_guard lock(mutex_);
    pgCancel_ = request;
  }
}

void QueryCancel::UnhookConnection() {
  const std::lock_guard lock(mutex_);
  if (sqlite_ != nullptr) {
    if (auto* setHandler = Loaded<decltype(&sqlite3_progress_handler)>("libsqlite3.so", "sqlite3_progress_handler")) {
      setHandler(static_cast<sqlite3*>(sqlite_), 0, nullptr, nullptr);
    }
  }
  sqlite_ = nullptr;
  if (pgCancel_ != nullptr) {
    if (auto* freeCancel = Loaded<decltype(&PQfreeCancel)>("libpq.so", "PQfreeCancel")) freeCancel(static_cast<PGcancel*>(pgCancel_));
  }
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
  auto* columnCount = Loaded<decltype(&sqlite3_column_count)>("libsqlite3.so", "sqlite3_column_count");
  auto* columnName = Loaded<decltype(&sqlite3_column_name)>("libsqlite3.so", "sqlite3_column_name");
  if (columnCount == nullptr || columnName == nullptr) return {};
  const int count = columnCount(statement);
  for (int i = 0; i < count; ++i) names << QString::fromUtf8(columnName(statement, i));
  return names;
}

}  // namespace qora
