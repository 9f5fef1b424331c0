/*
 * Turns a queue row's GB18030 directory and name into native path form, and compares the directory
 * texts of two rows. A stored native directory is used before converting Path, and the name's
 * bytes are used unconverted when NameInGb is set. NativePathOf joins the two parts, and it yields
 * nullopt when either part fails or the row is Undecodable.
 */
#include "queue/QueueItem.h"

#include "text/Codec.h"

namespace ulmaro {

std::optional<NativePath> NativeDirOf(const QueueItem& row) {
  if (row.NativeDir) return *row.NativeDir;
  return GbToNative(row.Path);
}

std::optional<NativePath> NativeOldNameOf(const QueueItem& row) {
  if (row.NameInGb) return NativePath(std::string_view(row.OriginalName));
  return GbToNative(row.OriginalName);
}

std::optional<NativePath> NativePathOf(const QueueItem& row) {
  if (row.Undecodable) return std::nullopt;
  const auto dir = NativeDirOf(row);
  const auto name = NativeOldNameOf(row);
  if (!dir || !name) return std::nullopt;
  return JoinPath(*dir, *name);
}

// Two rows match only when their Path texts are equal and their native directories are both absent
// or hold equal values.
bool SameDirectoryText(const QueueItem& a, const QueueItem& b) {
  if (!(a.Path == b.Path)) return false;
  if (a.NativeDir == b.NativeDir) return true;
  return a.NativeDir && b.NativeDir && *a.NativeDir == *b.NativeDir;
}

}  // namespace ulmaro
