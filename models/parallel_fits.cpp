#include "models/parallel_fits.h"

#include <algorithm>
#include <utility>

namespace qora {

ParallelRowFits::ParallelRowFits(const ModelWorkspace& models, const TQoraSettings& settings, std::vector<int> rows,
                                 unsigned threads)
    : models_(models), settings_(settings), rows_(std::move(rows)), done_(rows_.size()) {
  Start(threads);
}

namespace {

std::vector<int> Places(size_t count) {
  std::vector<int> places(count);
  for (size_t k = 0; k < count; ++k) places[k] = static_cast<int>(k);
  return places;
}

}  // namespace

ParallelRowFits::ParallelRowFits(const ModelWorkspace& models, const TQoraSettings& settings, std::vector<TermSlot> list,
                                 unsigned threads)
    : models_(models), settings_(settings), rows_(Places(list.size())), list_(std::move(list)), done_(rows_.size()) {
  Start(threads);
}

RowStats ParallelRowFits::Compute(size_t position, ModelFit& fit) const {
  if (list_.empty()) return models_.ComputeRowStats(rows_[position], settings_, fit);
  RowStats stats = models_.ComputeSlotStats(list_[position], std::string(), settings_, fit);
  stats.Row = rows_[position];
  return stats;
}

void ParallelRowFits::Start(unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  lookAhead_ = LookAhead(threads);
  threads = static_cast<unsigned>(std::min<size_t>(threads, rows_.size()));
  sideBySide_ = threads > 1;
  workers_.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) workers_.emplace_back([this] { Work(); });
}

ParallelRowFits::~ParallelRowFits() {
  Cancel();
  for (std::thread& worker : workers_) worker.join();
}

bool ParallelRowFits::Stopped() const { return cancelled_ || failure_ || started_ == rows_.size(); }

void ParallelRowFits::Work() {
  ModelFit fit;  // the buffers of this thread's fits
  std::optional<FitsSideBySide> sideBySide;
  if (sideBySide_) sideBySide.emplace();
  for (;;) {
    size_t position = 0;
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [this] { return Stopped() || started_ < next_ + lookAhead_; });
      if (Stopped()) return;
      position = started_++;
    }
    std::optional<RowStats> stats;
    std::exception_ptr failure;
    try {
      stats = Compute(position, fit);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      if (failure) {
        failure_ = failure;
      } else {
        done_[position] = std::move(stats);
      }
    }
    ready_.notify_all();
    if (failure) room_.notify_all();
  }
}

bool ParallelRowFits::AllHandedOut() const {
  return next_ == started_ && (cancelled_ || failure_ || started_ == rows_.size());
}

std::optional<RowStats> ParallelRowFits::Next(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  const auto arrived = [this] { return failure_ || AllHandedOut() || done_[next_].has_value(); };
  if (!ready_.wait_for(lock, wait, arrived)) return std::nullopt;
  if (failure_) std::rethrow_exception(failure_);
  if (AllHandedOut()) return std::nullopt;
  std::optional<RowStats> stats = std::move(done_[next_]);
  done_[next_].reset();
  ++next_;
  lock.unlock();
  room_.notify_all();
  return stats;
}

void ParallelRowFits::Cancel() {
  {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  room_.notify_all();
  ready_.notify_all();
}

bool ParallelRowFits::Finished() const {
  const std::lock_guard lock(mutex_);
  return AllHandedOut();
}

ModelListFitter FitSideBySide(const ModelWorkspace& models, const TQoraSettings& settings, unsigned threads) {
  return [&models, settings, threads](const std::vector<TermSlot>& list) -> std::optional<std::vector<RowStats>> {
    ParallelRowFits fits(models, settings, list, threads);
    std::vector<RowStats> stats;
    while (stats.size() < list.size()) {
      if (std::optional<RowStats> next = fits.Next(std::chrono::milliseconds(100))) stats.push_back(std::move(*next));
    }
    return stats;
  };
}

}  // namespace qora
