/*
 * Writes the queue and caption lists as text through LineBuffer and reads imported lists back as
 * GB18030 rows. ImportList first settles the encoding from a byte-order mark, decoding UTF-16 to
 * UTF-8, or else from EncodingDecider over the split lines, then converts UTF-8 rows lossily; the
 * first bad row comes from the UTF-16 decoder if it found one, otherwise from the decider.
 */
#include "pages/ListFiles.h"

#include <cstdio>

#include "textfile/LineBuffer.h"
#include "textfile/ContentReplace.h"
#include "text/Codec.h"

namespace ulmaro {

namespace {

// Plain UTF-8 of one code point: one byte below 0x80, two below 0x800, three below 0x10000, four
// above.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 (after its byte-order mark) as UTF-8; a unit that is no character
// becomes U+FFFD and `invalidAt` the UTF-8 offset of the first.
std::string Utf16ToUtf8(std::string_view b, bool bigEndian, std::size_t& invalidAt) {
  std::string out;
  invalidAt = std::string::npos;
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto hi = static_cast<unsigned char>(b[bigEndian ? i : i + 1]);
    const auto lo = static_cast<unsigned char>(b[bigEndian ? i + 1 : i]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  const auto bad = [&] {
    if (invalidAt == std::string::npos) invalidAt = out.size();
    AppendUtf8(out, 0xFFFD);
  };
  std::size_t i = 0;
  for (; i + 1 < b.size(); i += 2) {
    const char32_t u = unit(i);
    // A high surrogate pairs only when a whole next unit exists; e.g. D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = U+1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < b.size()) {
      const char32_t v = unit(i + 2);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A surrogate left unpaired becomes U+FFFD.
    if (u >= 0xD800 && u <= 0xDFFF) bad();
    else AppendUtf8(out, u);
  }
  // An odd last byte is half a unit and counts as invalid.
  if (i < b.size()) bad();
  return out;
}

// Counts line breaks before offset, CR LF once and a lone CR as one; in "a\r\nb" offset 3 is row
// 2.
std::size_t RowOfOffset(std::string_view text, std::size_t offset) {
  std::size_t row = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++row;
  return row;
}

}  // namespace

std::string QueueExportText(const RenameQueue& queue) {
  LineBuffer buffer;
  for (const QueueItem& r : queue)
    buffer.AppendLine(r.OriginalName + "     " + r.NewName + "       " + r.Path);
  return buffer.Text();
}

std::string ListExportText(const std::vector<Bytes>& captions) {
  LineBuffer buffer;
  for (const Bytes& c : captions) buffer.AppendLine(c);
  return buffer.Text();
}

ImportedList ImportList(std::string_view fileBytes) {
  ImportedList result;
  std::string decoded;
  bool utf8 = false;
  if (fileBytes.size() >= 2 && (fileBytes.substr(0, 2) == "\xFF\xFE" || fileBytes.substr(0, 2) == "\xFE\xFF")) {
    std::size_t invalidAt;
    // FE as first byte marks big-endian.
    decoded = Utf16ToUtf8(fileBytes.substr(2), fileBytes[0] == '\xFE', invalidAt);
    if (invalidAt != std::string::npos) result.invalidRow = RowOfOffset(decoded, invalidAt);
    // decoded lives to the end of the function, so this view stays valid.
    fileBytes = decoded;
    utf8 = true;
  } else if (fileBytes.substr(0, 3) == "\xEF\xBB\xBF") {
    // The byte-order mark says UTF-8 and is no part of the first line.
    fileBytes.remove_prefix(3);
    utf8 = true;
  }
  LineBuffer buffer;
  buffer.Load(fileBytes);
  result.lines = buffer.Lines();
  EncodingDecider decider;
  for (const Bytes& l : result.lines) decider.AddLine(l);
  if (!utf8) {
    utf8 = decider.Decide().encoding == TextEncoding::Utf8;
    // UTF-8 with a stray byte (no line reads as GB18030 alone): still
    // UTF-8, and the row is named rather than the whole list read as GB18030.
    if (!utf8 && decider.utf8Lines > 0 && decider.gbOnlyLines == 0) utf8 = true;
  }
  // A GB18030 list is returned unconverted, with invalidRow 0.
  if (!utf8) return result;
  // A row found by the UTF-16 decoder takes precedence over the decider's.
  if (result.invalidRow == 0) result.invalidRow = decider.firstInvalidUtf8Line;
  for (Bytes& l : result.lines) l = Utf8ToGbLossy(l);
  return result;
}

std::vector<Bytes> ImportLines(std::string_view fileBytes) { return ImportList(fileBytes).lines; }

Bytes DefaultExportName(std::string_view prefix, const std::tm& t) {
  // Fourteen digits and a terminator fit for four-digit years; snprintf truncates anything longer.
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return StripInvalidChars(Bytes(prefix) + stamp);
}

}  // namespace ulmaro
