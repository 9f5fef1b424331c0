#include "lists/Replace.h"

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
    // Most lines hold no old string: they are copied once, straight to out.
    std::string_view current = raw;
    for (const auto& [from, to] : active) {
      if (from.empty() || current.find(from) == std::string_view::npos) continue;
      next = ReplaceAllInLine(current, from, to, enc);
      line.swap(next);
      current = line;
    }
    out.append(current);
    if (hasBreak) out.append("\r\n");
  });
  return out;
}

}  // namespace ulmaro
