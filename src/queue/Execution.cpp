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

namespace {

// The native form of a GB18030 text: the text itself when it is ASCII (no
// conversion, no copy), else its conversion kept in `store`; nullptr when it
// does not convert.
const std::string* NativeText(const Bytes& gb, std::string& store) {
  bool ascii = true;
  for (const char c : gb) ascii &= static_cast<unsigned char>(c) < 0x80;
  if (ascii) return &gb;
  auto utf8 = GbToUtf8(gb);
  if (!utf8) return nullptr;
  store = std::move(*utf8);
  return &store;
}

}  // namespace

ExecutionReport ExecuteQueue(RenameQueue& queue, bool backup, FileSystem& fs, const ProgressFn& progress,
                             RunObserver* observer, const RowGate& beforeRow) {
  ExecutionReport report;
  const std::size_t n = queue.size();
  // Rows of one directory come in runs: the directory is converted and
  // opened once for the whole run (no row renames its own directory, so the
  // handle names the same one its path would).
  const Bytes* runPath = nullptr;
  std::string dirStore, fromStore, toStore;
  const std::string* dir = nullptr;
  std::unique_ptr<DirectoryRenamer> renamer;
  for (std::size_t i = 0; i < n; ++i) {
    if (beforeRow && !beforeRow(i)) {
      report.stopped = true;
      break;
    }
    QueueItem& row = queue[i];
    if (!runPath || row.Path != *runPath) {
      runPath = &row.Path;
      dir = NativeText(row.Path, dirStore);
      renamer.reset();
    }
    const std::string* from = row.Undecodable || !dir ? nullptr : NativeText(row.OriginalName, fromStore);
    const std::string* to = from ? NativeText(row.NewName, toStore) : nullptr;
    RenameStatus status = RenameStatus::InvalidName;
    if (to && IsPlainName(*from) && IsPlainName(*to)) {
      if (const auto failed = BackupQueueItem(fs, backup, row, observer))
        report.failedBackups.push_back({i, BackupName(row), *failed});
      if (!renamer) renamer = fs.RenamerIn(*dir);
      if (observer && !observer->BeforeRename(*dir, *from, *to)) {
        status = RenameStatus::Failed;
      } else {
        status = renamer->Rename(*from, *to);
        if (observer) observer->AfterRename(status);
      }
      if (status == RenameStatus::Stranded)
        report.stranded.emplace_back(i, CaseDetourPath(JoinPath(*dir, *from)));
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
