#include "rules/InsertDeleteRules.h"

#include <algorithm>
#include <limits>

#include "rules/NameSplit.h"

namespace ulmaro {

Bytes InsertInName(std::string_view name, std::string_view insertText, std::int32_t position,
                   bool append) {
  const Bytes text = StripInvalidChars(insertText);
  NameSplit split = SplitName(name);
  if (append) return StripInvalidChars(split.base) + text + split.ext;
  const std::int64_t last = static_cast<std::int64_t>(split.base.size()) + 1;
  const std::int64_t p = std::clamp<std::int64_t>(position, 1, last);
  split.base.insert(static_cast<std::size_t>(p - 1), text);
  return StripInvalidChars(split.base) + split.ext;
}

Bytes DeleteFromName(std::string_view name, std::int32_t count, std::int32_t position,
                     bool fromEnd) {
  Bytes out(name);
  const std::int64_t b = static_cast<std::int64_t>(StemLength(name));
  if (fromEnd) {
    const std::int64_t first = b - count + 1;
    if (count >= 1 && first >= 1)
      out.erase(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(count));
  } else if (b >= position && b >= count && position >= 1 && count >= 1) {
    out.erase(static_cast<std::size_t>(position - 1), static_cast<std::size_t>(count));
  }
  return StripInvalidChars(out);
}

DeleteValues ClampDeleteValues(const std::vector<Bytes>& names, std::int32_t count,
                               std::int32_t position) {
  std::size_t m = std::numeric_limits<std::size_t>::max();
  for (const Bytes& n : names) m = std::min(m, StemLength(n));
  if (names.empty()) return {count, position};
  // Stems of names are short; the cap keeps the sum inside 32 bits anyway.
  const std::int64_t limit = std::min<std::int64_t>(static_cast<std::int64_t>(m),
                                                    std::numeric_limits<std::int32_t>::max() - 1);
  const auto settle = [&](std::int32_t v) {
    return v > limit ? static_cast<std::int32_t>(limit + 1) : v;
  };
  return {settle(count), settle(position)};
}

}  // namespace ulmaro
