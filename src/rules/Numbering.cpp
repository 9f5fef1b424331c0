#include "rules/Numbering.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

namespace ulmaro {

namespace {

constexpr std::int64_t kMaxZeros = 256;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// A signed whole number as base-26 digits, least significant first; after
// Normalize every digit is 0..25 and `negative` holds the sign.
struct Base26 {
  std::vector<std::int64_t> digits;
  bool negative = false;

  void Normalize() {
    const std::vector<std::int64_t> saved = digits;
    if (Carry() < 0) {
      // The total is below zero: carry its magnitude instead.
      digits = saved;
      for (auto& d : digits) d = -d;
      negative = !negative;
      Carry();
    }
    while (!digits.empty() && digits.back() == 0) digits.pop_back();
  }

  // Carries every digit into 0..25; returns what is left above the top
  // digit, which is only ever negative (a positive rest becomes digits).
  std::int64_t Carry() {
    std::int64_t carry = 0;
    for (auto& d : digits) {
      const std::int64_t v = d + carry;
      carry = FloorDiv(v, 26);
      d = v - carry * 26;
    }
    while (carry > 0) {
      digits.push_back(carry % 26);
      carry /= 26;
    }
    return carry;
  }
};

}  // namespace

Bytes NumberedName(std::string_view name, std::string_view prefix, std::string_view suffix,
                   bool keepName, std::string_view numberText, std::int32_t width) {
  const std::int64_t missing = static_cast<std::int64_t>(width) -
                               static_cast<std::int64_t>(numberText.size());
  const std::size_t zeros = static_cast<std::size_t>(std::clamp<std::int64_t>(missing, 0, kMaxZeros));
  const Bytes ext = keepName ? Bytes() : ExtractFileExt(name);
  Bytes full;
  full.reserve(prefix.size() + zeros + numberText.size() +
               (keepName ? name.size() : suffix.size() + ext.size()));
  // Only the typed texts (and letters made from one) lose the nine
  // characters: the name on disk may hold them, and keeps them.
  full.append(StripInvalidChars(prefix));
  full.append(zeros, '0');
  full.append(StripInvalidChars(numberText));
  if (keepName) {
    full.append(name);
  } else {
    full.append(StripInvalidChars(suffix));
    full.append(ext);
  }
  return full;
}

namespace {

// Byte classes for the one pass over a name that numbering makes.
enum : unsigned char { kPlain = 0, kHigh = 1, kInvalid = 2, kSeparator = 4 };

constexpr auto kClasses = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0x80; c < 256; ++c) t[c] = kHigh;
  for (unsigned char c : {'*', '?', '<', '>', '"', '|', '\\', ':'}) t[c] = kInvalid;
  t['/'] = kInvalid | kSeparator;
  t['.'] = kSeparator;
  return t;
}();

bool Ascii(std::string_view s) {
  std::uint64_t highs = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    highs |= w;
  }
  for (; i < s.size(); ++i) highs |= static_cast<unsigned char>(s[i]);
  return (highs & 0x8080808080808080ull) == 0;
}

// The part of an ASCII name that numbering keeps, without a copy: its
// extension as ExtractFileExt finds it (searched from the end, since no byte
// is the second of a character), or the whole name. False for a name with
// other bytes: those go the way of NumberedName.
bool AsciiTail(std::string_view name, bool keepName, std::string_view& tail) {
  if (!Ascii(name)) return false;
  if (keepName) {
    tail = name;
  } else {
    std::size_t i = name.size();
    while (i > 0 && !(kClasses[static_cast<unsigned char>(name[i - 1])] & kSeparator)) --i;
    tail = i > 0 && name[i - 1] == '.' ? name.substr(i - 1) : std::string_view();
  }
  return true;
}

}  // namespace

