#include "textfile/TextLines.h"

namespace ulmaro {

namespace {

constexpr std::string_view kGbFullWidthSpace = "\xA1\xA1";
constexpr std::string_view kUtf8FullWidthSpace = "\xE3\x80\x80";
constexpr std::string_view kGbByteOrderMark = "\x84\x31\x95\x33";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::vector<TextLine> SplitTextLines(std::string_view bytes) {
  std::vector<TextLine> lines;
  ForEachTextLine(bytes, [&](std::string_view text, std::string_view lineBreak) {
    lines.push_back(TextLine{std::string(text), std::string(lineBreak)});
  });
  return lines;
}

std::string JoinTextLines(const std::vector<TextLine>& lines) {
  std::string out;
  for (const TextLine& line : lines) {
    out += line.text;
    out += line.lineBreak;
  }
  return out;
}

std::size_t CountTextLines(std::string_view bytes) {
  std::size_t n = 0;
  ForEachTextLine(bytes, [&](std::string_view, std::string_view) { ++n; });
  return n;
}

std::size_t CharOffset(std::string_view s, long long position, TextEncoding enc) {
  std::size_t i = 0;
  for (long long k = 1; k < position && i < s.size(); ++k) i += CharLengthIn(s, i, enc);
  return i;
}

std::size_t ByteOrderMarkLength(std::string_view s, TextEncoding enc) {
  const std::string_view mark = enc == TextEncoding::Utf8 ? kUtf8ByteOrderMark : kGbByteOrderMark;
  return s.substr(0, mark.size()) == mark ? mark.size() : 0;
}

std::size_t SpaceLengthAt(std::string_view s, std::size_t i, TextEncoding enc) {
  if (i >= s.size()) return 0;
  if (s[i] == ' ' || s[i] == '\t') return 1;
  const std::string_view wide = enc == TextEncoding::Utf8 ? kUtf8FullWidthSpace : kGbFullWidthSpace;
  return s.substr(i, wide.size()) == wide ? wide.size() : 0;
}

std::string_view TrimSpaces(std::string_view s, TextEncoding enc) {
  std::size_t begin = 0;
  while (const std::size_t n = SpaceLengthAt(s, begin, enc)) begin += n;
  s.remove_prefix(begin);
  // Any space at the end ends in one of these bytes; most lines end in none.
  if (s.empty()) return s;
  const char last = s.back();
  if (last != ' ' && last != '\t' && last != (enc == TextEncoding::Utf8 ? '\x80' : '\xA1')) return s;
  // Walking forward is the only sure way to find character boundaries in
  // GB18030, so the end is the end of the last character that is no space.
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {  // a character of its own
      ++i;
      if (s[i - 1] != ' ' && s[i - 1] != '\t') end = i;
      continue;
    }
    const std::size_t space = SpaceLengthAt(s, i, enc);
    i += space ? space : CharLengthIn(s, i, enc);
    if (!space) end = i;
  }
  return s.substr(0, end);
}

}  // namespace ulmaro
