/*
 * Derives a file name from one line of a file's text. NameLinePicker chooses the line, either by
 * its number from the start or end or as the first or last line that yields a name. NameFromLine
 * cuts a character range from that line, drops what cannot stand in a name, trims spaces, and fits
 * the result together with the original extension within 255 UTF-8 bytes.
 */
#include "content/ExtractName.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "text/Codec.h"

namespace ulmaro {

namespace {

constexpr std::size_t kNativeNameLimit = 255;  // bytes of a name on disk (UTF-8)

// The code point of one valid UTF-8 sequence.
std::uint32_t DecodeUtf8(std::string_view c) {
  // Each case strips the lead byte's length bits and the continuation bytes' prefix; for C3 A9,
  // (0x03 << 6) | 0x29 gives 0xE9.
  const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(c[k])); };
  switch (c.size()) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

bool CannotStandInName(std::uint32_t cp) {
  // Control codes of both ranges, DEL, U+FEFF and the nine punctuation marks below are dropped
  // from a name.
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0xFEFF) return true;
  switch (cp) {
    case '/': case '*': case '\\': case '?': case '<':
    case '>': case '"': case '|': case ':':
      return true;
    default:
      return false;
  }
}

bool IsNameSpace(std::uint32_t cp) { return cp == ' ' || cp == 0x3000; }

// One character kept for the name: its bytes in the file's encoding and
// the length of its UTF-8 form.
struct Kept {
  std::size_t offset, length, nativeLength;
  bool space;
};

}  // namespace

Bytes KeptExtension(std::string_view originalName) {
  Bytes ext = ExtractFileExt(originalName);
  // An extension that spans the whole name is not kept, so such a name gets none.
  return ext.size() == originalName.size() ? Bytes() : ext;
}

Bytes NameFromLine(std::string_view line, TextEncoding encoding, const ContentPageOptions& o,
                   std::string_view originalName) {
  const Bytes ext = KeptExtension(originalName);
  const std::optional<std::string> nativeExt = GbToUtf8(ext);
  // The extension's UTF-8 form counts against the limit: with a four-byte extension, 251 bytes
  // remain.
  if (!nativeExt || nativeExt->size() >= kNativeNameLimit) return {};
  const std::size_t budget = kNativeNameLimit - nativeExt->size();

  const std::int64_t from = o.fromChar ? o.fromCharValue : 1;
  const std::size_t begin = CharOffset(line, from, encoding);
  std::size_t end = line.size();
  if (o.toChar) {
    const std::int64_t to = o.toCharValue < 1 ? 1 : o.toCharValue;
    if (to < (from < 1 ? 1 : from)) return {};
    // At the largest value to + 1 would overflow, so the range runs to the end of the line.
    if (to < std::numeric_limits<std::int64_t>::max()) end = CharOffset(line, to + 1, encoding);
  }

  // One walk: invalid characters go, leading spaces are skipped, and the
  // walk stops where the name would pass the limit, since nothing after
  // that point can be part of it.
  std::vector<Kept> kept;
  std::size_t used = 0;
  for (std::size_t i = begin; i < end;) {
    const std::size_t n = CharLengthIn(line, i, encoding);
    const std::string_view c = line.substr(i, n);
    std::optional<std::string> native;
    if (encoding == TextEncoding::Utf8) {
      if (IsValidUtf8(c)) native = std::string(c);
    } else {
      native = GbToUtf8(c);
    }
    i += n;
    if (!native || native->empty()) continue;  // not a character of the encoding
    const std::uint32_t cp = DecodeUtf8(*native);
    if (CannotStandInName(cp)) continue;
    const bool space = IsNameSpace(cp);
    if (space && kept.empty()) continue;
    if (used + native->size() > budget) break;
    used += native->size();
    kept.push_back(Kept{i - n, n, native->size(), space});
  }
  while (!kept.empty() && kept.back().space) kept.pop_back();
  // A line of only dropped characters and spaces gives an empty name, which NameLinePicker::Feed
  // treats as no name.
  if (kept.empty()) return {};

  std::string base;
  // The name is built from the line's own bytes; a UTF-8 name is converted, and it yields none if
  // any character cannot be.
  for (const Kept& k : kept) base.append(line.substr(k.offset, k.length));
  if (encoding == TextEncoding::Utf8) {
    std::optional<Bytes> gb = Utf8ToGb(base);
    if (!gb) return {};
    base = std::move(*gb);
  }
  return base + ext;
}

bool ExtractNeedsLineCount(const ContentPageOptions& o) { return o.fromEnd && o.fromLine; }

NameLinePicker::NameLinePicker(const ContentPageOptions& options, TextEncoding encoding,
                               std::string_view originalName, std::size_t lineCount)
    : options_(options), encoding_(encoding), originalName_(originalName) {
  chosen_ = options_.fromLine;
  const std::uint64_t p = options_.fromLineValue < 1 ? 1 : static_cast<std::uint64_t>(options_.fromLineValue);
  if (chosen_ && options_.fromEnd) {
    if (p > lineCount) done_ = true;  // before the first line: no such line
    else target_ = static_cast<std::size_t>(lineCount - p + 1);
  } else if (chosen_) {
    if (p > std::numeric_limits<std::size_t>::max()) done_ = true;
    else target_ = static_cast<std::size_t>(p);
  }
  // Without a chosen line, counting from the end means the last line that yields a name wins;
  // otherwise the first one does.
  lastWins_ = !chosen_ && options_.fromEnd;
}

// Returns true once no later line can change the name; a chosen line is used even if it yields
// none.
bool NameLinePicker::Feed(std::string_view line) {
  if (done_) return true;
  ++line_;
  if (line_ == 1) line.remove_prefix(ByteOrderMarkLength(line, encoding_));
  if (chosen_) {
    if (line_ != target_) return false;
    name_ = NameFromLine(line, encoding_, options_, originalName_);
    done_ = true;
    return true;
  }
  Bytes name = NameFromLine(line, encoding_, options_, originalName_);
  if (name.empty()) return false;
  name_ = std::move(name);
  done_ = !lastWins_;
  return done_;
}

Bytes ExtractName(std::string_view content, TextEncoding encoding, const ContentPageOptions& options,
                  std::string_view originalName) {
  // Lines are counted only when needed, and lines after the picker is done are passed over.
  NameLinePicker picker(options, encoding, originalName,
                        ExtractNeedsLineCount(options) ? CountTextLines(content) : 0);
  bool done = false;
  ForEachTextLine(content, [&](std::string_view text, std::string_view) {
    if (!done) done = picker.Feed(text);
  });
  return picker.Name();
}

}  // namespace ulmaro
