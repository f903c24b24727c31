#pragma once
// The fits of "Compute model stats" on every core: each stale row's model is fitted on a
// worker thread with buffers of its own, and the results come back in row order, so that
// showing them gives the same grid and the same messages as fitting one row after the other.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "models/model_selection.h"
#include "models/model_workspace.h"

namespace qora {

class ParallelRowFits {
 public:
  // Starts fitting `rows` (in that order) of `models`, which must not change until this object
  // is gone. threads = 0: one per core. The fits run at most LookAhead(threads) rows ahead of
  // the rows handed out, so that a caller busy with a row (a message on screen) holds them
  // back, and a Cancel leaves little work under way.
  ParallelRowFits(const ModelWorkspace& models, const TQoraSettings& settings, std::vector<int> rows,
                  unsigned threads = 0);
  // The same for models of no grid row; each result's Row is the model's place in the list.
  ParallelRowFits(const ModelWorkspace& models, const TQoraSettings& settings, std::vector<TermSlot> list,
                  unsigned threads = 0);
  // Stops as Cancel does and waits for the fits under way.
  ~ParallelRowFits();
  ParallelRowFits(const ParallelRowFits&) = delete;
  ParallelRowFits& operator=(const ParallelRowFits&) = delete;

  // The next row's statistics in row order, once its fit is done; waits at most `wait`.
  // Nothing when the wait ran out, or when no row is left (then Finished() is true). A fit
  // that failed (out of memory) throws its exception here.
  std::optional<RowStats> Next(std::chrono::milliseconds wait);

  // No further fit starts; the fits under way finish and are still handed out by Next.
  void Cancel();

  // Every row that will be fitted has been handed out.
  bool Finished() const;
  static size_t LookAhead(unsigned threads) { return 4 * static_cast<size_t>(threads); }
  // Rows handed out so far, and rows there are.
  size_t Taken() const { return next_; }
  size_t Count() const { return rows_.size(); }

 private:
  void Start(unsigned threads);
  void Work();
  RowStats Compute(size_t position, ModelFit& fit) const;
  // With the lock held:
  bool Stopped() const;       // no further fit starts
  bool AllHandedOut() const;  // and every fit begun has been handed out

  const ModelWorkspace& models_;
  const TQoraSettings settings_;
  const std::vector<int> rows_;         // grid rows, or the places of list_
  const std::vector<TermSlot> list_;    // models of no grid row
  size_t lookAhead_ = 1;
  bool sideBySide_ = false;  // several fits at once: none shares its sweeps among threads
  std::vector<std::optional<RowStats>> done_;  // by position in rows_
  size_t started_ = 0;   // fits begun (a prefix of rows_)
  size_t next_ = 0;      // results handed out (a prefix of rows_)
  bool cancelled_ = false;
  std::exception_ptr failure_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;  // a fit is done, or the workers stop
  std::condition_variable room_;   // a row was handed out, or the workers stop
  std::vector<std::thread> workers_;
};

// A fitter of model lists on `threads` threads (0: one per core) that waits for the whole list.
ModelListFitter FitSideBySide(const ModelWorkspace& models, const TQoraSettings& settings, unsigned threads = 0);

}  // namespace qora
