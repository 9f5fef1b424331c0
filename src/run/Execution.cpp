#include "run/Execution.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <string_view>

#include "platform/CoarseClock.h"
#include "platform/NameSet.h"
#include "run/ListedEntries.h"
#include "text/Codec.h"
#include "text/Texts.h"

namespace ulmaro {

Bytes BackupName(const QueueItem& row) {
  return row.Path + "/" + RemoveFileExt(row.OriginalName) + "~bak" +
         ExtractFileExt(row.OriginalName);
}

std::optional<FileStatus> BackupQueueItem(FileSystem& fs, bool backup, const QueueItem& row,
                                          RunObserver* observer) {
  if (!backup) return std::nullopt;
  const auto from = NativePathOf(row);
  const auto to = GbToNative(BackupName(row));
  if (!from) return FileStatus::Missing;
  if (!to) return FileStatus::NameTooLong;
  const FileStatus s = fs.CopyNoOverwrite(*from, *to);
  if (s == FileStatus::Done && observer) observer->BackupMade(*from, *to);
  switch (s) {
    case FileStatus::Done:
    case FileStatus::Exists:
    case FileStatus::Directory:
    case FileStatus::Missing: return std::nullopt;
    default: return s;
  }
}

std::vector<Bytes> ExecutionReport::Lines(const RenameQueue& queue) const {
  std::vector<Bytes> out;
  for (const FailedBackup& b : failedBackups)
    out.push_back(GbText("备份失败：") + b.backupName + GbText("（") + GbText(FileStatusText(b.reason)) +
                  GbText("）"));
  for (const auto& [row, where] : stranded) {
    bool exact;
    out.push_back(GbText("改名未完成，") + queue[row].Path + "/" + queue[row].OriginalName +
                  GbText(" 现在的名称是：") + NativeToGbMarked(where, exact));
  }
  return out;
}

Bytes ProgressText(std::size_t done, std::size_t total) {
  static const Bytes prefix = GbText("正在处理中...　　　已完成：");
  static const Bytes percent = GbText("％");
  const unsigned long long p =
      total == 0 ? 0 : static_cast<unsigned long long>(done) * 100 / total;
  return prefix + std::to_string(p) + percent;
}

bool IsPlainName(NativeView name) {
  const std::string_view n = name.bytes();
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos &&
         n.find('\0') == std::string_view::npos;
}

std::optional<std::pair<NativePath, NativePath>> RenamePaths(const Bytes& path, const Bytes& from,
                                                             const Bytes& to) {
  const auto dir = GbToNative(path);
  const auto oldName = GbToNative(from);
  const auto newName = GbToNative(to);
  if (!dir || !oldName || !newName) return std::nullopt;
  if (!IsPlainName(*oldName) || !IsPlainName(*newName)) return std::nullopt;
  return std::make_pair(JoinPath(*dir, *oldName), JoinPath(*dir, *newName));
}

RenameStatus ObservedRename(FileSystem& fs, const std::pair<NativePath, NativePath>& paths,
                            RunObserver* observer) {
  if (!observer) return fs.RenameNoReplace(paths.first, paths.second);
  // Both paths are JoinPath(dir, name) with a plain name: the last "/" splits them.
  const auto split = [](const NativePath& path) {
    const std::string_view p = path.view();
    const auto slash = p.rfind('/');
    return std::make_pair(NativeView(p.substr(0, slash == 0 ? 1 : slash)), NativeView(p.substr(slash + 1)));
  };
  const auto [dir, from] = split(paths.first);
  const NativeView to = split(paths.second).second;
  if (!observer->BeforeRename(dir, from, to)) return RenameStatus::NotJournaled;
  const RenameStatus status = fs.RenameNoReplace(paths.first, paths.second);
  observer->AfterRename(status);
  return status;
}

RenameStatus RenameInDirectory(FileSystem& fs, const Bytes& path, const Bytes& from, const Bytes& to,
                               RunObserver* observer) {
  const auto paths = RenamePaths(path, from, to);
  return paths ? ObservedRename(fs, *paths, observer) : RenameStatus::InvalidName;
}

namespace {

// The native form of a GB18030 text: the text itself when it is ASCII (no
// conversion, no copy), else its conversion kept in `store` (a deque: what
// it holds never moves); nullopt when it does not convert.
std::optional<NativeZView> NativeText(const Bytes& gb, std::deque<NativePath>& store) {
  if (const auto same = AsciiAsNative(gb)) return same;
  auto native = GbToNative(gb);
  if (!native) return std::nullopt;
  return NativeZView(store.emplace_back(std::move(*native)));
}

// Rows a journal hears of at once: one write for them all, while a kill
// still finds each intent recorded before its rename.
constexpr std::size_t kAnnounced = 512;

// From this many rows in one directory on, one listing of it gives the
// journal the identities of their entries, instead of a look at each.
constexpr std::size_t kListedRun = 64;

// Plans announced and handed over ahead of the one being worked through:
// the worker has work while the run catches up.
constexpr std::size_t kPlansInFlight = 4;

// Below this many renames, a plan made while nothing is being renamed is
// renamed on the run's own thread: handing it over would cost more than it
// hides (a chain of renames comes one row per plan).
constexpr std::size_t kHandOver = 32;

// Tries renames handed over by a run, in order, on a thread of its own,
// while the run records and reports those done and announces the next:
// the system's renames and the run's own work overlap. The run fills job
// slots, publishes them, and waits for each outcome in order; at most
// kCapacity jobs are published and not yet waited for.
class RenameWorker {
 public:
  static constexpr std::size_t kCapacity = kPlansInFlight * kAnnounced;
  struct Job {
    std::size_t row = 0;
    DirectoryRenamer* renamer = nullptr;
    NativeZView from, to;
    RenameStatus status = RenameStatus::Failed;
  };

