#pragma once
// Renames handed over by a run, tried in order on a thread of their own.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"

namespace ulmaro {

// Rows a journal hears of at once: one write for them all, while a kill
// still finds each intent recorded before its rename.
constexpr std::size_t kAnnounced = 512;

// Plans announced and handed over ahead of the one being worked through:
// the worker has work while the run catches up.
constexpr std::size_t kPlansInFlight = 4;

// Tries renames handed over by a run, in order, while the run records and
// reports those done and announces the next: the system's renames and the
// run's own work overlap. The run fills job slots, publishes them, and
// waits for each outcome in order; at most kCapacity jobs are published and
// not yet waited for.
class RenameWorker {
 public:
  static constexpr std::size_t kCapacity = kPlansInFlight * kAnnounced;
  // Asked on the worker's thread before row `row` is renamed: false stops
  // the worker there.
  using Gate = std::function<bool(std::size_t row)>;
  struct Job {
    std::size_t row = 0;
    DirectoryRenamer* renamer = nullptr;
    NativeZView from, to;
    RenameStatus status = RenameStatus::Failed;
  };

  // `gate` (may be empty) must outlive the worker. Throws std::system_error
  // when no thread can be started.
  explicit RenameWorker(const Gate& gate);
  ~RenameWorker();
  RenameWorker(const RenameWorker&) = delete;
  RenameWorker& operator=(const RenameWorker&) = delete;

  // Job `j`'s slot, for the run to fill before publishing it.
  Job& Slot(std::uint64_t j) { return jobs_[j % kCapacity]; }
  // Jobs below `end` are filled and may be tried.
  void Publish(std::uint64_t end);
  // Waits until job `j` is tried; false when the gate stopped the worker
  // before it (it stays untried, as do all after it). What a job threw is
  // thrown here, for the job that threw it.
  bool Wait(std::uint64_t j);
  // Whether the worker stopped (the gate, or a job that threw).
  bool Stopped() const { return stoppedFlag_.load(std::memory_order_relaxed); }

 private:
  void Run();
  // Tells the run that jobs below `tried` are done, waking it when it
  // waits for them or they are late.
  void TellTried(std::uint64_t tried, bool late);

  const Gate& gate_;
  std::vector<Job> jobs_;
  std::mutex mutex_;
  std::condition_variable more_, done_;
  std::uint64_t published_ = 0, tried_ = 0;  // under mutex_
  std::uint64_t wanted_ = 0;                  // under mutex_: what the run waits for
  bool stopped_ = false, late_ = false;       // under mutex_
  std::exception_ptr failure_;                // under mutex_
  std::atomic<bool> stoppedFlag_{false};
  std::atomic<bool> quit_{false};
  std::uint64_t seen_ = 0;  // the run's own copy of tried_
  std::thread thread_;      // last: starts once the rest is ready
};

}  // namespace ulmaro
