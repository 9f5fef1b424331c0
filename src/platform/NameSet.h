#pragma once
// A set of native names for existence tests of many names at once:
// one flat open-addressing table over one buffer, so building it costs one
// copy per name and no allocation per name, and a lookup touches one slot
// in the usual case.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "text/NativePath.h"

namespace ulmaro {

namespace name_hash {

// Bytes [p, p + r) of a name, 1 <= r <= 7, as a word holding byte i at bits
// 8i..8i+7 and zeros above.
inline std::uint64_t Tail(const char* p, std::size_t r) {
  const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
  if constexpr (std::endian::native == std::endian::little) {
    if (r >= 4) {  // two loads that may overlap
      std::uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + r - 4, 4);
      return a | (std::uint64_t{b} << ((r - 4) * 8));
    }
    return byte(0) | byte(r / 2) << (r / 2 * 8) | byte(r - 1) << ((r - 1) * 8);
  } else {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < r; ++i) w |= byte(i) << (i * 8);
    return w;
  }
}

// Reads `name` eight bytes at a time: `word(w, valid)` sees each word,
// `valid` masking the bytes that belong to the name. A name of eight bytes
// or more is read in whole words (the last one overlapping the one before),
// a shorter one in one word padded with zeros.
template <typename Word>
inline void ForEachWord(std::string_view name, Word&& word) {
  const char* p = name.data();
  const std::size_t n = name.size();
  if (n >= 8) {
    std::uint64_t w;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&w, p + i, 8);
      word(w, ~std::uint64_t{0});
    }
    std::memcpy(&w, p + n - 8, 8);
    word(w, ~std::uint64_t{0});
  } else if (n > 0) {
    word(Tail(p, n), (std::uint64_t{1} << (n * 8)) - 1);
  }
}

// The hash of `name`, over the words ForEachWord reads; `word` sees them
// too, so a caller can check every byte in the same pass.
template <typename Word>
inline std::uint64_t Hash(std::string_view name, Word&& word) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ name.size();
  // A step mixes the high half down; the end avalanches, so that the low
  // bits (a slot) and the high bits (a tag) depend on every byte.
  ForEachWord(name, [&](std::uint64_t w, std::uint64_t valid) {
    word(w, valid);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
  });
  h ^= h >> 29;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 32;
  return h;
}

}  // namespace name_hash

// A fast 64-bit hash of a short byte string. Callers that look a name up in
// several tables hash it once and pass the hash along.
inline std::uint64_t NameHash(std::string_view name) {
  return name_hash::Hash(name, [](std::uint64_t, std::uint64_t) {});
}

// `name` with the letter case of its ASCII letters swapped, or empty when it
// has none: a listing looks it up on disk to tell whether its directory
// finds names regardless of case.
NativeName SwapAsciiCase(NativeView name);

class NameSet {
 public:
  NameSet() = default;

  // Room for `names` names of `bytes` bytes in all, so that inserting them
  // never rehashes.
  void Reserve(std::size_t names, std::size_t bytes);
  // Adds a name; a repeat is ignored.
  void Insert(NativeView name) { Insert(name, NameHash(name.bytes())); }
  void Insert(NativeView name, std::uint64_t hash);
  // Loads the memory a lookup of `hash` reads first.
  void Prefetch(std::uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  // Many distinct names at once (a listing): Append each, then Index once
  // before any lookup; the table is sized once and no name is compared.
  void Append(NativeView name) {
    const std::uint32_t end = Offset(bytes_.size() + name.size());
    if (starts_.empty()) starts_.push_back(0);
    bytes_.append(name.bytes());
    starts_.push_back(end);
  }
  void Index();

  bool Contains(NativeView name) const { return Contains(name, NameHash(name.bytes())); }
  // `hash` must be NameHash(name.bytes()).
  bool Contains(NativeView name, std::uint64_t hash) const;
  std::size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }

  // The directory the names came from finds a name under another letter
  // case too (a case-insensitive volume): a name it lacks may still be taken
  // there, so only a lookup on disk tells.
  bool foldsCase = false;

 private:
  std::string_view At(std::size_t index) const {
    return std::string_view(bytes_).substr(starts_[index], starts_[index + 1] - starts_[index]);
  }
  void Rehash(std::size_t capacity);
  // An end offset as starts_ holds it: 32 bits, half the size of a
  // std::size_t for each of a listing's names.
  static std::uint32_t Offset(std::size_t end) {
    if (end > UINT32_MAX) TooManyBytes();
    return static_cast<std::uint32_t>(end);
  }
  [[noreturn]] static void TooManyBytes();

  std::string bytes_;                 // the names back to back
  std::vector<std::uint32_t> starts_;  // name i is bytes_[starts_[i], starts_[i + 1])
  // Per slot: the hash's upper 32 bits, then name index + 1 (0: empty).
  std::vector<std::uint64_t> slots_;
};

}  // namespace ulmaro
