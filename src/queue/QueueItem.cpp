#include "queue/QueueItem.h"

#include "text/Codec.h"

namespace ulmaro {

std::optional<NativePath> NativePathOf(const QueueItem& row) {
  if (row.Undecodable) return std::nullopt;
  const auto dir = GbToNative(row.Path);
  const auto name = GbToNative(row.OriginalName);
  if (!dir || !name) return std::nullopt;
  return JoinPath(*dir, *name);
}

}  // namespace ulmaro
