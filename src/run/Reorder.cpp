#include "run/Reorder.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string_view>
#include <unistd.h>

#include "platform/NameSet.h"
#include "text/Codec.h"

namespace ulmaro {

bool IsSwapName(NativeView name) { return name.bytes().starts_with(kSwapPrefix); }

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// The longest name in bytes a directory takes (native form).
constexpr std::size_t kNameBytes = 255;
constexpr std::size_t kNoCycle = std::numeric_limits<std::size_t>::max();

std::uint64_t KeyHash(std::uint64_t dirHash, std::string_view name) {
  const std::uint64_t h = NameHash(name);
  return h ^ (dirHash + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

// The rows of a queue by directory and old name, for the row holding a
// new name: one flat table, linear probing. A name two rows hold (the
// same entry listed twice) finds the first.
class OldNames {
 public:
  explicit OldNames(const RenameQueue& queue) : queue_(queue) {
    std::size_t capacity = 16;
    while (capacity < queue.size() * 2) capacity <<= 1;
    mask_ = capacity - 1;
    slots_.assign(capacity, kNone);
    hashes_.resize(queue.size());
    for (std::size_t i = 0; i < queue.size(); ++i) {
      const QueueItem& row = queue[i];
      if (row.Undecodable) continue;  // never renamed: frees no name
      const std::uint64_t h = KeyHash(DirHash(row), row.OriginalName);
      hashes_[i] = h;
      std::size_t s = h & mask_;
      for (; slots_[s] != kNone; s = (s + 1) & mask_)
        if (Same(slots_[s], h, row.Path, row.OriginalName)) break;
      if (slots_[s] == kNone) slots_[s] = static_cast<std::uint32_t>(i);
    }
  }

  // The row whose old name is `name` in row `i`'s directory, or kNone.
  std::uint32_t Holder(std::size_t i, const Bytes& name) {
    const QueueItem& row = queue_[i];
    const std::uint64_t h = KeyHash(DirHash(row), name);
    for (std::size_t s = h & mask_; slots_[s] != kNone; s = (s + 1) & mask_)
      if (Same(slots_[s], h, row.Path, name)) return slots_[s];
    return kNone;
  }

 private:
  // Rows of one directory share their Path: it is hashed once per run of them.
  std::uint64_t DirHash(const QueueItem& row) {
    if (&row.Path.str() != lastPath_) {
      lastPath_ = &row.Path.str();
      dirHash_ = NameHash(*lastPath_);
    }
    return dirHash_;
  }
  bool Same(std::uint32_t j, std::uint64_t h, const SharedBytes& path, const Bytes& name) const {
    return hashes_[j] == h && queue_[j].OriginalName == name && queue_[j].Path == path;
  }

  const RenameQueue& queue_;
  std::vector<std::uint32_t> slots_;
  std::vector<std::uint64_t> hashes_;
  std::size_t mask_ = 0;
  const Bytes* lastPath_ = nullptr;
  std::uint64_t dirHash_ = 0;
};

Bytes SwapName(const Bytes& token, const QueueItem& row, std::size_t index) {
  const Bytes named = kSwapPrefix + token + "-" + row.OriginalName;
  const auto native = GbToNative(named);
  if (native && native->bytes().size() <= kNameBytes) return named;
  return kSwapPrefix + token + "-" + std::to_string(index);
}

Bytes RandomToken() {
  std::uint64_t bits;
  try {
    std::random_device device;
    bits = (std::uint64_t{device()} << 32) ^ device();
  } catch (const std::exception&) {
    // No source of randomness: the clock and the process tell runs apart.
    bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<std::uint64_t>(::getpid()) << 40);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  Bytes token(8, '0');
  for (char& c : token) {
    c = kHex[bits & 15];
    bits >>= 4;
  }
  return token;
}

}  // namespace

std::vector<OrderedStep> DependencyOrder(const RenameQueue& queue, const Bytes& token) {
  const std::size_t n = queue.size();
  // The row each row waits for: the one whose old name is its new name.
  std::vector<std::uint32_t> waitsFor(n, kNone);
  {
    OldNames names(queue);
    for (std::size_t i = 0; i < n; ++i) {
      const QueueItem& row = queue[i];
      if (row.Undecodable || row.NewName == row.OriginalName) continue;
      const std::uint32_t j = names.Holder(i, row.NewName);
      if (j != i) waitsFor[i] = j;
    }
  }

  std::vector<OrderedStep> steps;
  steps.reserve(n);
  const auto plain = [&](std::size_t r) { steps.push_back({r, queue[r].OriginalName, queue[r].NewName, true}); };
  enum : std::uint8_t { kUnseen, kOnPath, kPlaced };
  std::vector<std::uint8_t> state(n, kUnseen);
  std::vector<std::uint32_t> path;
  // Each row waits for one row at most: from each row not yet placed, the
  // rows it waits for form a path that ends free, at a placed row, or in a
  // cycle; the path is placed from its end.
  for (std::size_t i = 0; i < n; ++i) {
    if (state[i] != kUnseen) continue;
    path.clear();
    std::size_t cycleAt = kNoCycle;
    for (std::uint32_t cur = static_cast<std::uint32_t>(i);;) {
      state[cur] = kOnPath;
      path.push_back(cur);
      const std::uint32_t next = waitsFor[cur];
      if (next == kNone || state[next] == kPlaced) break;
      if (state[next] == kOnPath) {
        cycleAt = static_cast<std::size_t>(std::find(path.begin(), path.end(), next) - path.begin());
        break;
      }
      cur = next;
    }
    std::size_t end = path.size();
    if (cycleAt != kNoCycle) {
      // path[cycleAt] parks its entry; the rest of the cycle moves up
      // behind it, and it takes its new name last.
      const std::size_t head = path[cycleAt];
      const Bytes swap = SwapName(token, queue[head], head);
      steps.push_back({head, queue[head].OriginalName, swap, false});
      for (std::size_t k = end; k-- > cycleAt + 1;) plain(path[k]);
      steps.push_back({head, swap, queue[head].NewName, true});
      end = cycleAt;
    }
    for (std::size_t k = end; k-- > 0;) plain(path[k]);
    for (const std::uint32_t r : path) state[r] = kPlaced;
  }
  return steps;
}

namespace {

// Renames the steps one by one, each row's backup made just before its
// first step (its entry still under its old name); the outcomes go into the
// steps as ExecuteQueue writes them.
ExecutionReport RenameWithBackups(RenameQueue& steps, const std::vector<std::uint32_t>& rowOf,
                                  const std::vector<bool>& first, const RenameQueue& queue, FileSystem& fs,
                                  const ProgressFn& progress, RunObserver* observer, const RowGate& gate) {
  ExecutionReport report;
  for (std::size_t s = 0; s < steps.size(); ++s) {
    QueueItem& step = steps[s];
    const std::size_t r = rowOf[s];
    const auto paths =
        step.Undecodable ? std::nullopt : RenamePaths(step.Path, step.OriginalName, step.NewName);
    RenameStatus status = RenameStatus::InvalidName;
    if (paths) {
      if (gate && !gate(s)) {
        report.stopped = true;
        break;
      }
      Backup made;
      if (first[s]) made = BackupQueueItem(fs, true, queue[r]);
      if (made.failed) report.failedBackups.push_back({r, made.name, *made.failed});
      status = ObservedRename(fs, *paths, observer);
      SettleBackup(fs, made, status, observer);
      if (status == RenameStatus::Done && !made.Note().empty()) report.backupNotes.emplace_back(r, made.Note());
      if (status == RenameStatus::Stranded) report.stranded.emplace_back(s, CaseDetourPath(paths->first));
    }
    step.Result = status == RenameStatus::Done ? RowResult::Succeeded : RowResult::Failed;
    step.Failure = status;
    if (progress) progress(s + 1, steps.size());
  }
  return report;
}

}  // namespace

ExecutionReport ExecuteInDependencyOrder(RenameQueue& queue, bool backup, FileSystem& fs,
                                         const ProgressFn& progress, RunObserver* observer,
                                         const RowGate& beforeRow) {
  const std::size_t n = queue.size();
  std::vector<OrderedStep> order = DependencyOrder(queue, RandomToken());
  const std::size_t m = order.size();

  // The steps as a queue of their own, run as any queue is; each knows its row.
  RenameQueue steps(m);
  std::vector<std::uint32_t> rowOf(m);
  std::vector<bool> first(m), last(m);
  std::vector<std::uint32_t> swapStep(n, kNone), lastStep(n, kNone);
  for (std::size_t s = 0; s < m; ++s) {
    OrderedStep& o = order[s];
    const QueueItem& row = queue[o.row];
    QueueItem& step = steps[s];
    step.Path = row.Path;
    step.Undecodable = row.Undecodable;
    step.OriginalName = std::move(o.from);
    step.NewName = std::move(o.to);
    rowOf[s] = static_cast<std::uint32_t>(o.row);
    last[s] = o.last;
    (o.last ? lastStep : swapStep)[o.row] = static_cast<std::uint32_t>(s);
  }
  for (std::size_t s = 0; s < m; ++s) first[s] = !last[s] || swapStep[rowOf[s]] == kNone;
  order = {};

  std::size_t rowsDone = 0;
  const ProgressFn stepProgress = [&](std::size_t doneSteps, std::size_t) {
    if (progress && last[doneSteps - 1]) progress(++rowsDone, n);
  };
  // A cycle is never left half done by a stop: the gate is asked at its
  // first step, and again only once it is closed.
  std::vector<bool> inCycle(m);
  bool open = false;
  for (std::size_t s = 0; s < m; ++s) {
    inCycle[s] = open;
    if (!last[s]) open = true;
    else if (swapStep[rowOf[s]] != kNone) open = false;
  }
  RowGate stepGate;
  if (beforeRow) stepGate = [&](std::size_t s) { return inCycle[s] || beforeRow(rowOf[s]); };

  ExecutionReport report = backup
      ? RenameWithBackups(steps, rowOf, first, queue, fs, stepProgress, observer, stepGate)
      : ExecuteQueue(steps, false, fs, stepProgress, observer, stepGate);
  for (auto& [row, where] : report.stranded) row = rowOf[row];

  // Each row's outcome: its first step that failed, else Done; none when
  // no step of it was tried.
  std::vector<std::optional<RenameStatus>> outcome(n);
  for (std::size_t s = 0; s < m; ++s) {
    const QueueItem& step = steps[s];
    if (step.Result == RowResult::None) continue;
    std::optional<RenameStatus>& o = outcome[rowOf[s]];
    if (!o || *o == RenameStatus::Done) o = step.Failure;
  }

  // A parked entry whose row did not take its new name (a step of its
  // cycle failed) goes back.
  for (std::size_t r = 0; r < n; ++r) {
    const std::uint32_t park = swapStep[r];
    if (park == kNone || steps[park].Result != RowResult::Succeeded ||
        steps[lastStep[r]].Result == RowResult::Succeeded)
      continue;
    const QueueItem& parked = steps[park];  // its OriginalName is the swap name now
    const RenameStatus back = RenameInDirectory(fs, parked.Path, parked.OriginalName, queue[r].OriginalName, observer);
    if (back != RenameStatus::Done) {
      outcome[r] = RenameStatus::Stranded;
      const auto dir = GbToNative(parked.Path), name = GbToNative(parked.OriginalName);
      if (dir && name) report.stranded.emplace_back(r, JoinPath(*dir, *name));
    }
  }

  for (std::size_t r = 0; r < n; ++r) {
    if (!outcome[r]) continue;
    QueueItem& row = queue[r];
    const bool ok = *outcome[r] == RenameStatus::Done;
    if (ok) row.OriginalName = row.NewName;
    row.Result = ok ? RowResult::Succeeded : RowResult::Failed;
    row.Failure = *outcome[r];
    row.Verdict = RowVerdict::NotPreviewed;
  }
  return report;
}

}  // namespace ulmaro
