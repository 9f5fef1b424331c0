/*
 * Turns each row's capture time, read from the file's media information, into one integer per row,
 * so that a later time gives a greater key; a row without a time gets an empty entry.
 */
#include "pages/TakenOrder.h"

#include "metadata/MediaInfo.h"

namespace ulmaro {

std::vector<std::optional<std::int64_t>> TakenKeys(const RenameQueue& rows) {
  std::vector<std::optional<std::int64_t>> keys;
  keys.reserve(rows.size());
  for (const QueueItem& r : rows) {
    const auto path = NativePathOf(r);
    // Only the Taken field is asked for; a row without a native path reads nothing and so gets no
    // key.
    const MediaInfo info = path ? ReadMediaInfo(*path, FieldBit(NameField::Taken)) : MediaInfo{};
    if (!info.taken) {
      keys.emplace_back();
      continue;
    }
    // The wall-clock fields in order: YYYYMMDDhhmmss as one number.
    std::int64_t n = info.taken->year;
    for (const int part : {info.taken->month, info.taken->day, info.taken->hour, info.taken->minute,
                           info.taken->second})
      n = n * 100 + part;
    keys.push_back(n);
  }
  return keys;
}

}  // namespace ulmaro
