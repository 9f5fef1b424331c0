#include "queue/QueueSort.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "queue/NaturalOrder.h"
#include "text/Codec.h"

namespace ulmaro {

namespace {

// The entry a row names, as Stat reads it; nullopt for a row whose name
// has no exact native form.
class RowStats {
 public:
  explicit RowStats(FileSystem& fs) : fs_(fs) {}
  std::optional<EntryStat> Of(const QueueItem& row) {
    if (row.Undecodable) return std::nullopt;
    if (row.NameInGb || row.NativeDir) {
      const auto path = NativePathOf(row);
      return path ? fs_.Stat(*path) : std::nullopt;
    }
    // Rows of one directory mostly stand together: convert it once for them.
    if (!dirValid_ || row.Path.str() != dirText_) {
      dirText_ = row.Path.str();
      dirValid_ = GbToNativeInto(dirText_, dir_);
    }
    if (!dirValid_ || !GbToNativeInto(row.OriginalName, name_)) return std::nullopt;
    return fs_.Stat(JoinPath(dir_, name_));
  }

 private:
  FileSystem& fs_;
  Bytes dirText_;
  bool dirValid_ = false;
  NativePath dir_, name_;
};

std::optional<std::int64_t> StatValue(const std::optional<EntryStat>& st, SortKey key) {
  if (!st) return std::nullopt;
  switch (key) {
    case SortKey::MTime: return st->modified;
    case SortKey::BTime: return st->born;
    // Sizes past 2^63 bytes exist on no volume; clamp rather than wrap.
    case SortKey::Size:
      return static_cast<std::int64_t>(std::min<std::uint64_t>(st->size, INT64_MAX));
    default: return std::nullopt;
  }
}

}  // namespace

std::vector<std::size_t> SortQueue(RenameQueue& queue, SortKey key, bool reverse, FileSystem& fs,
                                   std::span<const std::optional<std::int64_t>> taken) {
  const std::size_t n = queue.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Each comparison below says whether row a goes before row b; a flipped
  // comparison under std::stable_sort still keeps equal rows in order.
  const auto sortBy = [&](auto&& less) {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return reverse ? less(b, a) : less(a, b);
    });
  };
  switch (key) {
    case SortKey::Name:
      sortBy([&](std::size_t a, std::size_t b) { return queue[a].OriginalName < queue[b].OriginalName; });
      break;
    case SortKey::Natural:
    case SortKey::Ext: {
      NaturalCollator collator;
      std::vector<std::string> keys(n);
      std::string part;
      for (std::size_t i = 0; i < n; ++i) {
        const Bytes& name = queue[i].OriginalName;
        if (key == SortKey::Ext) {
          collator.KeyOfGb(ExtractFileExt(name), keys[i]);
          collator.KeyOfGb(name, part);
          keys[i].push_back('\0');
          keys[i] += part;
        } else {
          collator.KeyOfGb(name, keys[i]);
        }
      }
      sortBy([&](std::size_t a, std::size_t b) {
        if (const int c = keys[a].compare(keys[b]); c != 0) return c < 0;
        return queue[a].OriginalName < queue[b].OriginalName;
      });
      break;
    }
    case SortKey::MTime:
    case SortKey::BTime:
    case SortKey::Size:
    case SortKey::Taken: {
      std::vector<std::optional<std::int64_t>> values(n);
      if (key == SortKey::Taken) {
        std::copy_n(taken.begin(), std::min(n, taken.size()), values.begin());
      } else {
        RowStats stats(fs);
        for (std::size_t i = 0; i < n; ++i) values[i] = StatValue(stats.Of(queue[i]), key);
      }
      // Rows without a value go last in both directions: apart first.
      const auto valued = std::stable_partition(order.begin(), order.end(),
                                                [&](std::size_t i) { return values[i].has_value(); });
      std::stable_sort(order.begin(), valued, [&](std::size_t a, std::size_t b) {
        return reverse ? *values[b] < *values[a] : *values[a] < *values[b];
      });
      break;
    }
  }
  RenameQueue sorted;
  sorted.reserve(n);
  for (const std::size_t i : order) sorted.push_back(std::move(queue[i]));
  queue = std::move(sorted);
  return order;
}

}  // namespace ulmaro
