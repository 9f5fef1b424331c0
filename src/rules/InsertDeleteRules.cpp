/*
 * Inserts typed text into a name's base, or removes bytes from its stem, with positions counted in
 * bytes from 1; ClampDeleteValues pulls delete values down to what the shortest stem of a batch
 * allows. Both edits can report whether they cut through a multi-byte character.
 */
#include "rules/InsertDeleteRules.h"

#include <algorithm>
#include <limits>

#include "rules/NameSplit.h"

namespace ulmaro {

Bytes InsertInName(std::string_view name, std::string_view insertText, std::int32_t position,
                   bool append, bool* splitsCharacter) {
  // Only the typed text loses the nine characters: the name keeps its own.
  const Bytes text = StripInvalidChars(insertText);
  NameSplit split = SplitName(name);
  if (splitsCharacter) *splitsCharacter = false;
  if (append) return split.base + text + split.ext;
  // Positions are clamped to 1 .. base length + 1: with base "abc", position 10 gives at = 3 (the
  // base's end) and position 0 gives at = 0.
  const std::int64_t last = static_cast<std::int64_t>(split.base.size()) + 1;
  const auto at = static_cast<std::size_t>(std::clamp<std::int64_t>(position, 1, last) - 1);
  if (splitsCharacter) *splitsCharacter = !IsCharBoundary(split.base, at);
  split.base.insert(at, text);
  return split.base + split.ext;
}

Bytes DeleteFromName(std::string_view name, std::int32_t count, std::int32_t position,
                     bool fromEnd, bool* splitsCharacter) {
  Bytes out(name);
  if (splitsCharacter) *splitsCharacter = false;
  const std::int64_t b = static_cast<std::int64_t>(StemLength(name));
  std::int64_t first = 0;  // 1-based; 0: nothing goes
  if (fromEnd) {
    // With stem length 5 and count 2, first is 4, so the stem's last two bytes go; a count above
    // the stem length removes nothing.
    if (count >= 1 && b - count + 1 >= 1) first = b - count + 1;
  } else if (b >= position && b >= count && position >= 1 && count >= 1) {
    first = position;
  }
  if (first == 0) return out;
  const auto at = static_cast<std::size_t>(first - 1);
  if (splitsCharacter)
    *splitsCharacter = !IsCharBoundary(name, at) ||
                       !IsCharBoundary(name, std::min(name.size(), at + static_cast<std::size_t>(count)));
  out.erase(at, static_cast<std::size_t>(count));
  return out;
}

DeleteValues ClampDeleteValues(const std::vector<Bytes>& names, std::int32_t count,
                               std::int32_t position) {
  std::size_t m = std::numeric_limits<std::size_t>::max();
  for (const Bytes& n : names) m = std::min(m, StemLength(n));
  // With no names, the values come back unchanged.
  if (names.empty()) return {count, position};
  // Stems of names are short; the cap keeps the sum inside 32 bits anyway.
  const std::int64_t limit = std::min<std::int64_t>(static_cast<std::int64_t>(m),
                                                    std::numeric_limits<std::int32_t>::max() - 1);
  // A value above the limit becomes limit + 1: with shortest stem 4, count 9 becomes 5 and
  // position 3 stays. Values below 1 are not raised.
  const auto settle = [&](std::int32_t v) {
    return v > limit ? static_cast<std::int32_t>(limit + 1) : v;
  };
  return {settle(count), settle(position)};
}

}  // namespace ulmaro
