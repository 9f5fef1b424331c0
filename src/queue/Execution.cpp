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

std::optional<FileStatus> BackupQueueItem(FileSystem& fs, bool backup, const QueueItem& row,
                                          RunObserver* observer) {
  if (!backup) return std::nullopt;
  const auto from = NativePathOf(row);
  const auto to = GbToUtf8(BackupName(row));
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

bool IsPlainName(std::string_view n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos &&
         n.find('\0') == std::string_view::npos;
}

std::optional<std::pair<std::string, std::string>> RenamePaths(const Bytes& path, const Bytes& from,
                                                               const Bytes& to) {
  const auto dir = GbToUtf8(path);
  const auto oldName = GbToUtf8(from);
  const auto newName = GbToUtf8(to);
  if (!dir || !oldName || !newName) return std::nullopt;
  if (!IsPlainName(*oldName) || !IsPlainName(*newName)) return std::nullopt;
  return std::make_pair(JoinPath(*dir, *oldName), JoinPath(*dir, *newName));
}

RenameStatus ObservedRename(FileSystem& fs, const std::pair<std::string, std::string>& paths,
                            RunObserver* observer) {
  if (!observer) return fs.RenameNoReplace(paths.first, paths.second);
  // Both paths are JoinPath(dir, name) with a plain name: the last "/" splits them.
  const auto split = [](const std::string& p) {
    const auto slash = p.rfind('/');
    return std::make_pair(p.substr(0, slash == 0 ? 1 : slash), p.substr(slash + 1));
  };
  const auto [dir, from] = split(paths.first);
  const std::string to = split(paths.second).second;
  if (!observer->BeforeRename(dir, from, to)) return RenameStatus::Failed;
  const RenameStatus status = fs.RenameNoReplace(paths.first, paths.second);
  observer->AfterRename(status);
  return status;
}

RenameStatus RenameInDirectory(FileSystem& fs, const Bytes& path, const Bytes& from, const Bytes& to,
                               RunObserver* observer) {
  const auto paths = RenamePaths(path, from, to);
  return paths ? ObservedRename(fs, *paths, observer) : RenameStatus::InvalidName;
}

ExecutionReport ExecuteQueue(RenameQueue& queue, bool backup, FileSystem& fs, const ProgressFn& progress,
                             RunObserver* observer, const RowGate& beforeRow) {
  ExecutionReport report;
  const std::size_t n = queue.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (beforeRow && !beforeRow(i)) {
      report.stopped = true;
      break;
    }
    QueueItem& row = queue[i];
    const auto paths = row.Undecodable ? std::nullopt : RenamePaths(row.Path, row.OriginalName, row.NewName);
    RenameStatus status = RenameStatus::InvalidName;
    if (paths) {
      if (const auto failed = BackupQueueItem(fs, backup, row, observer))
        report.failedBackups.push_back({i, BackupName(row), *failed});
      status = ObservedRename(fs, *paths, observer);
      if (status == RenameStatus::Stranded) report.stranded.emplace_back(i, CaseDetourPath(paths->first));
    }
    const bool ok = status == RenameStatus::Done;
    if (ok) row.OriginalName = row.NewName;
    row.Result = ok ? RowResult::Succeeded : RowResult::Failed;
    row.Failure = status;
    row.Verdict = RowVerdict::NotPreviewed;
    if (progress) progress(i + 1, n);
  }
  return report;
}

}  // namespace ulmaro
