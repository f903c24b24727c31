#pragma once
// Database work on a thread of its own that a window can stop waiting for. A connection attempt
// to a server that never answers ends only at the driver's timeout, and a query may take a
// moment to notice a cancel: the window goes on at once, and the thread is left to wind down on
// its own, its cancel repeated until it has ended (a PostgreSQL cancel that reaches the server
// between two queries is lost). So the work must own everything it uses. Threads still running
// when the program ends are waited for then.

#include "imports/query_cancel.h"

#include <functional>
#include <memory>

class QThread;

namespace qora {

class DatabaseThread {
 public:
  explicit DatabaseThread(std::function<void(QueryCancel&)> work);
  // Waits for the thread, unless it was let go.
  ~DatabaseThread();
  DatabaseThread(const DatabaseThread&) = delete;
  DatabaseThread& operator=(const DatabaseThread&) = delete;

  // The thread, to connect to its finished() signal before Start().
  QThread& Thread() const { return *thread_; }
  void Start();
  // Cancels the work and lets the thread go: nothing waits for it from here on.
  void LetGo();

  // The work's cancel, for the waiting side to ask or to cancel without letting go.
  QueryCancel& Cancel() const { return *cancel_; }

 private:
  std::shared_ptr<QueryCancel> cancel_;  // shared with the work, which may outlive this
  std::unique_ptr<QThread> thread_;
};

}  // namespace qora
