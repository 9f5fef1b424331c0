#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "queue/QueueItem.h"
#include "run/RunObserver.h"

namespace ulmaro {

// Path + "/" + RemoveFileExt(name) + "~bak" + extension of name; from
// `number` 2 on, the number follows "~bak" ("report~bak2.txt").
Bytes BackupName(const QueueItem& row, unsigned number = 1);

// A backup of one row's file (BackupQueueItem).
struct Backup {
  // Why no backup could be made; nullopt when one was made or none was
  // needed (not asked for, a directory, an entry that is gone).
  std::optional<FileStatus> failed;
  NativePath from, made;  // the file and its copy; `made` empty when none
  Bytes name;             // the copy's full name, or the first one tried
  unsigned number = 1;    // of the name used (see BackupName)
  // Where the usual name was taken and another was used, a line that names
  // it ("已备份为：..."); else empty.
  Bytes Note() const;
};

// When `backup` is set, copies the row's file to the first of its backup
// names (BackupName 1, 2, 3, ...) that holds no entry: an older backup,
// or anything else under such a name, stays as it is. The copy keeps the
// file's modification time.
Backup BackupQueueItem(FileSystem& fs, bool backup, const QueueItem& row);

// Tells `observer` of a backup made; removes it again when the rename it
// was made for did not happen (the entry keeps its name and content).
void SettleBackup(FileSystem& fs, const Backup& made, RenameStatus rename, RunObserver* observer);

// What a run has to tell beyond each row's 成功 or 失败.
struct ExecutionReport {
  struct FailedBackup {
    std::size_t row;
    Bytes backupName;  // as it was when the backup was tried
    FileStatus reason;
  };
  std::vector<FailedBackup> failedBackups;
  // Rows backed up under another name than the usual one, with its note.
  std::vector<std::pair<std::size_t, Bytes>> backupNotes;
  // Rows whose entry a blocked case-only rename left under another name,
  // with that name.
  std::vector<std::pair<std::size_t, NativePath>> stranded;
  // The run was told to stop (RowGate) before its last row.
  bool stopped = false;
  // Nothing went wrong (notes aside).
  bool empty() const { return failedBackups.empty() && stranded.empty(); }
  // One line per item: "备份失败：...", "已备份为：..." and "文件现在的名称：...".
  std::vector<Bytes> Lines(const RenameQueue& queue) const;
};

// "正在处理中...　　　已完成：" + done * 100 / total + "％".
Bytes ProgressText(std::size_t done, std::size_t total);

// True for a name that keeps the entry in its own directory: not empty,
// not "." or "..", no "/" and no zero byte.
bool IsPlainName(NativeView name);

// The native paths of Path/from and Path/to, or nullopt when a name cannot
// be converted exactly or would leave the directory: such a rename is
// refused before anything is touched.
std::optional<std::pair<NativePath, NativePath>> RenamePaths(const Bytes& path, const Bytes& from,
                                                             const Bytes& to);

// Renames `paths` (from RenamePaths) without replacing anything, telling
// `observer` (the run journal) before and after. A rename the observer
// vetoes (it could not be recorded) does not happen and answers Failed.
RenameStatus ObservedRename(FileSystem& fs, const std::pair<NativePath, NativePath>& paths,
                            RunObserver* observer);

// Renames Path/from to Path/to without replacing anything. InvalidName when a
// name cannot be converted exactly or would leave the directory.
RenameStatus RenameInDirectory(FileSystem& fs, const Bytes& path, const Bytes& from, const Bytes& to,
                               RunObserver* observer = nullptr);

// Backs up (on request) and renames every row in order, writing the outcome
// (Result, Failure) into it and clearing its verdict; `progress` is told
// after each row. `beforeRow`, when set, is asked before row i is touched:
// false stops the run there, leaving that row and the rest as they were (a
// signal stops a command-line run between rows; rows announced to the
// observer and not tried stay without outcome). It is asked on the thread
// that renames, which may be one of the run's own (see
// FileSystem::ConcurrentCalls), possibly more than once for a row, and not
// for a row refused untried. An undecodable or refused row fails with
// InvalidName untried and without a backup. `observer` (the run journal)
// hears of every backup made and every rename tried.
using ProgressFn = std::function<void(std::size_t done, std::size_t total)>;
using RowGate = std::function<bool(std::size_t row)>;
// The identity of row i's entry when the caller read it already (see
// RenameIntent::id), else nullopt.
using KnownIdentity = std::function<std::optional<std::optional<FileId>>(std::size_t row)>;
ExecutionReport ExecuteQueue(RenameQueue& queue, bool backup, FileSystem& fs, const ProgressFn& progress,
                             RunObserver* observer = nullptr, const RowGate& beforeRow = {},
                             const KnownIdentity& knownId = {});

}  // namespace ulmaro
