#pragma once
// The range edits applied to one file, streamed through a rewrite.

#include <cstddef>
#include <functional>

#include "textfile/RangeEdit.h"
#include "textfile/ContentReplace.h"
#include "platform/FileSystem.h"
#include "queue/QueueItem.h"
#include "run/Execution.h"

namespace ulmaro {

// A range edit as a RewriteFn body: a first pass decides the encoding
// (EncodingDecider; a file with a zero byte is NotText) and counts the
// lines, `beforeWrite` runs (the backup; anything but Done ends the file
// with that status), a second pass streams every line through RangeEditor.
// Unchanged when the edit changes no byte. The options must have passed
// CheckContentOptions with operation Delete or Insert.
FileStatus RangeEditFile(RewriteIo& io, const ContentPageOptions& options,
                         const std::function<FileStatus()>& beforeWrite,
                         EncodingDecider::Choice* choice = nullptr, std::size_t maxLine = kMaxLineBytes);

// The step a rewrite runs just before its first write: the row's backup
// (when `backup` is set), kept in `made`; anything but Done ends the file.
std::function<FileStatus()> BackupBeforeWrite(FileSystem& fs, bool backup, const QueueItem& row,
                                              std::optional<Backup>& made);

// `text` + "（<why>）", why a file was skipped or failed.
Bytes WithReason(const Bytes& text, FileStatus why);

// "无法备份文件 "<shown>"，未改写（<why>）"
Bytes BackupFailedText(const Bytes& shown, FileStatus why);

}  // namespace ulmaro
