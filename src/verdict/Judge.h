#pragma once
// Judging a queue: the verdict of every row's rename against the disk and
// the other rows, before anything runs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "queue/QueueItem.h"

namespace ulmaro {

// The longest name in bytes (of the native UTF-8 form) a directory takes.
inline constexpr std::size_t kNameMax = 255;


// One rename as the judge sees it: inside `directory`, `from` becomes `to`.
struct PlannedRename {
  Bytes directory;
  Bytes from;
  Bytes to;
  bool undecodable = false;  // `from` was read with replacement marks
  // A verdict the caller settled already (SourceMissing, RepeatedSource),
  // or NotPreviewed: such a row is judged no further and frees nothing.
  RowVerdict settled = RowVerdict::NotPreviewed;
  NameCaution caution = NameCaution::None;
};

// How the rows will run. By default in queue order: a row whose new name a
// later row still holds fails (BlockedByOrder). `inDependencyOrder`, for a
// run that orders the renames so that each name is freed before it is
// taken: a name freed by any row counts as free, a cycle of renames goes
// ahead (the run breaks it with a temporary name), and of the rows that
// want one name the first has it.
struct JudgeOptions {
  bool inDependencyOrder = false;
};

// The verdict of each rename, in order. Costs one hash of each old and new
// name (rows whose name stays cost a comparison), one flat table of them,
// and the disk: a directory with 64 or more renames is asked once for its
// names (FileSystem::ListNames, which may answer from a listing it kept),
// a directory with fewer, or one that ignores letter case, gets one
// existence test (lstat) per row the table does not settle. A change of
// letter case alone of a row's own name is Ready when the name it takes is
// free, or holds the very entry (same device and inode: a volume that
// ignores case). Directories are told apart by device and inode (one
// Identify per directory text), so two spellings of one directory are one.
// A row's NameCaution turns Ready into its warning. Precedence when several
// apply: Undecodable, settled, Unchanged, Invalid, Duplicate,
// BlockedByOrder, Taken, Hidden, the caution.
std::vector<RowVerdict> JudgeRenames(const std::vector<PlannedRename>& renames, FileSystem& fs,
                                     const JudgeOptions& options = {});

// Judges every row of the queue by its current NewName and stores the
// verdicts in the rows. The rule calls below end with it; call it yourself
// after reordering rows or after the disk changed (a refresh), but only once
// a rule has written the new names: an empty NewName is Invalid.
void JudgeQueue(RenameQueue& queue, FileSystem& fs, const JudgeOptions& options = {});
// replaces the forecast).
void ClearVerdicts(RenameQueue& queue);

// The verdict of a row judged `judged` by its names, once the row's note is
// heard: Pending and Missing rows are so whatever the names say, and a row
// that took a stand-in time warns when nothing worse is said of it.
RowVerdict NotedVerdict(const QueueItem& row, RowVerdict judged);

// Taken, Duplicate, Invalid, Undecodable, BlockedByOrder, SourceMissing and
// RepeatedSource: executing the row will fail.
bool IsFailing(RowVerdict v);
// Hidden, SplitsCharacter and ChangesNonLetter: the row may run, but the
// user should look.
bool IsWarning(RowVerdict v);
// ReadyInOrder: the row runs; its reason is told as an information.
bool IsInfo(RowVerdict v);

struct VerdictCounts {
  std::size_t failing = 0;
  std::size_t warnings = 0;
};
VerdictCounts CountVerdicts(const RenameQueue& queue);

}  // namespace ulmaro
