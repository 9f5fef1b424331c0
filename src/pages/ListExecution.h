#pragma once
// Running the two string lists: rename by list, and replacement inside files.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "textfile/ContentReplace.h"
#include "platform/FileSystem.h"
#include "run/Execution.h"
#include "queue/QueueItem.h"

namespace ulmaro {

// Renames, in the directory of the first queue row, old[i] to new[i] plus
// old[i]'s extension, for every row of `oldList`; queue row i gets the
// outcome. The caller makes sure queue and new list are long enough.
// `observer` (the run journal) hears of every backup and rename; `beforeRow`
// can stop the run between rows, as in ExecuteQueue.
ExecutionReport RenameByList(RenameQueue& queue, const std::vector<Bytes>& oldList,
                             const std::vector<Bytes>& newList, bool backup, FileSystem& fs,
                             const ProgressFn& progress, RunObserver* observer = nullptr,
                             const RowGate& beforeRow = {});

// Something a content run tells about one row without stopping: a file
// skipped as not regular, read in an encoding that was a close call, or
// backed up under a numbered name.
struct ContentNote {
  std::size_t row;
  Bytes text;
};

// Rewrites every queued file with the pairs applied (ReplaceInFile), in
// place and atomically. Directories (as `isDirectory` tells) and files
// holding a zero byte (not text) are skipped without backup or progress;
// anything but a regular file likewise, with a note. With `backup`, a file
// whose backup cannot be made is not rewritten and ends the run. Returns
// the error that ended the run. `beforeRow`, when given, is asked before
// each file and ends the run, without error, when it says no.
// A file the pairs changed, and the copy of its former contents made for it
// (empty when none was).
struct ContentRewrite {
  std::size_t row = 0;
  NativePath backup;
};

std::optional<Bytes> ReplaceInFiles(const RenameQueue& queue, const std::vector<Pair>& pairs,
                                    bool backup, FileSystem& fs,
                                    const DirectoryTest& isDirectory,
                                    const ProgressFn& progress,
                                    std::vector<ContentNote>* notes = nullptr,
                                    const RowGate& beforeRow = {},
                                    std::vector<ContentRewrite>* rewrites = nullptr);

}  // namespace ulmaro
