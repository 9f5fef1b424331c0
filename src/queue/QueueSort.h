#pragma once
// Putting the queue in order before numbering.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/FileSystem.h"
#include "queue/QueueItem.h"

namespace ulmaro {

enum class SortKey : std::uint8_t {
  Natural,  // the name as a reader orders it (NaturalOrder.h)
  Name,     // the name's bytes
  Ext,      // the extension in natural order, then the name in natural order
  MTime,    // modification time
  BTime,    // birth time, where the volume records it
  Size,
  // A time the caller supplies per row (the time a photo was taken, read
  // from its metadata); rows without one sort last.
  Taken,
};

// Sorts the rows by `key`, each row moving whole; rows whose keys are equal
// keep their order, also when `reverse` flips the comparison. Rows without
// a value for the key (an entry that is gone, a volume without birth times,
// a row without a taken time) come after all others, in either direction.
// Names are OriginalName; times and sizes come from fs.Stat, links not
// followed. `taken` holds one value per row for SortKey::Taken (rows past
// its end have none).
// Returns the order applied: row i now is the row that was at result[i].
std::vector<std::size_t> SortQueue(RenameQueue& queue, SortKey key, bool reverse, FileSystem& fs,
                                   std::span<const std::optional<std::int64_t>> taken = {});

}  // namespace ulmaro
