#pragma once
// Rename by list: the old list's entries renamed to the new list's names.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "queue/QueueItem.h"
#include "verdict/Judge.h"

namespace ulmaro {

// ---- Rename by list ----

// old[i] becomes new[i] + extension of old[i], in the directory of the first
// queue row, for every line of the old list. The entries renamed are the
// ones the old list names, whatever the queue rows are; row i only receives
// the outcome.
struct ListRenameOptions {
  std::vector<Bytes> oldList;
  std::vector<Bytes> newList;
};

// new + extension of old: the name an old-list line is renamed to.
Bytes ListRenameTarget(const Bytes& oldLine, const Bytes& newLine);

// What keeps the lists from running: a list shorter than the old list.
enum class ListShortfall { None, NewList, Queue };
// Queue counts only in rename mode (the content mode rewrites every row).
ListShortfall CheckListLengths(std::size_t oldLines, std::size_t newLines, std::size_t queueRows,
                               bool renameMode);

// The renames the lists ask for, judged (empty on an empty queue).
struct ListRenamePreview {
  std::vector<PlannedRename> renames;
  std::vector<RowVerdict> verdicts;  // parallel to renames
};
ListRenamePreview PreviewListRename(const RenameQueue& queue, const ListRenameOptions& o,
                                    FileSystem& fs);

}  // namespace ulmaro
