#pragma once
// Running the range edits of the content page over the queued files.

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "textfile/RangeEdit.h"
#include "platform/FileSystem.h"
#include "run/Execution.h"
#include "queue/QueueItem.h"

namespace ulmaro {

// An Office document, which a text edit would break: an OLE compound file
// (D0 CF 11 E0 A1 B1 1A E1), or a ZIP archive ("PK\3\4") under the name of
// an Office Open XML or OpenDocument file. `head` is the file's first bytes.
bool IsOfficeDocument(NativeView name, std::string_view head);

// What happened to one queued entry.
enum class EditOutcome {
  Edited,
  Unchanged,  // the edit changes no byte; nothing was written
  Skipped,    // a directory (no note), a special, binary or Office file
  Failed,     // could not be read, backed up or written; the file is as it was
};
struct EditResult {
  EditResult(EditOutcome o = EditOutcome::Unchanged, Bytes why = {}, NativePath copy = {})
      : outcome(o), note(std::move(why)), backup(std::move(copy)) {}
  EditOutcome outcome = EditOutcome::Unchanged;
  Bytes note;  // why it was skipped or failed, or where its backup went when the usual name was taken (GB18030)
  NativePath backup;  // the copy of its former contents made for it, when one was
};

// Edits one file (its native path) atomically with RangeEditFile, after a
// backup when `backup` is set. `choice` receives the encoding decision.
EditResult EditOneFile(const QueueItem& row, const ContentPageOptions& options, bool backup,
                       FileSystem& fs, EncodingDecider::Choice* choice = nullptr);

// Edits every queued entry in order; a failure ends no run. Stale
// temporaries of killed rewrites are removed once per directory first.
// The options must have passed CheckContentOptions with Delete or Insert.
// `beforeRow`, when given, is asked before each entry and ends the run when
// it says no (the results then stop short); `edited` hears of each entry as
// it is done.
using EditedFn = std::function<void(std::size_t row, const EditResult& result)>;
std::vector<EditResult> EditFiles(const RenameQueue& queue, const ContentPageOptions& options,
                                  bool backup, FileSystem& fs, const ProgressFn& progress,
                                  const RowGate& beforeRow = {}, const EditedFn& edited = {});

}  // namespace ulmaro
