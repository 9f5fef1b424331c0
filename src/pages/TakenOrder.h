#pragma once
// The date each row's file was taken, as a key the queue sort orders by
// (photos: EXIF; videos: the container's creation time).

#include <cstdint>
#include <optional>
#include <vector>

#include "queue/QueueItem.h"

namespace ulmaro {

// One value per row, rows without a date (or not a file) nullopt: they sort
// last. Later dates give greater values.
std::vector<std::optional<std::int64_t>> TakenKeys(const RenameQueue& rows);

}  // namespace ulmaro
