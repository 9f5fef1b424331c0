/*
 * Keeps names back to back in one buffer, with end offsets in `starts_`, and indexes them in a
 * power-of-two table probed linearly. Each slot packs the hash's upper 32 bits with the name's
 * index plus one. Growth keeps the table at most half full, so every probe reaches an empty slot.
 * Append fills the buffer without hashing; Index then builds the table in one Rehash.
 */
#include "platform/NameSet.h"

#include <cstring>
#include <stdexcept>

namespace ulmaro {

namespace {

// Zero can mark an empty slot because every filled slot holds an index plus one.
constexpr std::uint64_t kEmpty = 0;
constexpr std::uint64_t kIndexMask = 0xFFFFFFFFull;
// Slots hold a 32-bit index + 1, so one less than that many names.
constexpr std::size_t kMaxNames = kIndexMask - 1;

std::uint64_t Tag(std::uint64_t hash) { return hash & ~kIndexMask; }

}  // namespace

void NameSet::TooManyBytes() { throw std::length_error("too many name bytes for one set"); }

NativeName SwapAsciiCase(NativeView name) {
  std::string out(name.bytes());
  bool letters = false;
  for (char& c : out) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      // Flipping bit 0x20 swaps case: 'a' (0x61) becomes 'A' (0x41).
      c = static_cast<char>(c ^ 0x20);
      letters = true;
    }
  }
  return letters ? NativeName(std::move(out)) : NativeName();
}

void NameSet::Reserve(std::size_t names, std::size_t bytes) {
  bytes_.reserve(bytes);
  starts_.reserve(names + 1);
  // For 20 names: 16 is below 40, so 32, then 64.
  std::size_t capacity = 16;
  while (capacity < 2 * names) capacity *= 2;  // at most half full
  if (capacity > slots_.size()) Rehash(capacity);
}

void NameSet::Index() {
  if (size() > kMaxNames) throw std::length_error("too many names for one set");
  std::size_t capacity = 16;
  while (capacity < 2 * size()) capacity *= 2;
  Rehash(capacity);
}

void NameSet::Rehash(std::size_t capacity) {
  slots_.assign(capacity, kEmpty);
  const std::size_t mask = capacity - 1;
  for (std::size_t i = 0; i < size(); ++i) {
    const std::uint64_t hash = NameHash(At(i));
    // Linear probing from the hash's low bits; at most half full, so it always finds a free slot.
    std::size_t s = hash & mask;
    while (slots_[s] != kEmpty) s = (s + 1) & mask;
    slots_[s] = Tag(hash) | (i + 1);
  }
}

void NameSet::Insert(NativeView native, std::uint64_t hash) {
  const std::string_view name = native.bytes();
  // Grows before probing, so the empty slot found below is in the final table.
  if (2 * (size() + 1) > slots_.size()) Rehash(slots_.empty() ? 16 : 2 * slots_.size());
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = hash & mask;
  for (; slots_[s] != kEmpty; s = (s + 1) & mask)
    if (Tag(slots_[s]) == Tag(hash) && At((slots_[s] & kIndexMask) - 1) == name) return;
  if (size() >= kMaxNames) throw std::length_error("too many names for one set");
  const std::uint32_t end = Offset(bytes_.size() + name.size());
  if (starts_.empty()) starts_.push_back(0);
  bytes_.append(name);
  starts_.push_back(end);
  // size() already counts the new name, so it equals its index plus one.
  slots_[s] = Tag(hash) | size();
}

bool NameSet::Contains(NativeView native, std::uint64_t hash) const {
  const std::string_view name = native.bytes();
  if (slots_.empty()) return false;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = hash & mask; slots_[s] != kEmpty; s = (s + 1) & mask)
    if (Tag(slots_[s]) == Tag(hash) && At((slots_[s] & kIndexMask) - 1) == name) return true;
  return false;
}

}  // namespace ulmaro
