#include "lists/Replace.h"

#include <cstdint>
#include <cstring>

#include "lists/LineBuffer.h"

#include "text/Codec.h"

namespace ulmaro {

namespace {

std::size_t Utf8Length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

std::size_t CharLen(std::string_view s, std::size_t i, TextEncoding enc) {
  if (enc == TextEncoding::Gb18030) return CharLength(s, i);
  const std::size_t n = Utf8Length(static_cast<unsigned char>(s[i]));
  return i + n <= s.size() ? n : 1;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else return false;
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

TextEncoding DetectEncoding(std::string_view bytes) {
  bool nonAscii = false;
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) {
      nonAscii = true;
      break;
    }
  return nonAscii && IsValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Gb18030;
}

std::string ReplaceAllInLine(std::string_view line, std::string_view from, std::string_view to,
                             TextEncoding enc) {
  if (from.empty() || line.size() < from.size()) return std::string(line);
  std::string out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < line.size(); i += CharLen(line, i, enc)) {
    if (i < copied) continue;
    if (line[i] != from[0] || line.compare(i, from.size(), from) != 0) continue;
    out.append(line, copied, i - copied);
    out.append(to);
    copied = i + from.size();
  }
  if (copied == 0) return std::string(line);
  out.append(line, copied, std::string_view::npos);
  return out;
}

std::string ReplaceInContent(std::string_view content, const std::vector<Pair>& pairs) {
  const TextEncoding enc = DetectEncoding(content);
  std::vector<std::pair<std::string, std::string>> active;
  for (const Pair& p : pairs) {
    if (enc == TextEncoding::Gb18030) {
      active.emplace_back(p.first, p.second);
      continue;
    }
    auto from = GbToUtf8(p.first);
    auto to = GbToUtf8(p.second);
    // A pair with no UTF-8 form has nothing to match in UTF-8 text.
    active.emplace_back(from && to ? *from : std::string(), to ? *to : std::string());
  }
  std::string out;
  out.reserve(content.size() + content.size() / 16);
  std::string line, next;
  ForEachLine(content, [&](std::string_view raw, bool hasBreak) {
    line.assign(raw);
    for (const auto& [from, to] : active) {
      if (from.empty() || line.find(from) == std::string::npos) continue;
      next = ReplaceAllInLine(line, from, to, enc);
      line.swap(next);
    }
    out.append(line);
    if (hasBreak) out.append("\r\n");
  });
  return out;
}

}  // namespace ulmaro
