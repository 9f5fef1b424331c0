/*
 * Runs the two list operations against the file system. RenameByList renames each old-list name to
 * its target in the first row's directory, making an optional backup first, and writes the outcome
 * into queue row i while the report gathers failed backups, backup notes and stranded renames.
 * ReplaceInFiles rewrites each non-directory file through RewriteFile and ReplaceInFile and
 * returns the first error that ends the run, while notes and rewrites collect what the caller
 * should show per row.
 */
#include "pages/ListExecution.h"

#include "pages/ContentFiles.h"

#include <set>

#include "pages/ContentPreview.h"
#include "pages/ListRename.h"
#include "pages/NameRules.h"
#include "verdict/Judge.h"
#include "verdict/Reasons.h"
#include "text/Codec.h"
#include "text/Texts.h"

namespace ulmaro {

ExecutionReport RenameByList(RenameQueue& queue, const std::vector<Bytes>& oldList,
                             const std::vector<Bytes>& newList, bool backup, FileSystem& fs,
                             const ProgressFn& progress, RunObserver* observer,
                             const RowGate& beforeRow) {
  ExecutionReport report;
  if (queue.empty()) return report;
  const Bytes dir = queue[0].Path;
  // Renames stop at the shortest of the three; 5 old lines, 4 new lines and 10 rows give 4
  // renames.
  const std::size_t n = std::min({oldList.size(), newList.size(), queue.size()});
  for (std::size_t i = 0; i < n; ++i) {
    if (beforeRow && !beforeRow(i)) {
      report.stopped = true;
      break;
    }
    QueueItem& row = queue[i];
    const Bytes& from = oldList[i];
    const Bytes to = ListRenameTarget(from, newList[i]);
    const auto paths = RenamePaths(dir, from, to);
    // Stays InvalidName when RenamePaths rejects the names; such a row fails without a backup.
    RenameStatus status = RenameStatus::InvalidName;
    if (paths) {
      const Backup made = BackupQueueItem(fs, backup, row);
      // A failed backup is only recorded; the rename still runs.
      if (made.failed) report.failedBackups.push_back({i, made.name, *made.failed});
      status = ObservedRename(fs, *paths, observer);
      // SettleBackup, after the rename, handles the backup according to the status and tells the
      // observer.
      SettleBackup(fs, made, status, observer);
      if (status == RenameStatus::Done && !made.Note().empty()) report.backupNotes.emplace_back(i, made.Note());
      if (status == RenameStatus::Stranded) report.stranded.emplace_back(i, CaseDetourPath(paths->first));
    }
    if (status == RenameStatus::Done) {
      // Only a done rename gives the row its new names, taken from the old line and from the
      // target with the extension.
      row.OriginalName = ExtractFileName(from);
      row.NewName = ExtractFileName(to);
    }
    row.Result = status == RenameStatus::Done ? RowResult::Succeeded : RowResult::Failed;
    row.Failure = status;
    // Verdict reset: the previewed verdict no longer describes the row after a run.
    row.Verdict = RowVerdict::NotPreviewed;
    if (progress) progress(i + 1, queue.size());
  }
  return report;
}


std::optional<Bytes> ReplaceInFiles(const RenameQueue& queue, const std::vector<Pair>& pairs,
                                    bool backup, FileSystem& fs,
                                    const DirectoryTest& isDirectory,
                                    const ProgressFn& progress, std::vector<ContentNote>* notes,
                                    const RowGate& beforeRow, std::vector<ContentRewrite>* rewrites) {
  std::set<Bytes> cleaned;
  const std::size_t n = queue.size();
  for (std::size_t i = 0; i < n; ++i) {
    const QueueItem& row = queue[i];
    // Directories are skipped before beforeRow is asked, so the gate is consulted only for files.
    if (isDirectory(i)) continue;
    if (beforeRow && !beforeRow(i)) break;
    const Bytes shown = row.Path + "/" + row.OriginalName;
    const auto file = NativePathOf(row);
    if (!file) return texts::CannotRead(shown);
    // Temporaries of rewrites killed in an earlier run go first, once per
    // directory.
    if (cleaned.insert(row.Path).second)
      if (const auto dir = GbToNative(row.Path)) fs.RemoveStaleTemporaries(*dir);

    bool opened = false;
    std::optional<Backup> made;  // before the first write
    EncodingDecider::Choice choice;
    const FileStatus s = fs.RewriteFile(*file, [&](RewriteIo& io) {
      opened = true;
      return ReplaceInFile(io, pairs, BackupBeforeWrite(fs, backup, row, made), &choice);
    });
    if (made && made->failed) return BackupFailedText(shown, *made->failed);
    if (made && !made->Note().empty() && notes) notes->push_back({i, made->Note()});
    if (s == FileStatus::Done && rewrites) rewrites->push_back({i, made ? made->made : NativePath()});
    switch (s) {
      case FileStatus::Done:
      case FileStatus::Unchanged:
        // closeCall: the bytes read validly in both encodings, so the choice made is told to the
        // user.
        if (choice.closeCall && notes)
          notes->push_back({i, shown + GbText(choice.encoding == TextEncoding::Utf8
                                                  ? "：按 UTF-8 读取（也是有效的 GB18030）"
                                                  : "：按 GB18030 读取（也是有效的 UTF-8）")});
        break;
      case FileStatus::NotText:
        // No note and no progress for a file with a zero byte.
        continue;
      case FileStatus::NotRegular:
        if (notes) notes->push_back({i, WithReason(shown + GbText("：跳过"), s)});
        continue;
      case FileStatus::Missing:
      case FileStatus::Denied:
        return opened ? texts::CannotWrite(shown) : texts::CannotRead(shown);
      case FileStatus::TooLarge:
        // TooLarge is always a read error, with its reason, even after the file was opened.
        return WithReason(texts::CannotRead(shown), s);
      default:
        return WithReason(opened ? texts::CannotWrite(shown) : texts::CannotRead(shown), s);
    }
    if (progress) progress(i + 1, n);
  }
  return std::nullopt;
}

}  // namespace ulmaro
