/*
 * Runs the content page's range edits over the queued files, one row at a time. EditFiles clears
 * stale temporaries once per directory and passes each row to EditOneFile, which works inside
 * FileSystem::RewriteFile: the callback reads the head, turns Office documents away, rewinds and
 * hands the file to RangeEditFile, with a backup made through BackupBeforeWrite only before the
 * first write. The returned FileStatus, and any backup failure, become an EditResult with a
 * GB18030 note.
 */
#include "pages/EditFiles.h"

#include <algorithm>
#include <array>
#include <set>

#include "pages/ContentFiles.h"
#include "text/Codec.h"
#include "text/Texts.h"

namespace ulmaro {

bool IsOfficeDocument(NativeView file, std::string_view head) {
  const std::string_view name = file.bytes();
  // A compound-file head is Office whatever the name; a head shorter than the signature cannot
  // match.
  if (head.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return true;
  // A ZIP head counts only under one of the extensions below; any other head is text as far as
  // this test goes.
  if (head.substr(0, 4) != std::string_view("PK\x03\x04", 4)) return false;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot + 1));
  // Lowercases ASCII letters only, so DOCX matches docx.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  static const std::array<std::string_view, 18> kOffice = {
      "docx", "docm", "dotx", "dotm", "xlsx", "xlsm", "xltx", "xltm", "pptx",
      "pptm", "potx", "ppsx", "odt",  "ods",  "odp",  "odg",  "ott",  "wps"};
  return std::find(kOffice.begin(), kOffice.end(), ext) != kOffice.end();
}

EditResult EditOneFile(const QueueItem& row, const ContentPageOptions& options, bool backup,
                       FileSystem& fs, EncodingDecider::Choice* choice) {
  const Bytes shown = row.Path + "/" + row.OriginalName;
  const auto file = NativePathOf(row);
  if (!file) return {EditOutcome::Failed, texts::CannotRead(shown)};
  // opened tells whether the callback ran, which decides below between a read and a write failure.
  bool opened = false, office = false;
  std::optional<Backup> made;  // before the first write
  const FileStatus s = fs.RewriteFile(*file, [&](RewriteIo& io) {
    opened = true;
    const auto head = io.Read();
    if (!head) return FileStatus::Failed;
    if (IsOfficeDocument(*file, *head)) {
      office = true;
      return FileStatus::NotText;
    }
    // Read consumed the head, so the file is rewound for RangeEditFile to see it from the start.
    if (!io.Rewind()) return FileStatus::Failed;
    return RangeEditFile(io, options, BackupBeforeWrite(fs, backup, row, made), choice);
  });
  // A failed backup outranks the status and fails the row, whatever RewriteFile returned.
  if (made && made->failed) return {EditOutcome::Failed, BackupFailedText(shown, *made->failed)};
  switch (s) {
    case FileStatus::Done: return {EditOutcome::Edited, made ? made->Note() : Bytes(), made ? made->made : NativePath()};
    case FileStatus::Unchanged: return {EditOutcome::Unchanged, {}};
    case FileStatus::Directory: return {EditOutcome::Skipped, {}};
    case FileStatus::NotText:
      return {EditOutcome::Skipped,
              shown + GbText(office ? "：不支持Office文件内容替换，跳过" : "：不是文本文件，跳过")};
    case FileStatus::NotRegular:
      return {EditOutcome::Skipped, WithReason(shown + GbText("：跳过"), s)};
    default:
      return {EditOutcome::Failed,
              WithReason(opened ? texts::CannotWrite(shown) : texts::CannotRead(shown), s)};
  }
}

std::vector<EditResult> EditFiles(const RenameQueue& queue, const ContentPageOptions& options,
                                  bool backup, FileSystem& fs, const ProgressFn& progress,
                                  const RowGate& beforeRow, const EditedFn& edited) {
  std::vector<EditResult> results;
  results.reserve(queue.size());
  std::set<Bytes> cleaned;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    if (beforeRow && !beforeRow(i)) break;
    const QueueItem& row = queue[i];
    if (cleaned.insert(row.Path).second)
      if (const auto dir = GbToNative(row.Path)) fs.RemoveStaleTemporaries(*dir);
    results.push_back(EditOneFile(row, options, backup, fs));
    if (edited) edited(i, results.back());
    if (progress) progress(i + 1, queue.size());
  }
  return results;
}

}  // namespace ulmaro
