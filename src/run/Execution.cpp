#include "run/Execution.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/NameSet.h"
#include "run/IdentitySettling.h"
#include "run/ListedEntries.h"
#include "run/NameFilters.h"
#include "run/RenameWorker.h"
#include "text/Codec.h"
#include "text/Texts.h"

namespace ulmaro {

Bytes BackupName(const QueueItem& row, unsigned number) {
  return row.Path + "/" + RemoveFileExt(row.OriginalName) + "~bak" +
         (number > 1 ? std::to_string(number) : std::string()) + ExtractFileExt(row.OriginalName);
}

Bytes Backup::Note() const {
  return made.empty() || number == 1 ? Bytes() : GbText("已备份为：") + name;
}

namespace {
// Numbered backup names tried before a backup fails as taken.
constexpr unsigned kBackupNumbers = 1000;
}  // namespace

Backup BackupQueueItem(FileSystem& fs, bool backup, const QueueItem& row) {
  Backup b;
  b.name = BackupName(row);
  if (!backup) return b;
  const auto from = NativePathOf(row);
  if (!from) {
    b.failed = FileStatus::Missing;
    return b;
  }
  b.from = *from;
  for (unsigned number = 1; number <= kBackupNumbers; ++number) {
    const Bytes name = number == 1 ? b.name : BackupName(row, number);
    const auto to = GbToNative(name);
    if (!to) {
      b.failed = FileStatus::NameTooLong;
      return b;
    }
    // A name taken by anything is passed over; the copy itself never
    // replaces one taken meanwhile (Exists: the next number).
    if (fs.Exists(*to)) continue;
    const FileStatus s = fs.CopyNoOverwrite(*from, *to);
    if (s == FileStatus::Exists) continue;
    if (s == FileStatus::Done) {
      b.made = *to;
      b.name = name;
      b.number = number;
    } else if (s != FileStatus::Directory && s != FileStatus::Missing) {
      b.failed = s;
    }
    return b;
  }
  b.failed = FileStatus::Exists;
  return b;
}

void SettleBackup(FileSystem& fs, const Backup& made, RenameStatus rename, RunObserver* observer) {
  if (made.made.empty()) return;
  if (rename != RenameStatus::Done) {
    fs.RemoveFile(made.made);
    return;
  }
  if (observer) observer->BackupMade(made.from, made.made);
}

std::vector<Bytes> ExecutionReport::Lines(const RenameQueue& queue) const {
  std::vector<Bytes> out;
  for (const FailedBackup& b : failedBackups)
    out.push_back(GbText("备份失败：") + b.backupName + GbText("（") + GbText(FileStatusText(b.reason)) +
                  GbText("）"));
  for (const auto& [row, note] : backupNotes) out.push_back(note);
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

std::uint64_t HashOf(NativeView name) { return NameHash(name.bytes()); }

// From this many rows in one directory on, one listing of it gives the
// journal the identities of their entries, instead of a look at each.
constexpr std::size_t kListedRun = 64;

// Below this many renames, a plan made while nothing is being renamed is
// renamed on the run's own thread: handing it over would cost more than it
// hides (a chain of renames comes one row per plan).
constexpr std::size_t kHandOver = 32;

// One row of a plan: its names, when it may be renamed at all (not refused).
struct PlannedRow {
  NativeZView from, to;
  bool renamable = false;
  std::uint64_t job = 0;  // its job, when handed over
};

// Rows [start, end()) of one directory, announced to the observer together.
struct Plan {
  std::size_t start = 0;
  std::vector<PlannedRow> rows;
  std::deque<NativePath> store;  // converted names the views hold
  PlanNames names;               // the names its rows rename from or to
  bool vetoed = false, handedOver = false;
  std::size_t end() const { return start + rows.size(); }
};

// One execution of a queue: rows are planned in runs of one directory,
// announced to the observer a plan at a time, renamed (here or on the
// worker) and their outcomes written into the queue.
class QueueRun {
 public:
  QueueRun(RenameQueue& queue, bool backup, FileSystem& fs, const ProgressFn& progress,
           RunObserver* observer, const RowGate& beforeRow, const KnownIdentity& knownId)
      : queue_(queue), n_(queue.size()), backup_(backup), fs_(fs), progress_(progress),
        observer_(observer), beforeRow_(beforeRow), knownId_(knownId),
        given_(observer ? n_ : 0) {
    // With a journal to keep and no copies to make, the renames run on a
    // thread of their own where the file system allows it.
    if (observer_ && !backup_ && n_ > 0 && fs_.ConcurrentCalls()) {
      try {
        worker_.emplace(beforeRow_);
      } catch (const std::system_error&) {
        // No thread to spare: the run renames on its own.
      }
    }
  }

  ExecutionReport Run() {
    for (std::size_t i = 0; i < n_; ++i) {
      // The gate is asked where the rename is tried: here, or on the worker.
      const bool handed = inFlight_ > 0 && plans_[current_].handedOver;
      if (!handed && beforeRow_ && !beforeRow_(i)) {
        report_.stopped = true;
        break;
      }
      if (i == planned_) StartPlan(i);
      PlanAhead();
      const Plan& plan = plans_[current_];
      const auto status = RenameRow(i, plan.rows[i - plan.start], plan);
      if (!status) {
        report_.stopped = true;
        break;
      }
      RecordOutcome(i, *status);
      if (i + 1 == plan.end()) EndPlan();
    }
    return std::move(report_);
  }

 private:
  Plan& InFlight(std::size_t k) { return plans_[(current_ + k) % kPlansInFlight]; }

  // Every earlier plan is done: the next one starts at row `i`.
  void StartPlan(std::size_t i) {
    if (!runPath_ || queue_[i].Path != *runPath_) StartDirectory(i);
    MakePlan(i, plans_[current_]);
    inFlight_ = 1;
  }

  void EndPlan() {
    current_ = (current_ + 1) % kPlansInFlight;
    --inFlight_;
    aheadWaits_ = false;
  }

  // Rows of one directory come in runs: the directory is converted and
  // opened once for the whole run (no row renames its own directory, so the
  // handle names the same one its path would).
  void StartDirectory(std::size_t i) {
    const QueueItem& row = queue_[i];
    runPath_ = &row.Path;
    dir_ = GbToNative(row.Path);
    renamer_.reset();
    useListing_ = false;
    if (observer_ && !knownId_ && dir_) {
      std::size_t run = 1;
      while (run < kListedRun && i + run < n_ && queue_[i + run].Path == row.Path) ++run;
      useListing_ = run == kListedRun && listed_.Load(fs_, *dir_);
      if (!useListing_) listed_.Clear();
    }
  }

  // Later plans are announced while the current one is renamed, if their
  // rows need nothing those in flight do.
  void PlanAhead() {
    while (worker_ && inFlight_ < kPlansInFlight && InFlight(inFlight_ - 1).handedOver && !aheadWaits_ &&
           planned_ < n_ && queue_[planned_].Path == *runPath_ && !worker_->Stopped()) {
      if (MakePlan(planned_, InFlight(inFlight_)))
        ++inFlight_;
      else
        aheadWaits_ = true;
    }
  }

  // The intent of renaming row `k`, with the identity of its entry when
  // the caller or a listing knows it. `fromHash` and `toHash` are the
  // names' HashOf.
  RenameIntent IntentOf(std::size_t k, const PlannedRow& p, std::uint64_t fromHash, std::uint64_t toHash) {
    RenameIntent in{*dir_, p.from, p.to, std::nullopt};
    if (knownId_ || useListing_) {
      // An identity read before the run is right for a row only while no
      // earlier row renamed another entry to its name (a chain: a→b, then
      // b→c).
      if (!given_.MayHold(fromHash)) {
        if (knownId_) {
          in.id = knownId_(k);
        } else if (const DirEntry* e = listed_.Find(p.from, fromHash)) {
          // Not listed: a volume that ignores case may rename it all the
          // same, and the journal looks.
          if (const auto id = listed_.Identity(*e)) in.id = id;
        }
      }
      given_.Add(toHash);
    }
    return in;
  }

  // Plans rows from `i` on in the current directory and announces them.
  // The plans in flight may still be renaming: a row whose name one of them
  // renames from or to is known only once it is done, so such a row waits
  // for a later plan; false when row `i` itself has to wait.
  bool MakePlan(std::size_t i, Plan& plan) {
    const bool ahead = inFlight_ > 0;
    plan.start = i;
    plan.rows.clear();
    plan.store.clear();
    plan.names.Clear();
    plan.handedOver = false;
    intents_.clear();
    // With backups each row's copy is recorded before its intent.
    const bool announceMany = observer_ && !backup_;
    const std::size_t limit = announceMany ? kAnnounced : 1;
    for (std::size_t k = i; k < n_ && k - i < limit && queue_[k].Path == *runPath_; ++k) {
      const QueueItem& r = queue_[k];
      PlannedRow p;
      if (!r.Undecodable && dir_) {
        const auto from = NativeText(r.OriginalName, plan.store);
        const auto to = from ? NativeText(r.NewName, plan.store) : std::nullopt;
        if (to && IsPlainName(*from) && IsPlainName(*to)) p = {*from, *to, true};
      }
      if (p.renamable && announceMany) {
        // An entry an earlier row moves to (or from) this row's name is
        // known only once that row is done: the intent, with the identity
        // of the entry it renames, waits for the next plan.
        const std::uint64_t fromHash = HashOf(p.from), toHash = HashOf(p.to);
        bool clash = false;
        for (std::size_t q = 0; q < inFlight_ && !clash; ++q) clash = InFlight(q).names.MayHold(fromHash);
        if (clash) {
          if (k == i) return false;
          break;
        }
        if (k > i && plan.names.MayHold(fromHash)) break;
        plan.names.Add(fromHash);
        plan.names.Add(toHash);
        intents_.push_back(IntentOf(k, p, fromHash, toHash));
      }
      plan.rows.push_back(p);
    }
    settler_.Settle(intents_);
    plan.vetoed = !intents_.empty() && !observer_->BeforeRenames(intents_);
    if (worker_ && !plan.vetoed && (ahead || intents_.size() >= kHandOver)) HandOver(plan);
    planned_ = plan.end();
    return true;
  }

  void HandOver(Plan& plan) {
    if (!renamer_) renamer_ = fs_.RenamerIn(*dir_);
    plan.handedOver = true;
    for (std::size_t k = 0; k < plan.rows.size(); ++k) {
      PlannedRow& p = plan.rows[k];
      if (!p.renamable) continue;
      p.job = jobs_++;
      worker_->Slot(p.job) = {plan.start + k, renamer_.get(), p.from, p.to};
    }
    worker_->Publish(jobs_);
  }

  // Row `i`'s rename: its backup first, then the rename here or its job's
  // outcome from the worker. Nullopt when the worker was stopped before it.
  std::optional<RenameStatus> RenameRow(std::size_t i, const PlannedRow& p, const Plan& plan) {
    if (!p.renamable) return RenameStatus::InvalidName;
    RenameStatus status;
    if (plan.handedOver) {
      if (!worker_->Wait(p.job)) return std::nullopt;
      status = worker_->Slot(p.job).status;
      observer_->AfterRename(status);
    } else {
      // The backup is made only now that the rename is tried.
      const Backup made = BackupQueueItem(fs_, backup_, queue_[i]);
      if (made.failed) report_.failedBackups.push_back({i, made.name, *made.failed});
      if (!renamer_) renamer_ = fs_.RenamerIn(*dir_);
      bool vetoed = plan.vetoed;
      if (observer_ && backup_) {
        RenameIntent one = IntentOf(i, p, HashOf(p.from), HashOf(p.to));
        settler_.Settle({&one, 1});
        vetoed = !observer_->BeforeRenames({&one, 1});
      }
      if (observer_ && vetoed) {
        status = RenameStatus::NotJournaled;
      } else {
        status = renamer_->Rename(p.from, p.to);
        if (observer_) observer_->AfterRename(status);
      }
      SettleBackup(fs_, made, status, observer_);
      if (status == RenameStatus::Done && !made.Note().empty()) report_.backupNotes.emplace_back(i, made.Note());
    }
    if (status == RenameStatus::Stranded) report_.stranded.emplace_back(i, CaseDetourPath(JoinPath(*dir_, p.from)));
    return status;
  }

  void RecordOutcome(std::size_t i, RenameStatus status) {
    QueueItem& row = queue_[i];
    const bool ok = status == RenameStatus::Done;
    if (ok) row.OriginalName = row.NewName;
    row.Result = ok ? RowResult::Succeeded : RowResult::Failed;
    row.Failure = status;
    row.Verdict = RowVerdict::NotPreviewed;
    row.Note = RowNote::None;  // it spoke of the name now taken
    if (progress_) progress_(i + 1, n_);
  }

  RenameQueue& queue_;
  const std::size_t n_;
  const bool backup_;
  FileSystem& fs_;
  const ProgressFn& progress_;
  RunObserver* const observer_;
  const RowGate& beforeRow_;
  const KnownIdentity& knownId_;
  ExecutionReport report_;

  // The directory of the rows being planned.
  const SharedBytes* runPath_ = nullptr;
  std::optional<NativePath> dir_;
  std::unique_ptr<DirectoryRenamer> renamer_;
  ListedEntries listed_;  // for a long run of rows in one directory
  bool useListing_ = false;

  // The plan being worked through, and those announced after it while its
  // renames go on (only with the worker): InFlight(k).
  Plan plans_[kPlansInFlight];
  std::size_t current_ = 0, inFlight_ = 0;
  std::size_t planned_ = 0;  // rows before this are in a plan
  bool aheadWaits_ = false;  // the next plan waits for one in flight
  std::vector<RenameIntent> intents_;
  GivenNames given_;  // the new names so far, for identities read before the run
  IdentitySettler settler_;

  std::uint64_t jobs_ = 0;  // jobs handed to the worker so far
  // Declared after what its jobs refer to: it stops and is gone before they are.
  std::optional<RenameWorker> worker_;
};

}  // namespace

ExecutionReport ExecuteQueue(RenameQueue& queue, bool backup, FileSystem& fs, const ProgressFn& progress,
                             RunObserver* observer, const RowGate& beforeRow,
                             const KnownIdentity& knownId) {
  return QueueRun(queue, backup, fs, progress, observer, beforeRow, knownId).Run();
}

}  // namespace ulmaro
