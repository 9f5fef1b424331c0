#pragma once
// Undoing one journaled run: its successful renames are reversed, last
// first, each with the no-replace rename, and only where the entry under
// the new name is still the one the run put there (same device and inode).
// Nothing is ever forced: a row whose entry moved, vanished or was replaced,
// or whose old name is taken now, is reported and skipped.
//
// Rows of an interrupted run that have no outcome record are settled on
// disk with the identity recorded before their rename: the entry under the
// new name → the rename happened and is undone; under the old name → it
// did not, and the row is left out; neither → reported as gone. Rows that
// recorded no identity at all had no entry to rename and are left out.
//
// An undo is journaled as a run of its own (its header names the undone
// run), so it can be undone in turn (a redo). A run with a completed undo
// that is not itself undone is reported as already undone and left alone; an
// interrupted, stopped or partial undo can be run again and carries on where
// it stopped (rows already back under their old name count as restored); a
// run counts as undone only once every row is back.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "run/Execution.h"
#include "run/Journal.h"

namespace ulmaro {

enum class UndoStatus {
  Restored,         // renamed back (in a preview: would be)
  AlreadyRestored,  // the entry already has its old name again
  Gone,             // nothing under the new name, and the entry is not back either
  Replaced,         // another entry holds the new name now
  OldNameTaken,     // another entry holds the old name now
  Failed,           // the rename back was refused (permissions, the journal, ...)
  Changed,          // a rewritten file changed since the run, or its backup is gone
};

struct UndoRow {
  NativePath dir;
  NativeName from;  // the name the run gave
  NativeName to;    // the name it had before, to restore
  UndoStatus status = UndoStatus::Failed;
  // What the rename back answered when it was tried (Done when untried), so
  // a front end can tell "permission denied" from other refusals.
  RenameStatus rename = RenameStatus::Done;
};

struct UndoReport {
  std::string runId;            // the run undone (or to undo)
  std::string undoRunId;        // the journal of this undo; empty when nothing was renamed
  std::string alreadyUndoneBy;  // set when the run was undone before: nothing done
  std::string error;            // the run could not be found or read, or no journal
  bool nothingToUndo = false;   // no ID given, and no run left that changed anything
  std::vector<UndoRow> rows;    // in the order of the undo (the run's order reversed)
  std::size_t restored = 0;     // rows Restored or AlreadyRestored
  std::size_t skipped = 0;      // all other rows
  bool stopped = false;         // `stop` ended the undo before its last row
};

struct UndoOptions {
  bool apply = false;  // false: a preview, nothing on disk changes
  Frontend frontend = Frontend::Window;
  ProgressFn progress;                         // after each row
  std::function<void(const UndoRow&)> onRow;   // each row as it is settled
  std::function<bool()> stop;                  // asked before each rename back: true stops
};

// Undoes the run `runId` of the journal in `journalDir` (a unique prefix of
// an id is enough). Without an id: the newest run that changed something
// and is not wholly undone, passing over undos (a redo needs its id), so
// that an undo cut short is finished; a damaged or content run there is
// refused, never passed for an older one. A run that rewrote contents is
// undone from the backups it made, file by file, only while the file is
// as the run left it. Warnings about journal files that were skipped are
// added to `warnings`.
UndoReport UndoRun(FileSystem& fs, const NativePath& journalDir, const std::string& runId,
                   const UndoOptions& options, std::vector<std::string>* warnings = nullptr);

// The same for a run already read, recording into `journal` (may be null
// for a preview). No check for an earlier undo.
UndoReport UndoJournalRun(FileSystem& fs, const JournalRun& run, const UndoOptions& options,
                          RunObserver* journal);

const char* UndoStatusName(UndoStatus status);  // "restored", "already-restored", ...

}  // namespace ulmaro