  explicit RenameWorker(const RowGate& gate) : gate_(gate), jobs_(kCapacity), thread_([this] { Run(); }) {}
  ~RenameWorker() {
    quit_.store(true, std::memory_order_relaxed);
    {
      std::lock_guard<std::mutex> lock(mutex_);
    }
    more_.notify_one();
    thread_.join();
  }

  // Job `j`'s slot, for the run to fill before publishing it.
  Job& Slot(std::uint64_t j) { return jobs_[j % kCapacity]; }
  // Jobs below `end` are filled and may be tried.
  void Publish(std::uint64_t end) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      published_ = end;
    }
    more_.notify_one();
  }
  // Waits until job `j` is tried; false when the gate stopped the run
  // before it (it stays untried, as do all after it). What a job threw is
  // thrown here, for the job that threw it.
  bool Wait(std::uint64_t j) {
    if (j < seen_) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    if (tried_ <= j && !stopped_) {
      // Woken for a batch rather than each row (or after a while, on a
      // slow volume): the run handles a batch at once while the worker
      // goes on.
      wanted_ = std::min(j + kWakeFor, published_);
      done_.wait(lock, [&] { return (tried_ > j && (tried_ >= wanted_ || late_)) || stopped_; });
    }
    seen_ = tried_;
    if (tried_ <= j && failure_) std::rethrow_exception(failure_);
    return tried_ > j;
  }
  // Whether the worker stopped (the gate, or a job that threw).
  bool Stopped() const { return stoppedFlag_.load(std::memory_order_relaxed); }

 private:
  // Outcomes are published in groups: the run seldom needs each at once.
  static constexpr std::uint64_t kPublishEvery = 32;
  static constexpr std::uint64_t kWakeFor = kAnnounced;
  // Renames that take long (a network volume) are told at least this often,
  // so that the report and the journal keep up.
  static constexpr std::int64_t kPublishAfterMs = 20;

