/*
 * Lists one directory once and indexes its entries by NameHash in an open-addressing table of
 * positions. Find then answers name lookups from memory, probing linearly until it reaches an
 * empty slot.
 */
#include "run/ListedEntries.h"

#include "platform/NameSet.h"

namespace ulmaro {

void ListedEntries::Clear() {
  std::vector<DirEntry>().swap(entries_);
  std::vector<std::uint32_t>().swap(slots_);
  base_.reset();
}

bool ListedEntries::Load(FileSystem& fs, const NativePath& dir) {
  Clear();
  auto listing = fs.ListDirectory(dir);
  // Positions are uint32 and kEmpty marks a free slot, so a listing that large is refused.
  if (!listing || listing->size() >= kEmpty) return false;
  entries_ = std::move(*listing);
  if (!entries_.empty()) base_ = fs.ListingIdentity(dir, entries_.front());
  // The capacity stays a power of two, for the mask, and at least twice the entry count, so probes
  // always reach an empty slot. For example, 20 entries give 64 slots.
  std::size_t capacity = 16;
  while (capacity < 2 * entries_.size()) capacity *= 2;
  slots_.assign(capacity, kEmpty);
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    std::size_t s = NameHash(entries_[i].name.view()) & (capacity - 1);
    while (slots_[s] != kEmpty) s = (s + 1) & (capacity - 1);
    slots_[s] = i;
  }
  return true;
}

const DirEntry* ListedEntries::Find(NativeView name) const { return Find(name, NameHash(name.bytes())); }

const DirEntry* ListedEntries::Find(NativeView name, std::uint64_t hash) const {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = hash & mask; slots_[s] != kEmpty; s = (s + 1) & mask) {
    const DirEntry& e = entries_[slots_[s]];
    if (e.name == name) return &e;
  }
  return nullptr;
}

}  // namespace ulmaro
