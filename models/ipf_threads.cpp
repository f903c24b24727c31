#include "models/ipf_threads.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "models/ipf.h"

namespace qora {

namespace ipf {

namespace {

// One thread unless asked for more: on the two-core machines measured, a six-factor fit of
// 279,936 cells took 95-110 ms with its sweeps shared by two threads against 51-74 ms on one
// (each of its hundreds of sweeps waits for the other thread to wake), so sharing does not pay
// there yet. 0 asks for one per core.
int threadLimit = 1;
thread_local bool sideBySide = false;

int FitThreads() {
  if (threadLimit > 0) return threadLimit;
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// Workers wait for the parts of one sweep at a time; they live as long as the program, since a
// fit of many passes makes hundreds of sweeps and a thread started for each would cost more
// than the sweep.
class Workers {
 public:
  ~Workers() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  bool Run(int parts, const std::function<void(int, int)>& work) {
    const std::unique_lock busy(busy_, std::try_to_lock);
    if (!busy.owns_lock()) return false;
    {
      std::lock_guard lock(mutex_);
      while (static_cast<int>(threads_.size()) < parts - 1) {
        const int index = static_cast<int>(threads_.size()) + 1;
        threads_.emplace_back([this, index] { Serve(index); });
      }
      work_ = &work;
      parts_ = parts;
      pending_ = parts - 1;
      ++generation_;
    }
    wake_.notify_all();
    work(0, parts);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    work_ = nullptr;
    return true;
  }

 private:
  void Serve(int index) {
    uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      if (index >= parts_) continue;
      const auto* work = work_;
      const int parts = parts_;
      lock.unlock();
      (*work)(index, parts);
      lock.lock();
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::mutex busy_;  // held by the one fit whose sweep the workers share
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(int, int)>* work_ = nullptr;
  int parts_ = 0;
  int pending_ = 0;
  uint64_t generation_ = 0;
  bool stop_ = false;
};

}  // namespace

bool RunInParts(int most, const std::function<void(int part, int parts)>& work) {
  if (sideBySide) return false;
  const int parts = std::min(most, FitThreads());
  if (parts < 2) return false;
  static Workers workers;
  return workers.Run(parts, work);
}

}  // namespace ipf

int SetIpfThreads(int threads) {
  const int previous = ipf::threadLimit;
  ipf::threadLimit = threads;
  return previous;
}

FitsSideBySide::FitsSideBySide() : previous_(ipf::sideBySide) { ipf::sideBySide = true; }

FitsSideBySide::~FitsSideBySide() { ipf::sideBySide = previous_; }

}  // namespace qora