  void Run() {
    std::uint64_t j = 0;
    std::exception_ptr failure;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      more_.wait(lock, [&] { return j < published_ || quit_.load(std::memory_order_relaxed); });
      if (quit_.load(std::memory_order_relaxed)) return;
      const std::uint64_t end = published_;
      lock.unlock();
      bool stop = false;
      std::int64_t published = CoarseMilliseconds();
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
        const bool late = now - published >= kPublishAfterMs;
        if ((j % kPublishEvery == 0 || late) && j < end) {
          bool wake;
          {
            std::lock_guard<std::mutex> publishing(mutex_);
            tried_ = j;
            late_ = late;
            wake = tried_ >= wanted_ || late;
          }
          if (wake) done_.notify_one();
          published = now;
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

  const RowGate& gate_;
  std::vector<Job> jobs_;
  std::mutex mutex_;
  std::condition_variable more_, done_;
  std::uint64_t published_ = 0, tried_ = 0;  // under mutex_
  std::uint64_t wanted_ = 0;                  // under mutex_: what the run waits for
  bool stopped_ = false, late_ = false;      // under mutex_
  std::exception_ptr failure_;                // under mutex_
  std::atomic<bool> stoppedFlag_{false};
  std::atomic<bool> quit_{false};
  std::uint64_t seen_ = 0;  // the run's own copy of tried_
  std::thread thread_;      // last: starts once the rest is ready
};

}  // namespace

ExecutionReport ExecuteQueue(RenameQueue& queue, bool backup, FileSystem& fs, const ProgressFn& progress,
                             RunObserver* observer, const RowGate& beforeRow,
                             const KnownIdentity& knownId) {
  ExecutionReport report;
  const std::size_t n = queue.size();
  // Rows of one directory come in runs: the directory is converted and
  // opened once for the whole run (no row renames its own directory, so the
  // handle names the same one its path would).
  const SharedBytes* runPath = nullptr;
  std::optional<NativePath> dir;
  std::unique_ptr<DirectoryRenamer> renamer;
  // A plan: rows [start, start + rows.size()) announced to the observer
  // together; a row is not `named` where it is refused.
  struct Planned {
    NativeZView from, to;
    bool named = false;
    std::uint64_t job = 0;  // its job, when handed over
  };
  struct Plan {
    std::size_t start = 0;
    std::vector<Planned> rows;
    std::deque<NativePath> store;  // converted names the views hold
    // The names it renames from or to, as three bits each (16 bits of the
    // hash apiece) of a 65,536-bit filter: a false hit, about one in 10,000
    // for a full plan, only ends a plan early.
    std::vector<std::uint64_t> touched = std::vector<std::uint64_t>(1024);
    std::vector<std::uint16_t> words;  // the words of `touched` not zero
    void Touch(std::uint64_t h) {
      for (int k = 0; k < 3; ++k, h >>= 16) {
        std::uint64_t& word = touched[(h & 0xFFFF) / 64];
        if (word == 0) words.push_back(static_cast<std::uint16_t>((h & 0xFFFF) / 64));
        word |= std::uint64_t{1} << (h % 64);
      }
    }
    // Clears the filter; a plan of one row (a chain) clears a few words.
    void Untouch() {
      for (const std::uint16_t w : words) touched[w] = 0;
      words.clear();
    }
    bool Touches(std::uint64_t h) const {
      for (int k = 0; k < 3; ++k, h >>= 16)
        if (!(touched[(h & 0xFFFF) / 64] >> (h % 64) & 1)) return false;
      return true;
    }
    bool vetoed = false, handedOver = false;
    std::size_t end() const { return start + rows.size(); }
  };
  // The plan being worked through, and those announced after it while its
  // renames go on (only with the worker): plans[(current + k) % size].
  Plan plans[kPlansInFlight];
  std::size_t current = 0, inFlight = 0;
  const auto inFlightPlan = [&](std::size_t k) -> Plan& { return plans[(current + k) % kPlansInFlight]; };
  std::size_t planned = 0;  // rows before this are in a plan
  std::uint64_t jobs = 0;   // jobs handed to the worker so far
  std::vector<RenameIntent> intents;
  // With a journal to keep and no copies to make, the renames run on a
  // thread of their own where the file system allows it. Declared after
  // what its jobs refer to: it stops and is gone before they are.
  std::optional<RenameWorker> worker;
  if (observer && !backup && n > 0 && fs.ConcurrentCalls()) {
    try {
      worker.emplace(beforeRow);
    } catch (const std::system_error&) {
      // No thread to spare: the run renames on its own.
    }
  }
  bool aheadWaits = false;  // the next plan waits for one in flight
  // An identity read before the run is right for a row only while no
  // earlier row renamed another entry to its name (a chain: a→b, then b→c).
  // The new names so far in a Bloom filter (three bits of 16 per row): a
  // false hit costs a look, about one row in 200.
  std::vector<std::uint64_t> newNames(observer ? std::max<std::size_t>(n / 4, 1) : 0);
  ListedEntries listed;  // for a long run of rows in one directory
  bool useListing = false;
  // The three bits of a name (by its hash) in newNames.
  const auto forEachBit = [&](std::uint64_t h, const auto& f) {
    const std::uint64_t step = (h >> 32) | 1;
    for (std::uint64_t k = 0; k < 3; ++k) {
      const std::uint64_t b = (h + k * step) % (newNames.size() * 64);
      f(newNames[b / 64], std::uint64_t{1} << (b % 64));
    }
  };
  // Whether an earlier row may have given this name (all its bits set).
  const auto mayBeNewName = [&](std::uint64_t h) {
    bool all = true;
    forEachBit(h, [&](std::uint64_t word, std::uint64_t mask) { all = all && (word & mask) != 0; });
    return all;
  };
  const auto addNewName = [&](std::uint64_t h) {
    forEachBit(h, [](std::uint64_t& word, std::uint64_t mask) { word |= mask; });
  };
  const auto hashOf = [](NativeView name) { return NameHash(name.bytes()); };
  // `fromHash` and `toHash` are the names' hashOf.
  const auto intentOf = [&](std::size_t k, const Planned& p, std::uint64_t fromHash, std::uint64_t toHash) {
    RenameIntent in{*dir, p.from, p.to, std::nullopt};
    if (knownId || useListing) {
      if (!mayBeNewName(fromHash)) {
        if (knownId) {
          in.id = knownId(k);
        } else if (const DirEntry* e = listed.Find(p.from, fromHash)) {
          // Not listed: a volume that ignores case may rename it all the
          // same, and the journal looks.
          if (const auto id = listed.Identity(*e)) in.id = id;
        }
      }
      addNewName(toHash);
    }
    return in;
  };
  // Identities from a listing hold only once the clock file times use has
  // passed their bound (FileSystem::ListingIdentity), mostly long since by
  // the time a plan is announced; should that clock stand still, the
  // journal looks at each entry itself.
  std::uint64_t clockPast = 0;  // a bound the clock is known to be past
  bool clockStands = false;  // it stood still once: no more waiting for it
  const auto settle = [&](std::span<RenameIntent> list) {
    std::uint64_t bound = 0;
    for (const RenameIntent& in : list)
      if (in.id && *in.id) bound = std::max(bound, (*in.id)->bornBy);
    if (bound <= clockPast) return;
    if (!clockStands && AwaitCoarseRealtimePast(bound)) {
      clockPast = bound;
      return;
    }
    clockStands = true;
    for (RenameIntent& in : list)
      if (in.id && *in.id && (*in.id)->bornBy != 0) in.id.reset();
  };
  const auto startDirectory = [&](std::size_t i) {
    const QueueItem& row = queue[i];
    runPath = &row.Path;
    dir = GbToNative(row.Path);
    renamer.reset();
    useListing = false;
    if (observer && !knownId && dir) {
      std::size_t run = 1;
      while (run < kListedRun && i + run < n && queue[i + run].Path == row.Path) ++run;
      useListing = run == kListedRun && listed.Load(fs, *dir);
      if (!useListing) listed.Clear();
    }
  };
  // Plans rows from `i` on in the current directory and announces them.
  // The plans in flight may still be renaming: a row whose name one of them
  // renames from or to is known only once it is done, so such a row waits
  // for a later plan; false when row `i` itself has to wait.
  const auto makePlan = [&](std::size_t i, Plan& plan) {
    const bool ahead = inFlight > 0;
    plan.start = i;
    plan.rows.clear();
    plan.store.clear();
    plan.Untouch();
    plan.handedOver = false;
    intents.clear();
    // With backups each row's copy is recorded before its intent.
    const std::size_t limit = observer && !backup ? kAnnounced : 1;
    for (std::size_t k = i; k < n && k - i < limit && queue[k].Path == *runPath; ++k) {
      const QueueItem& r = queue[k];
      Planned p;
      if (!r.Undecodable && dir) {
        const auto from = NativeText(r.OriginalName, plan.store);
        const auto to = from ? NativeText(r.NewName, plan.store) : std::nullopt;
        if (to && IsPlainName(*from) && IsPlainName(*to)) p = {*from, *to, true};
      }
      if (p.named && observer && !backup) {
        // An entry an earlier row moves to (or from) this row's name is
        // known only once that row is done: the intent, with the identity
        // of the entry it renames, waits for the next plan.
        const std::uint64_t fromHash = hashOf(p.from), toHash = hashOf(p.to);
        bool clash = false;
        for (std::size_t q = 0; q < inFlight && !clash; ++q) clash = inFlightPlan(q).Touches(fromHash);
        if (clash) {
          if (k == i) return false;
          break;
        }
        if (k > i && plan.Touches(fromHash)) break;
        plan.Touch(fromHash);
        plan.Touch(toHash);
        intents.push_back(intentOf(k, p, fromHash, toHash));
      }
      plan.rows.push_back(p);
    }
    settle(intents);
    plan.vetoed = !intents.empty() && !observer->BeforeRenames(intents);
    if (worker && !plan.vetoed && (ahead || intents.size() >= kHandOver)) {
      if (!renamer) renamer = fs.RenamerIn(*dir);
      plan.handedOver = true;
      for (std::size_t k = 0; k < plan.rows.size(); ++k) {
        Planned& p = plan.rows[k];
        if (!p.named) continue;
        p.job = jobs++;
        worker->Slot(p.job) = {i + k, renamer.get(), p.from, p.to};
      }
      worker->Publish(jobs);
    }
    planned = plan.end();
    return true;
  };

  for (std::size_t i = 0; i < n; ++i) {
    QueueItem& row = queue[i];
    // The gate is asked where the rename is tried: here, or on the worker.
    const bool handed = inFlight > 0 && plans[current].handedOver;
    if (!handed && beforeRow && !beforeRow(i)) {
      report.stopped = true;
      break;
    }
    if (i == planned) {  // every earlier plan is done
      if (!runPath || row.Path != *runPath) startDirectory(i);
      makePlan(i, plans[current]);
      inFlight = 1;
    }
    // Later plans are announced while this one is renamed, if their rows
    // need nothing those in flight do.
    while (worker && inFlight < kPlansInFlight && inFlightPlan(inFlight - 1).handedOver && !aheadWaits &&
           planned < n && queue[planned].Path == *runPath && !worker->Stopped()) {
      if (makePlan(planned, inFlightPlan(inFlight)))
        ++inFlight;
      else
        aheadWaits = true;
    }
    const Plan& plan = plans[current];
    const Planned& p = plan.rows[i - plan.start];
    RenameStatus status = RenameStatus::InvalidName;
    if (p.named) {
      if (plan.handedOver) {
        if (!worker->Wait(p.job)) {
          report.stopped = true;
          break;
        }
        status = worker->Slot(p.job).status;
        observer->AfterRename(status);
      } else {
        if (const auto failed = BackupQueueItem(fs, backup, row, observer))
          report.failedBackups.push_back({i, BackupName(row), *failed});
        if (!renamer) renamer = fs.RenamerIn(*dir);
        bool vetoed = plan.vetoed;
        if (observer && backup) {
          RenameIntent one = intentOf(i, p, hashOf(p.from), hashOf(p.to));
          settle({&one, 1});
          vetoed = !observer->BeforeRenames({&one, 1});
        }
        if (observer && vetoed) {
          status = RenameStatus::NotJournaled;
        } else {
          status = renamer->Rename(p.from, p.to);
          if (observer) observer->AfterRename(status);
        }
      }
      if (status == RenameStatus::Stranded)
        report.stranded.emplace_back(i, CaseDetourPath(JoinPath(*dir, p.from)));
    }
    const bool ok = status == RenameStatus::Done;
    if (ok) row.OriginalName = row.NewName;
    row.Result = ok ? RowResult::Succeeded : RowResult::Failed;
    row.Failure = status;
    row.Verdict = RowVerdict::NotPreviewed;
    if (progress) progress(i + 1, n);
    if (i + 1 == plan.end()) {
      current = (current + 1) % kPlansInFlight;
      --inFlight;
      aheadWaits = false;
    }
  }
  return report;
}

}  // namespace ulmaro
