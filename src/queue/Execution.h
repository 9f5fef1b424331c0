#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/FileSystem.h"
#include "queue/QueueItem.h"

namespace ulmaro {

// The row's full native name, or nullopt when the row cannot name its entry
// exactly (a text that does not convert, a name read with marks).
std::optional<std::string> NativePathOf(const QueueItem& row);

// Path + "/" + RemoveFileExt(name) + "~bak" + extension of name.
Bytes BackupName(const QueueItem& row);

// When `backup` is set, copies the row's file to its backup name unless that
// name exists. The outcome is not reported.
void BackupQueueItem(FileSystem& fs, bool backup, const QueueItem& row);

// "正在处理中...　　　已完成：" + done * 100 / total + "％".
Bytes ProgressText(std::size_t done, std::size_t total);

// True for a name that keeps the entry in its own directory: not empty,
// not "." or "..", no "/" and no zero byte.
bool IsPlainName(std::string_view nativeName);

// Renames Path/from to Path/to without replacing anything. InvalidName when a
// name cannot be converted exactly or would leave the directory.
RenameStatus RenameInDirectory(FileSystem& fs, const Bytes& path, const Bytes& from, const Bytes& to);

// Backs up (on request) and renames every row in order, writing the outcome
// (Result, Failure) into it and clearing its verdict; `progress` is told
// after each row. An undecodable row fails with InvalidName untried.
using ProgressFn = std::function<void(std::size_t done, std::size_t total)>;
void ExecuteQueue(RenameQueue& queue, bool backup, FileSystem& fs, const ProgressFn& progress);

}  // namespace ulmaro
