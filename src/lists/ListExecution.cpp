/*
 * Carries out the two list operations over a rename queue. RenameByList walks the old and new
 * lists in step, renames inside the first row's directory and records each outcome on the row at
 * the same index. ReplaceInFiles reads each queued file whole, rewrites it through
 * ReplaceInContent and returns at the first file it cannot read or write.
 */
#include "lists/ListExecution.h"

#include "queue/Preview.h"
#include "text/Codec.h"
#include "text/Texts.h"

namespace ulmaro {

void RenameByList(RenameQueue& queue, const std::vector<Bytes>& oldList,
                  const std::vector<Bytes>& newList, bool backup, FileSystem& fs,
                  const ProgressFn& progress) {
  if (queue.empty()) return;
  const Bytes dir = queue[0].Path;
  // Entries beyond the shortest of the three sizes are ignored.
  const std::size_t n = std::min({oldList.size(), newList.size(), queue.size()});
  for (std::size_t i = 0; i < n; ++i) {
    QueueItem& row = queue[i];
    BackupQueueItem(fs, backup, row);
    const Bytes& from = oldList[i];
    const Bytes to = ListRenameTarget(from, newList[i]);
    const RenameStatus status = RenameInDirectory(fs, dir, from, to);
    if (status == RenameStatus::Done) {
      // Only a successful rename updates the row's names; a failed row keeps them and carries the
      // status in Failure.
      row.OriginalName = ExtractFileName(from);
      row.NewName = ExtractFileName(to);
    }
    row.Result = status == RenameStatus::Done ? RowResult::Succeeded : RowResult::Failed;
    row.Failure = status;
    row.Verdict = RowVerdict::NotPreviewed;
    // The total passed is the queue's size, so with shorter lists the count stops below it.
    if (progress) progress(i + 1, queue.size());
  }
}

std::optional<Bytes> ReplaceInFiles(const RenameQueue& queue, const std::vector<Pair>& pairs,
                                    bool backup, FileSystem& fs,
                                    const std::function<bool(const QueueItem&)>& isDirectory,
                                    const ProgressFn& progress) {
  const std::size_t n = queue.size();
  for (std::size_t i = 0; i < n; ++i) {
    const QueueItem& row = queue[i];
    if (isDirectory(row)) continue;
    const Bytes shown = row.Path + "/" + row.OriginalName;
    const auto file = NativePathOf(row);
    const auto content = file ? fs.ReadFile(*file) : std::nullopt;
    if (!content) return texts::CannotRead(shown);
    // Zero bytes mark images, archives and office files: turning their line
    // breaks into CR LF would corrupt them.
    if (content->find('\0') != std::string::npos) continue;
    // The backup comes before the content is compared, so a text file that ends up unchanged is
    // still backed up.
    BackupQueueItem(fs, backup, row);
    const std::string replaced = ReplaceInContent(*content, pairs);
    if (replaced != *content && !fs.WriteFileAtomic(*file, replaced))
      return texts::CannotWrite(shown);
    if (progress) progress(i + 1, n);
  }
  return std::nullopt;
}

}  // namespace ulmaro
