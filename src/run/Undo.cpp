#include "run/Undo.h"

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

UndoReport UndoRun(FileSystem& fs, const NativePath& journalDir, const std::string& runId,
                   const UndoOptions& options, std::vector<std::string>* warnings) {
  UndoReport report;
  const auto runs = ListRuns(journalDir, warnings);
  const auto summary = FindRun(runs, runId);
  if (!summary) {
    report.error = runId.empty() ? "no run in the journal" : "no run " + runId + " in the journal";
    return report;
  }
  report.runId = summary->id;
  if (!summary->undoneBy.empty()) {
    report.alreadyUndoneBy = summary->undoneBy;
    return report;
  }
  std::string reason;
  const auto run = ReadJournalRun(summary->file, &reason);
  if (!run) {
    report.error = summary->file.bytes() + ": " + reason;
    if (warnings) warnings->push_back(report.error);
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
  bool anyRename = false;
  for (const auto& r : planned.rows) anyRename |= r.status == UndoStatus::Restored;
  if (!options.apply || !anyRename) {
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
  report.undoRunId = journal->Id();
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
  }
  return "failed";
}

}  // namespace ulmaro
