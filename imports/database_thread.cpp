#include "imports/database_thread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <list>

namespace qora {

namespace {

constexpr int RepeatCancelMilliseconds = 200;

// A thread let go, kept with its cancel until it has ended. Only the windows' thread lets go
// and forgets threads, so the list needs no lock.
struct LetGoThread {
  std::unique_ptr<QThread> thread;
  std::shared_ptr<QueryCancel> cancel;
  std::unique_ptr<QTimer> repeat;
};

std::list<LetGoThread>& ThreadsLetGo() {
  static std::list<LetGoThread> threads;
  return threads;
}

// At the end of the program: a thread may still be waiting for a server; it must end before
// the drivers it uses go.
void WaitForThreadsLetGo() {
  for (LetGoThread& kept : ThreadsLetGo()) {
    kept.repeat.reset();
    while (!kept.thread->wait(RepeatCancelMilliseconds)) kept.cancel->Cancel();
  }
  ThreadsLetGo().clear();
}

}  // namespace

DatabaseThread::DatabaseThread(std::function<void(QueryCancel&)> work) : cancel_(std::make_shared<QueryCancel>()) {
  thread_.reset(QThread::create([cancel = cancel_, work = std::move(work)]() mutable {
    work(*cancel);
    // What the work holds goes here, on its own thread, whether or not anyone still waits.
    work = nullptr;
  }));
}

DatabaseThread::~DatabaseThread() {
  if (thread_) thread_->wait();
}

void DatabaseThread::Start() { thread_->start(); }

void DatabaseThread::LetGo() {
  cancel_->Cancel();
  if (thread_->isFinished() || !thread_->isRunning()) {
    thread_->wait();
    thread_.reset();
    return;
  }
  static const bool waitAtExit = [] {
    qAddPostRoutine(&WaitForThreadsLetGo);
    return true;
  }();
  (void)waitAtExit;
  auto& threads = ThreadsLetGo();
  threads.push_back({std::move(thread_), cancel_, std::make_unique<QTimer>()});
  const auto kept = std::prev(threads.end());
  QTimer* repeat = kept->repeat.get();
  repeat->setInterval(RepeatCancelMilliseconds);
  QObject::connect(repeat, &QTimer::timeout, [cancel = kept->cancel] { cancel->Cancel(); });
  QObject::connect(kept->thread.get(), &QThread::finished, repeat, [kept] {
    kept->thread->wait();
    // The timer is the one this call came through: it goes once the call is over.
    kept->repeat.release()->deleteLater();
    ThreadsLetGo().erase(kept);
  });
  repeat->start();
  // It may have ended before the connection was made.
  if (kept->thread->isFinished()) {
    kept->thread->wait();
    threads.erase(kept);
  }
}

}  // namespace qora
