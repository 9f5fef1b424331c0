#include "imcode/PinyinWords.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <vector>

#include "imcode/IMCode.h"

namespace imcode {

namespace {

// Records of `length` characters each, sorted by their codes; a character is
// (code index << 9) | syllable, code index = (lead - 0x81) * 191 + (trail - 0x40).
struct WordGroup {
  int length;
  const std::uint32_t* values;
  std::size_t count;
};

#include "imcode/PinyinWords.inc"

constexpr int kCodes = 126 * 191;
constexpr int kMaxLength = 24;  // longer than any word of the table

constexpr bool LengthsFit() {
  for (const WordGroup& g : kWordGroups)
    if (g.length < 2 || g.length > kMaxLength) return false;
  return true;
}
static_assert(LengthsFit(), "a word of the table is longer than a match can hold");

// The word table may use syllables the per-character list lacks.
std::string_view WordSyllable(std::uint32_t n) {
  if (n == 406) return "fo";
  if (n == 407) return "gei";
  return Syllable(static_cast<int>(n));
}

// Quick refusals: most positions of a name start no word, so a bit per first
// character and the sorted two-character prefixes settle them before any
// search of the groups.
struct Prefixes {
  std::bitset<kCodes> first;
  std::vector<std::uint32_t> pairs;
  std::array<const WordGroup*, kMaxLength + 1> byLength{};
  int longest = 0;
};

const Prefixes& TablePrefixes() {
  static const Prefixes p = [] {
    Prefixes q;
    for (const WordGroup& g : kWordGroups) {
      q.byLength[static_cast<std::size_t>(g.length)] = &g;
      q.longest = std::max(q.longest, g.length);
      for (std::size_t r = 0; r < g.count; ++r) {
        const std::uint32_t* v = g.values + r * static_cast<std::size_t>(g.length);
        q.first.set(v[0] >> 9);
        q.pairs.push_back((v[0] >> 9) * kCodes + (v[1] >> 9));
      }
    }
    std::sort(q.pairs.begin(), q.pairs.end());
    q.pairs.erase(std::unique(q.pairs.begin(), q.pairs.end()), q.pairs.end());
    return q;
  }();
  return p;
}

// The record of g whose characters are codes[0..g.length), or null.
const std::uint32_t* Find(const WordGroup& g, const std::uint32_t* codes) {
  const auto n = static_cast<std::size_t>(g.length);
  std::size_t lo = 0, hi = g.count;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::uint32_t* v = g.values + mid * n;
    int cmp = 0;
    for (std::size_t j = 0; j < n && cmp == 0; ++j) {
      const std::uint32_t c = v[j] >> 9;
      cmp = c < codes[j] ? -1 : c > codes[j] ? 1 : 0;
    }
    if (cmp == 0) return v;
    if (cmp < 0) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

// The longest word at byte i of text: its number of characters (0 for none)
// and its record.
int Match(std::string_view text, std::size_t i, const std::uint32_t** record) {
  const Prefixes& p = TablePrefixes();
  std::uint32_t codes[kMaxLength];
  int k = 0;
  for (std::size_t j = i; k < p.longest && j + 1 < text.size(); j += 2, ++k) {
    const auto a = static_cast<unsigned char>(text[j]);
    const auto b = static_cast<unsigned char>(text[j + 1]);
    if (a < 0x81 || a > 0xFE || b < 0x40 || b > 0xFE) break;
    codes[k] = static_cast<std::uint32_t>((a - 0x81) * 191 + (b - 0x40));
    if (k == 0 && !p.first.test(codes[0])) return 0;
  }
  if (k < 2 || !std::binary_search(p.pairs.begin(), p.pairs.end(), codes[0] * kCodes + codes[1]))
    return 0;
  for (int n = k; n >= 2; --n) {
    const WordGroup* g = p.byLength[static_cast<std::size_t>(n)];
    if (g == nullptr) continue;
    if (const std::uint32_t* v = Find(*g, codes)) {
      *record = v;
      return n;
    }
  }
  return 0;
}

void AppendReading(const std::uint32_t* record, int n, bool initials, std::string& out) {
  for (int j = 0; j < n; ++j) {
    const std::string_view s = WordSyllable(record[j] & 511u);
    if (s.empty()) continue;
    out += static_cast<char>(s[0] - 'a' + 'A');
    if (!initials) out.append(s.substr(1));
  }
}

}  // namespace

std::size_t LongestWord(std::string_view text, std::string* reading) {
  const std::uint32_t* record = nullptr;
  const int n = Match(text, 0, &record);
  if (n > 0 && reading != nullptr) {
    reading->clear();
    AppendReading(record, n, false, *reading);
  }
  return static_cast<std::size_t>(n) * 2;
}

std::string ToPinyin(std::string_view text, const PinyinOptions& options) {
  const std::int32_t flags = options.initials ? 0 : 1;
  if (!options.words) return GetPinyin(text, flags, options.maxLength);
  std::string out;
  out.reserve(text.size() * 3);
  // Characters read alone gather into a run that GetPinyin converts, so
  // everything but words comes out exactly as it would without them.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto a = static_cast<unsigned char>(text[i]);
    const unsigned char b = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (a < 0x81 || b < 0x40) {
      ++i;
      continue;
    }
    const std::uint32_t* record = nullptr;
    if (const int n = Match(text, i, &record)) {
      out += GetPinyin(text.substr(run, i - run), flags, INT32_MAX);
      AppendReading(record, n, options.initials, out);
      i += static_cast<std::size_t>(n) * 2;
      run = i;
    } else {
      i += 2;
    }
  }
  out += GetPinyin(text.substr(run), flags, INT32_MAX);
  const auto max = static_cast<std::size_t>(std::max<std::int32_t>(options.maxLength, 0));
  if (out.size() > max) out.resize(max);
  return out;
}

}  // namespace imcode
