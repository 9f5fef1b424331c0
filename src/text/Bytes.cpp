#include "text/Bytes.h"

#include <algorithm>
#include <cstdint>

namespace ulmaro {

namespace {

bool IsDigitByte(unsigned char c) { return c >= 0x30 && c <= 0x39; }

// / * \ ? < > " | : as bit masks over 0-63 and 64-127: a test per byte
// without branches, as every preview tests every byte of every new name.
constexpr std::uint64_t Bit(unsigned char c) { return std::uint64_t{1} << (c % 64); }
constexpr std::uint64_t kInvalidLow = Bit('/') | Bit('*') | Bit('?') | Bit('<') | Bit('>') |
                                      Bit('"') | Bit(':');
constexpr std::uint64_t kInvalidHigh = Bit('\\') | Bit('|');

bool IsInvalidNameChar(unsigned char c) {
  if (c < 64) return (kInvalidLow >> c) & 1;
  return c < 128 && ((kInvalidHigh >> (c - 64)) & 1);
}

// Calls f(offset, length) for each character of s, in order.
template <typename F>
void ForEachChar(std::string_view s, F&& f) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = CharLength(s, i);
    f(i, n);
    i += n;
  }
}

// Offset of the last one-byte character for which pred holds,
// or npos. Used by the extension and name-part searches.
template <typename Pred>
std::size_t LastCharWhere(std::string_view s, Pred&& pred) {
  // Plain ASCII, as most names are: every byte is a character.
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  if (std::all_of(s.begin(), s.end(), ascii)) {
    for (std::size_t i = s.size(); i-- > 0;)
      if (pred(static_cast<unsigned char>(s[i]))) return i;
    return std::string_view::npos;
  }
  std::size_t found = std::string_view::npos;
  ForEachChar(s, [&](std::size_t i, std::size_t n) {
    if (n == 1 && pred(static_cast<unsigned char>(s[i]))) found = i;
  });
  return found;
}

template <bool Upper>
Bytes MapAnsi(std::string_view s) {
  Bytes out(s);
  ForEachChar(s, [&](std::size_t i, std::size_t n) {
    if (n != 1) return;
    const char c = out[i];
    if (Upper && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
    if (!Upper && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c - 'A' + 'a');
  });
  return out;
}

}  // namespace

std::size_t CharLength(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  if (!IsLeadByte(at(i)) || i + 1 >= s.size()) return 1;
  if (i + 3 < s.size() && IsDigitByte(at(i + 1)) && IsLeadByte(at(i + 2)) &&
      IsDigitByte(at(i + 3)))
    return 4;
  return 2;
}

bool IsCharBoundary(std::string_view s, std::size_t i) {
  std::size_t k = 0;
  while (k < i && k < s.size()) k += CharLength(s, k);
  return k == i;
}

bool HasNoInvalidByte(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return IsInvalidNameChar(static_cast<unsigned char>(c)); });
}

Bytes StripInvalidChars(std::string_view text) {
  // No such byte anywhere: no character to strip (the common case).
  if (HasNoInvalidByte(text)) return Bytes(text);
  Bytes out;
  out.reserve(text.size());
  ForEachChar(text, [&](std::size_t i, std::size_t n) {
    if (n == 1 && IsInvalidNameChar(static_cast<unsigned char>(text[i]))) return;
    out.append(text.substr(i, n));
  });
  return out;
}

Bytes RemoveFileExt(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return Bytes(name);
  return Bytes(name.substr(0, dot));
}

Bytes ExtractFileExt(std::string_view name) {
  // Only "/" separates paths here: "\\" and ":" are characters of a name.
  const std::size_t i = LastCharWhere(name, [](unsigned char c) { return c == '.' || c == '/'; });
  if (i == std::string_view::npos || name[i] != '.') return {};
  return Bytes(name.substr(i));
}

Bytes ExtractFileName(std::string_view path) {
  const std::size_t i = LastCharWhere(path, [](unsigned char c) { return c == '/'; });
  if (i == std::string_view::npos) return Bytes(path);
  return Bytes(path.substr(i + 1));
}

Bytes AsciiUpperCase(std::string_view s) {
  Bytes out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

Bytes AsciiLowerCase(std::string_view s) {
  Bytes out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

Bytes AnsiUpperCase(std::string_view s) { return MapAnsi<true>(s); }
Bytes AnsiLowerCase(std::string_view s) { return MapAnsi<false>(s); }

}  // namespace ulmaro
