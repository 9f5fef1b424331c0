#include "run/Undo.h"

#include <algorithm>
#include <map>

namespace ulmaro {

namespace {

// Where undo can see what the disk holds: in a preview, the renames it
// would have done so far are laid over the disk, so that chains (a→b, b→c)
// and swaps are judged as the real undo will find them.
class View {
 public:
  View(FileSystem& fs, bool apply) : fs_(fs), apply_(apply) {}
  std::optional<FileId> Identify(const NativePath& path) {
    if (!apply_)
      if (const auto it = overlay_.find(path); it != overlay_.end()) return it->second;
    return fs_.Identify(path);
  }
  void Moved(const NativePath& from, const NativePath& to, FileId id) {
    overlay_[from] = std::nullopt;
    overlay_[to] = id;
  }

 private:
  FileSystem& fs_;
  bool apply_;
  std::map<NativePath, std::optional<FileId>> overlay_;
};

}  // namespace

UndoReport UndoJournalRun(FileSystem& fs, const JournalRun& run, const UndoOptions& options,
                          RunObserver* journal) {
  UndoReport report;
  report.runId = run.id;
  View view(fs, options.apply);
  const std::size_t total = run.rows.size();
  std::size_t done = 0;
  for (auto it = run.rows.rbegin(); it != run.rows.rend(); ++it) {
    if (options.apply && options.stop && options.stop()) {
      report.stopped = true;
      break;
    }
    const JournalRow& row = *it;
    ++done;
    // Failed rows changed nothing; a rename to the same name neither.
    const bool mayHaveMoved = row.outcome != RowOutcome::Failed && row.from != row.to;
    const std::optional<FileId>& expected = row.before;
    if (!mayHaveMoved || (row.outcome == RowOutcome::Unknown && !expected)) {
      if (options.progress) options.progress(done, total);
      continue;
    }
    const NativePath newPath = JoinPath(row.dir, row.to);
    const NativePath oldPath = JoinPath(row.dir, row.from);
    UndoRow out{row.dir, row.to, row.from, UndoStatus::Failed};
    const auto now = view.Identify(newPath);
    bool undo = false;
    if (expected && SameEntry(*expected, now)) {
      undo = true;
    } else if (expected && SameEntry(*expected, view.Identify(oldPath))) {
      // Never renamed (an interrupted row) leaves nothing to report.
      if (row.outcome == RowOutcome::Unknown) {
        if (options.progress) options.progress(done, total);
        continue;
      }
      out.status = UndoStatus::AlreadyRestored;
    } else {
      out.status = now ? UndoStatus::Replaced : UndoStatus::Gone;
    }

    if (undo && !options.apply) {
      const auto atOld = view.Identify(oldPath);
      // The same entry under both names: only the letter case differs.
      if (atOld && !SameEntry(*expected, atOld)) {
        out.status = UndoStatus::OldNameTaken;
      } else {
        out.status = UndoStatus::Restored;
        view.Moved(newPath, oldPath, *expected);
      }
    } else if (undo) {
      if (journal && !journal->BeforeRename(row.dir, row.to, row.from)) {
        out.status = UndoStatus::Failed;
        out.rename = RenameStatus::NotJournaled;
      } else {
        const RenameStatus s = fs.RenameNoReplace(newPath, oldPath);
        if (journal) journal->AfterRename(s);
        out.rename = s;
        switch (s) {
          case RenameStatus::Done: out.status = UndoStatus::Restored; break;
          case RenameStatus::TargetExists: out.status = UndoStatus::OldNameTaken; break;
          case RenameStatus::SourceMissing: out.status = UndoStatus::Gone; break;
          default: out.status = UndoStatus::Failed; break;
        }
      }
    }
    if (out.status == UndoStatus::Restored || out.status == UndoStatus::AlreadyRestored)
      ++report.restored;
    else
      ++report.skipped;
    if (options.onRow) options.onRow(out);
    report.rows.push_back(std::move(out));
    if (options.progress) options.progress(done, total);
  }
  return report;
}

namespace {

// The run a bare undo carries on with: the newest that changed something
// and is not wholly undone. Undos are passed over (undoing one is a redo,
// asked for by its id); a damaged run stops the search, as nothing tells
// what it did.
const RunSummary* RunToContinue(const std::vector<RunSummary>& runs) {
  for (const RunSummary& r : runs) {
    if (!r.damaged.empty()) return &r;
    if (!r.undoes.empty() || !r.undoneBy.empty() || !ChangedAnything(r)) continue;
    return &r;
  }
  return nullptr;
}

// Puts back the former contents of each file the run rewrote, newest
// first, from the copy the run made, while the file is as the run left it.
void UndoRewrites(FileSystem& fs, const JournalRun& run, const UndoOptions& options,
                  Journal* journal, UndoReport& report) {
  for (auto it = run.rewrites.rbegin(); it != run.rewrites.rend(); ++it) {
    if (options.apply && options.stop && options.stop()) {
      report.stopped = true;
      break;
    }
    const NativePath path = JoinPath(it->dir, it->name);
    UndoRow out{it->dir, it->name, it->name, UndoStatus::Changed};
    const auto now = StampOf(path);
    std::optional<std::string> former;
    if (now && *now == it->after) former = fs.ReadFile(JoinPath(it->dir, it->backup));
    if (former) {
      out.status = UndoStatus::Restored;
      if (options.apply) {
        if (!fs.WriteFileAtomic(path, *former)) out.status = UndoStatus::Failed;
        else if (journal) journal->Rewritten(path, {});
      }
    }
    (out.status == UndoStatus::Restored ? report.restored : report.skipped) += 1;
    if (options.onRow) options.onRow(out);
    report.rows.push_back(std::move(out));
  }
}

}  // namespace

UndoReport UndoRun(FileSystem& fs, const NativePath& journalDir, const std::string& runId,
                   const UndoOptions& options, std::vector<std::string>* warnings) {
  UndoReport report;
  std::string refused;
  const auto runs = ListRuns(journalDir, warnings, &refused);
  if (!refused.empty()) {
    report.error = refused;
    return report;
  }
  const RunSummary* summary = nullptr;
  std::optional<RunSummary> named;
  if (runId.empty()) {
    summary = RunToContinue(runs);
    if (!summary) {
      report.nothingToUndo = true;
      return report;
    }
  } else if ((named = FindRun(runs, runId))) {
    summary = &*named;
  } else {
    report.error = "no run " + runId + " in the journal";
    return report;
  }
  report.runId = summary->id;
  if (!summary->damaged.empty()) {
    report.error = "run " + summary->id + " is damaged and left alone: " + summary->damaged;
    return report;
  }
  if (!summary->undoneBy.empty()) {
    report.alreadyUndoneBy = summary->undoneBy;
    return report;
  }
  std::string reason;
  const auto run = ReadJournalRun(summary->file, &reason);
  if (!run) {
    report.error = "run " + summary->id + " is damaged and left alone: " + reason;
    if (warnings) warnings->push_back(summary->file.bytes() + ": " + reason);
    return report;
  }
  if (!run->rewrites.empty() && std::none_of(run->rewrites.begin(), run->rewrites.end(),
                                             [](const JournalRewrite& w) { return !w.backup.empty(); })) {
    report.error = "run " + run->id + " rewrote file contents without backups and cannot be undone";
    return report;
  }
  // Look first, so that an undo with nothing to do leaves no journal behind.
  UndoOptions preview = options;
  preview.apply = false;
  if (options.apply) {
    preview.onRow = nullptr;
    preview.progress = nullptr;
  }
  UndoReport planned = UndoJournalRun(fs, *run, preview, nullptr);
  UndoRewrites(fs, *run, preview, nullptr, planned);
  bool anyChange = false;
  for (const auto& r : planned.rows) anyChange |= r.status == UndoStatus::Restored;
  // Every row already back (an undo cut short after its last rename): the
  // run is journaled as undone all the same.
  const bool completes = planned.skipped == 0 && planned.restored > 0;
  if (!options.apply || (!anyChange && !completes)) {
    if (options.apply) {
      // Report the rows all the same, as a real run would.
      for (const auto& r : planned.rows)
        if (options.onRow) options.onRow(r);
      if (options.progress) options.progress(run->rows.size(), run->rows.size());
    }
    return planned;
  }

  RunHeader header;
  header.frontend = options.frontend;
  header.rule = "undo " + run->id;
  header.undoes = run->id;
  auto journal = Journal::Begin(fs, journalDir, header, &reason);
  if (!journal) {
    planned.error = reason;
    planned.rows.clear();
    planned.restored = planned.skipped = 0;
    return planned;
  }
  report = UndoJournalRun(fs, *run, options, journal.get());
  if (!report.stopped) UndoRewrites(fs, *run, options, journal.get(), report);
  report.undoRunId = journal->Id();
  journal->NoteLeft(report.skipped);
  if (!journal->Finish(report.stopped))
    report.error = journal->FilePath().bytes() + ": the journal could not be completed";
  return report;
}

const char* UndoStatusName(UndoStatus status) {
  switch (status) {
    case UndoStatus::Restored: return "restored";
    case UndoStatus::AlreadyRestored: return "already-restored";
    case UndoStatus::Gone: return "gone";
    case UndoStatus::Replaced: return "replaced";
    case UndoStatus::OldNameTaken: return "old-name-taken";
    case UndoStatus::Failed: return "failed";
    case UndoStatus::Changed: return "changed";
  }
  return "failed";
}

}  // namespace ulmaro
