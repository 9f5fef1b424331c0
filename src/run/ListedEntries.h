#pragma once
// One listing of a directory, indexed by name: what runs over many entries
// of one directory ask instead of a look at each entry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace ulmaro {

class ListedEntries {
 public:
  // Lists `dir`; false (and empty) when it cannot be read. Identities are
  // given only where the volume's listings allow (FileSystem::ListingIdentity).
  bool Load(FileSystem& fs, const NativePath& dir);
  void Clear();
  // The entry listed under exactly `name`, or null.
  const DirEntry* Find(NativeView name) const;
  // The same, for a caller that has the name's NameHash already.
  const DirEntry* Find(NativeView name, std::uint64_t hash) const;
  // The identity of a listed entry, or nullopt where listings give none.
  std::optional<FileId> Identity(const DirEntry& entry) const {
    if (!base_) return std::nullopt;
    return FileId{base_->device, entry.inode, 0, base_->bornBy};
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  std::vector<DirEntry> entries_;
  std::vector<std::uint32_t> slots_;  // open addressing by NameHash
  std::optional<FileId> base_;
};

}  // namespace ulmaro
