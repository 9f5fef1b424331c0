#include "run/RenameWorker.h"

#include <algorithm>

#include "platform/CoarseClock.h"

namespace ulmaro {

namespace {
// Outcomes are published in groups: the run seldom needs each at once.
constexpr std::uint64_t kPublishEvery = 32;
constexpr std::uint64_t kWakeFor = kAnnounced;
// Renames that take long (a network volume) are told at least this often,
// so that the report and the journal keep up.
constexpr std::int64_t kPublishAfterMs = 20;
}  // namespace

RenameWorker::RenameWorker(const Gate& gate) : gate_(gate), jobs_(kCapacity), thread_([this] { Run(); }) {}

RenameWorker::~RenameWorker() {
  quit_.store(true, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lock(mutex_);
  }
  more_.notify_one();
  thread_.join();
}

void RenameWorker::Publish(std::uint64_t end) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    published_ = end;
  }
  more_.notify_one();
}

bool RenameWorker::Wait(std::uint64_t j) {
  if (j < seen_) return true;
  std::unique_lock<std::mutex> lock(mutex_);
  if (tried_ <= j && !stopped_) {
    // Woken for a batch rather than each row (or after a while, on a slow
    // volume): the run handles a batch at once while the worker goes on.
    wanted_ = std::min(j + kWakeFor, published_);
    done_.wait(lock, [&] { return (tried_ > j && (tried_ >= wanted_ || late_)) || stopped_; });
  }
  seen_ = tried_;
  if (tried_ <= j && failure_) std::rethrow_exception(failure_);
  return tried_ > j;
}

void RenameWorker::TellTried(std::uint64_t tried, bool late) {
  bool wake;
  {
    std::lock_guard<std::mutex> publishing(mutex_);
    tried_ = tried;
    late_ = late;
    wake = tried_ >= wanted_ || late;
  }
  if (wake) done_.notify_one();
}

void RenameWorker::Run() {
  std::uint64_t j = 0;
  std::exception_ptr failure;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    more_.wait(lock, [&] { return j < published_ || quit_.load(std::memory_order_relaxed); });
    if (quit_.load(std::memory_order_relaxed)) return;
    const std::uint64_t end = published_;
    lock.unlock();
    bool stop = false;
    std::int64_t toldAt = CoarseMilliseconds();
    while (j < end) {
      Job& job = Slot(j);
      try {
        if (quit_.load(std::memory_order_relaxed) || (gate_ && !gate_(job.row))) {
          stop = true;
          break;
        }
        job.status = job.renamer->Rename(job.from, job.to);
      } catch (...) {
        failure = std::current_exception();  // the row counts as untried
        stop = true;
        break;
      }
      ++j;
      const std::int64_t now = CoarseMilliseconds();
      const bool late = now - toldAt >= kPublishAfterMs;
      if ((j % kPublishEvery == 0 || late) && j < end) {
        TellTried(j, late);
        toldAt = now;
      }
    }
    lock.lock();
    tried_ = j;
    stopped_ = stop;
    failure_ = failure;
    stoppedFlag_.store(stop, std::memory_order_relaxed);
    done_.notify_one();
    if (stop) return;
  }
}

}  // namespace ulmaro
