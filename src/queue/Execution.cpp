#include "queue/Execution.h"

#include "text/Codec.h"
#include "text/Texts.h"

namespace ulmaro {

std::optional<std::string> NativePathOf(const QueueItem& row) {
  if (row.Undecodable) return std::nullopt;
  auto dir = GbToUtf8(row.Path);
  auto name = GbToUtf8(row.OriginalName);
  if (!dir || !name) return std::nullopt;
  return JoinPath(*dir, *name);
}

Bytes BackupName(const QueueItem& row) {
  return row.Path + "/" + RemoveFileExt(row.OriginalName) + "~bak" +
         ExtractFileExt(row.OriginalName);
}

void BackupQueueItem(FileSystem& fs, bool backup, const QueueItem& row) {
  if (!backup) return;
  const auto from = NativePathOf(row);
  const auto to = GbToUtf8(BackupName(row));
  if (!from || !to) return;
  fs.CopyNoOverwrite(*from, *to);
}

Bytes ProgressText(std::size_t done, std::size_t total) {
  static const Bytes prefix = GbText("正在处理中...　　　已完成：");
  static const Bytes percent = GbText("％");
  const unsigned long long p =
      total == 0 ? 0 : static_cast<unsigned long long>(done) * 100 / total;
  return prefix + std::to_string(p) + percent;
}

bool IsPlainName(std::string_view n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos &&
         n.find('\0') == std::string_view::npos;
}

RenameStatus RenameInDirectory(FileSystem& fs, const Bytes& path, const Bytes& from,
                               const Bytes& to) {
  const auto dir = GbToUtf8(path);
  const auto oldName = GbToUtf8(from);
  const auto newName = GbToUtf8(to);
  if (!dir || !oldName || !newName) return RenameStatus::InvalidName;
  if (!IsPlainName(*oldName) || !IsPlainName(*newName)) return RenameStatus::InvalidName;
  return fs.RenameNoReplace(JoinPath(*dir, *oldName), JoinPath(*dir, *newName));
}

void ExecuteQueue(RenameQueue& queue, bool backup, FileSystem& fs, const ProgressFn& progress) {
  const std::size_t n = queue.size();
  for (std::size_t i = 0; i < n; ++i) {
    QueueItem& row = queue[i];
    BackupQueueItem(fs, backup, row);
    const RenameStatus status = row.Undecodable
                                    ? RenameStatus::InvalidName
                                    : RenameInDirectory(fs, row.Path, row.OriginalName, row.NewName);
    const bool ok = status == RenameStatus::Done;
    if (ok) row.OriginalName = row.NewName;
    row.Result = ok ? RowResult::Succeeded : RowResult::Failed;
    row.Failure = status;
    row.Verdict = RowVerdict::NotPreviewed;
    if (progress) progress(i + 1, n);
  }
}

}  // namespace ulmaro