void NumberedNameInto(Bytes& out, std::string_view name, std::string_view prefix,
                      std::string_view suffix, bool keepName, std::string_view numberText,
                      std::int32_t width, bool partsClean) {
  std::string_view tail;
  if (!partsClean || !AsciiTail(name, keepName, tail)) {
    out = NumberedName(name, prefix, suffix, keepName, numberText, width);
    return;
  }
  const std::int64_t missing = static_cast<std::int64_t>(width) -
                               static_cast<std::int64_t>(numberText.size());
  const std::size_t zeros = static_cast<std::size_t>(std::clamp<std::int64_t>(missing, 0, kMaxZeros));
  if (keepName) suffix = {};
  const std::size_t total = prefix.size() + zeros + numberText.size() + suffix.size() + tail.size();
  // The parts are a few bytes each: copied byte by byte into a buffer, the
  // name is then one assignment that keeps the string's storage.
  char buffer[96];
  if (total > sizeof buffer) {
    out = NumberedName(name, prefix, suffix, keepName, numberText, width);
    return;
  }
  char* p = buffer;
  const auto put = [&p](std::string_view part) {
    for (const char c : part) *p++ = c;
  };
  put(prefix);
  for (std::size_t i = 0; i < zeros; ++i) *p++ = '0';
  put(numberText);
  put(suffix);
  put(tail);
  out.assign(buffer, total);
}

std::int32_t IntPower(std::int32_t base, std::int32_t exponent) {
  std::uint32_t result = 1;
  const auto b = static_cast<std::uint32_t>(base);
  for (std::int32_t i = 0; i < exponent; ++i) result *= b;
  return static_cast<std::int32_t>(result);
}

Bytes NumberToLetters(std::int64_t value, char baseLetter) {
  Bytes out;
  // Digits come out least significant first.
  while (true) {
    std::int64_t q = value / 26;
    std::int64_t r = value % 26;
    if (r == 0) {
      r = 26;
      q -= 1;
    }
    out.push_back(static_cast<char>(static_cast<unsigned char>(baseLetter) + r - 1));
    if (q < 1) break;
    value = q;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

Bytes ShiftLetters(std::string_view text, bool up, std::int64_t step, char baseLetter) {
  const auto base = static_cast<std::int64_t>(static_cast<unsigned char>(baseLetter));
  Base26 v;
  v.digits.reserve(text.size() + 2);
  for (auto it = text.rbegin(); it != text.rend(); ++it)
    v.digits.push_back(static_cast<std::int64_t>(static_cast<unsigned char>(*it)) - base + 1);
  // The step goes into the two lowest digits; Normalize carries it up.
  const std::int64_t delta = up ? step : -step;
  while (v.digits.size() < 2) v.digits.push_back(0);
  v.digits[0] += delta % 26;
  v.digits[1] += delta / 26;
  v.Normalize();

  if (v.negative) {
    // As the plain steps do for any value below zero: one character, r
    // below the base letter, r being the value's remainder (0 counts 26).
    std::int64_t r = v.digits.empty() ? 0 : -v.digits[0];
    if (r == 0) r = 26;
    return Bytes(1, static_cast<char>(base + r - 1));
  }
  if (v.digits.empty()) return NumberToLetters(0, baseLetter);
  // Bijective digits, least significant first.
  Bytes out;
  std::vector<std::int64_t> d = v.digits;
  while (!d.empty()) {
    std::int64_t r = d[0];
    d.erase(d.begin());
    if (r == 0) {
      r = 26;
      // Borrow one from the rest.
      std::size_t k = 0;
      while (k < d.size() && d[k] == 0) d[k++] = 25;
      if (k < d.size()) d[k] -= 1;
      while (!d.empty() && d.back() == 0) d.pop_back();
    }
    out.push_back(static_cast<char>(base + r - 1));
  }
  std::reverse(out.begin(), out.end());
  return out;
}

Bytes DigitNumberText(std::int32_t start, std::int64_t index, std::int32_t step) {
  return std::to_string(static_cast<std::int64_t>(start) + index * static_cast<std::int64_t>(step));
}

std::string_view DigitNumberText(std::int32_t start, std::int64_t index, std::int32_t step,
                                 char (&buffer)[24]) {
  const std::int64_t value = static_cast<std::int64_t>(start) + index * static_cast<std::int64_t>(step);
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

}  // namespace ulmaro
