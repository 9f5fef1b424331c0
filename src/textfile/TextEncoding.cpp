/*
 * Tells whether a file's bytes read as UTF-8 or GB18030, and walks characters in either.
 * EncodingDecider takes the lines in order through AddLine. For each line it tracks validity in
 * both encodings and zero bytes. While both readings stay valid, it also counts needle hits in
 * each reading and feeds the text to a uchardet detector. Decide settles the choice by validity
 * first, then by needle hits, then by the detector, and ends the detector's input, so it comes
 * after the last AddLine.
 */
#include "textfile/TextEncoding.h"

#include <uchardet/uchardet.h>

#include <cstring>

#include "text/Codec.h"

namespace ulmaro {

namespace {

// A byte that starts no sequence, such as a continuation byte, counts as 1, so walks always move
// forward; 0xE4 gives 3.
std::size_t Utf8SequenceLength(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

// ORs every byte together: only a byte of 0x80 or more sets the high bit; empty gives true.
bool IsAscii(std::string_view s) {
  unsigned char any = 0;
  for (const char c : s) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// Whether `needle` occurs in `line` at a character boundary.
bool OccursAtBoundary(std::string_view line, std::string_view needle, TextEncoding enc) {
  // find is only a quick reject; the walk then keeps matches that begin where a character begins,
  // not inside one.
  if (needle.empty() || line.find(needle) == std::string_view::npos) return false;
  for (std::size_t i = 0; i + needle.size() <= line.size(); i += CharLengthIn(line, i, enc))
    if (line.compare(i, needle.size(), needle) == 0) return true;
  return false;
}

bool IsGbName(const char* charset) {
  if (!charset) return false;
  const std::string_view c(charset);
  return c == "GB18030" || c == "GB2312" || c == "GBK" || c == "HZ-GB-2312";
}

// How many bytes of text the detector sees at most: enough to judge, and
// keeps large files fast.
constexpr std::size_t kDetectorBytes = 256 * 1024;


}  // namespace

std::size_t CharLengthIn(std::string_view s, std::size_t i, TextEncoding enc) {
  if (enc == TextEncoding::Gb18030) return CharLength(s, i);
  const std::size_t n = Utf8SequenceLength(static_cast<unsigned char>(s[i]));
  // A sequence cut off by the end of `s` counts as 1, so callers never step past s.size().
  return i + n <= s.size() ? n : 1;
}

bool IsValidGb18030(std::string_view s) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const auto lead = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
  const auto digit = [](unsigned char c) { return c >= 0x30 && c <= 0x39; };
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = at(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (!lead(c) || i + 1 >= s.size()) return false;
    const unsigned char d = at(i + 1);
    // A second byte of 0x30–0x39 means the four-byte form lead, digit, lead, digit:
    // "\x81\x30\x81\x30" advances 4.
    if (digit(d)) {
      if (i + 3 >= s.size() || !lead(at(i + 2)) || !digit(at(i + 3))) return false;
      i += 4;
    } else if ((d >= 0x40 && d <= 0x7E) || (d >= 0x80 && d <= 0xFE)) {
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

TextEncoding DetectEncoding(std::string_view bytes) {
  return !IsAscii(bytes) && IsValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Gb18030;
}

EncodingDecider::EncodingDecider(const std::vector<Bytes>& needles) {
  for (const Bytes& n : needles) {
    if (n.empty() || IsAscii(n)) continue;  // occurs alike in both readings
    gb_.push_back(n);
    // A needle that does not convert stays only on the GB18030 side.
    if (auto u = GbToUtf8(n)) utf8_.push_back(std::move(*u));
  }
}

EncodingDecider::~EncodingDecider() {
  if (detector_) uchardet_delete(static_cast<uchardet_t>(detector_));
}

void EncodingDecider::AddLine(std::string_view line) {
  ++lines_;
  // Checked before the ASCII return, so ASCII lines are searched too.
  if (!zero_ && std::memchr(line.data(), 0, line.size())) zero_ = true;
  if (IsAscii(line)) return;
  nonAscii_ = true;
  const bool utf8 = IsValidUtf8(line), gb = IsValidGb18030(line);
  // lines_ is already incremented here, so the number is 1-based.
  if (!utf8 && firstInvalidUtf8Line == 0) firstInvalidUtf8Line = lines_;
  utf8Lines += utf8;
  gbOnlyLines += gb && !utf8;
  utf8Valid_ = utf8Valid_ && utf8;
  gbValid_ = gbValid_ && gb;
  if (!utf8Valid_ || !gbValid_) return;  // settled already
  for (const std::string& n : gb_) gbHits_ += OccursAtBoundary(line, n, TextEncoding::Gb18030);
  for (const std::string& n : utf8_) utf8Hits_ += OccursAtBoundary(line, n, TextEncoding::Utf8);
  // The limit is checked before the line is added, so the last line fed may pass it.
  if (detectorBytes_ < kDetectorBytes) {
    if (!detector_) detector_ = uchardet_new();
    uchardet_handle_data(static_cast<uchardet_t>(detector_), line.data(), line.size());
    uchardet_handle_data(static_cast<uchardet_t>(detector_), "\n", 1);
    detectorBytes_ += line.size() + 1;
  }
}

EncodingDecider::Choice EncodingDecider::Decide() {
  if (!nonAscii_) return {TextEncoding::Utf8, false};
  if (!utf8Valid_) return {TextEncoding::Gb18030, false};
  if (!gbValid_) return {TextEncoding::Utf8, false};
  // Hits in both readings, or in neither, fall through to the detector.
  if (utf8Hits_ > 0 && gbHits_ == 0) return {TextEncoding::Utf8, true};
  if (gbHits_ > 0 && utf8Hits_ == 0) return {TextEncoding::Gb18030, true};
  auto* d = static_cast<uchardet_t>(detector_);
  if (!d) return {TextEncoding::Utf8, true};
  uchardet_data_end(d);
  // Any other name, or none, gives UTF-8.
  return {IsGbName(uchardet_get_charset(d)) ? TextEncoding::Gb18030 : TextEncoding::Utf8, true};
}

}  // namespace ulmaro
