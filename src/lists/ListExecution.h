#pragma once
// Running the two string lists: rename by list, and replacement inside files.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lists/Replace.h"
#include "platform/FileSystem.h"
#include "queue/Execution.h"
#include "queue/QueueItem.h"

namespace ulmaro {

// Renames, in the directory of the first queue row, old[i] to new[i] plus
// old[i]'s extension, for every row of `oldList`; queue row i gets the
// outcome. The caller makes sure queue and new list are long enough.
void RenameByList(RenameQueue& queue, const std::vector<Bytes>& oldList,
                  const std::vector<Bytes>& newList, bool backup, FileSystem& fs,
                  const ProgressFn& progress);

// Rewrites every queued file with the pairs applied, atomically. Directories
// (as `isDirectory` tells) and files holding a zero byte (not text) are
// skipped without backup or progress. Returns the error that ended the run.
std::optional<Bytes> ReplaceInFiles(const RenameQueue& queue, const std::vector<Pair>& pairs,
                                    bool backup, FileSystem& fs,
                                    const std::function<bool(const QueueItem&)>& isDirectory,
                                    const ProgressFn& progress);

}  // namespace ulmaro
