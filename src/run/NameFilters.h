#pragma once
// Bloom filters over name hashes (NameHash) a run keeps per row: a false
// hit costs a little work, never a wrong outcome.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ulmaro {

// The names one plan renames from or to, as three bits each (16 bits of
// the hash apiece) of a 65,536-bit filter: a false hit, about one in
// 10,000 for a full plan, only ends a plan early. Clearing costs what was
// added, not the filter's size (a plan of one row clears a few words).
class PlanNames {
 public:
  void Add(std::uint64_t h) {
    for (int k = 0; k < 3; ++k, h >>= 16) {
      std::uint64_t& word = bits_[(h & 0xFFFF) / 64];
      if (word == 0) used_.push_back(static_cast<std::uint16_t>((h & 0xFFFF) / 64));
      word |= std::uint64_t{1} << (h % 64);
    }
  }
  bool MayHold(std::uint64_t h) const {
    for (int k = 0; k < 3; ++k, h >>= 16)
      if (!(bits_[(h & 0xFFFF) / 64] >> (h % 64) & 1)) return false;
    return true;
  }
  void Clear() {
    for (const std::uint16_t w : used_) bits_[w] = 0;
    used_.clear();
  }

 private:
  std::vector<std::uint64_t> bits_ = std::vector<std::uint64_t>(1024);
  std::vector<std::uint16_t> used_;  // the words of bits_ not zero
};

// The new names a run has given so far (three bits per name, double
// hashing), sized for `names` at about a quarter word each: a false hit
// costs a look, about one row in 200. Sized zero, it holds nothing.
class GivenNames {
 public:
  explicit GivenNames(std::size_t names) : bits_(names == 0 ? 0 : std::max<std::size_t>(names / 4, 1)) {}
  void Add(std::uint64_t h) {
    const std::uint64_t step = (h >> 32) | 1;
    for (std::uint64_t k = 0; k < 3; ++k) {
      const std::uint64_t b = (h + k * step) % (bits_.size() * 64);
      bits_[b / 64] |= std::uint64_t{1} << (b % 64);
    }
  }
  bool MayHold(std::uint64_t h) const {
    const std::uint64_t step = (h >> 32) | 1;
    for (std::uint64_t k = 0; k < 3; ++k) {
      const std::uint64_t b = (h + k * step) % (bits_.size() * 64);
      if ((bits_[b / 64] & std::uint64_t{1} << (b % 64)) == 0) return false;
    }
    return true;
  }

 private:
  std::vector<std::uint64_t> bits_;
};

}  // namespace ulmaro
