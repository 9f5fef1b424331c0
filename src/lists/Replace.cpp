/*
 * Finds and replaces byte strings in text that is either GB18030 or UTF-8, deciding the encoding
 * per file. ReplaceInFile makes two passes over a RewriteIo. First DecideEncoding feeds every line
 * to an EncodingDecider, runs the backup hook and rewinds. Then the pairs, held as GB18030, are
 * put into the chosen encoding and applied line by line through ReplaceAllInLine, which matches
 * only where a character starts. ReplaceInContent runs the same over a string in memory.
 */
#include "lists/Replace.h"

#include <uchardet/uchardet.h>

#include <cstring>

#include "lists/LineBuffer.h"
#include "text/Codec.h"

namespace ulmaro {

namespace {

// Continuation bytes and invalid lead bytes count as 1, so a scan still moves on.
std::size_t Utf8Length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

// In UTF-8, a sequence that would run past the end counts as one byte, so a scan never steps
// beyond the string.
std::size_t CharLen(std::string_view s, std::size_t i, TextEncoding enc) {
  if (enc == TextEncoding::Gb18030) return CharLength(s, i);
  const std::size_t n = Utf8Length(static_cast<unsigned char>(s[i]));
  return i + n <= s.size() ? n : 1;
}

bool IsAscii(std::string_view s) {
  unsigned char any = 0;
  for (const char c : s) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// Whether `needle` occurs in `line` at a character boundary.
bool OccursAtBoundary(std::string_view line, std::string_view needle, TextEncoding enc) {
  // The plain find rejects most lines cheaply before the slower walk over character starts.
  if (needle.empty() || line.find(needle) == std::string_view::npos) return false;
  for (std::size_t i = 0; i + needle.size() <= line.size(); i += CharLen(line, i, enc))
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
    // A high byte must be a lead byte in 0x81–0xFE with a byte after it. For example, 81 30 81 30
    // is one four-byte character (lead, digit, lead, digit), while 81 7F fails because 7F is in
    // neither two-byte range.
    if (!lead(c) || i + 1 >= s.size()) return false;
    const unsigned char d = at(i + 1);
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
    // A needle with no UTF-8 form goes only into gb_, so it can count only for GB18030.
    if (n.empty() || IsAscii(n)) continue;  // occurs alike in both readings
    gb_.push_back(n);
    if (auto u = GbToUtf8(n)) utf8_.push_back(std::move(*u));
  }
}

EncodingDecider::~EncodingDecider() {
  if (detector_) uchardet_delete(static_cast<uchardet_t>(detector_));
}

void EncodingDecider::AddLine(std::string_view line) {
  ++lines_;
  if (!zero_ && std::memchr(line.data(), 0, line.size())) zero_ = true;
  if (IsAscii(line)) return;
  nonAscii_ = true;
  const bool utf8 = IsValidUtf8(line), gb = IsValidGb18030(line);
  if (!utf8 && firstInvalidUtf8Line == 0) firstInvalidUtf8Line = lines_;
  utf8Lines += utf8;
  gbOnlyLines += gb && !utf8;
  utf8Valid_ = utf8Valid_ && utf8;
  gbValid_ = gbValid_ && gb;
  if (!utf8Valid_ || !gbValid_) return;  // settled already
  // Hits are counted only while the text is valid in both encodings, the one case in which Decide
  // weighs them.
  for (const std::string& n : gb_) gbHits_ += OccursAtBoundary(line, n, TextEncoding::Gb18030);
  for (const std::string& n : utf8_) utf8Hits_ += OccursAtBoundary(line, n, TextEncoding::Utf8);
  // The limit is checked before each line, so the detector may see one line past kDetectorBytes. A
  // newline is fed after each line because lines arrive without their breaks.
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
  // Hits settle it only when one side has some and the other none. Otherwise the detector judges,
  // and without a detector UTF-8 is taken.
  if (utf8Hits_ > 0 && gbHits_ == 0) return {TextEncoding::Utf8, true};
  if (gbHits_ > 0 && utf8Hits_ == 0) return {TextEncoding::Gb18030, true};
  auto* d = static_cast<uchardet_t>(detector_);
  if (!d) return {TextEncoding::Utf8, true};
  uchardet_data_end(d);
  return {IsGbName(uchardet_get_charset(d)) ? TextEncoding::Gb18030 : TextEncoding::Utf8, true};
}

std::string ReplaceAllInLine(std::string_view line, std::string_view from, std::string_view to,
                             TextEncoding enc, std::size_t* matches) {
  if (from.empty() || line.size() < from.size()) return std::string(line);
  std::string out;
  std::size_t copied = 0;
  // The scan steps from character start to character start, so a match inside a multibyte
  // character is never taken. Example: "aaa" with "aa" → "b" gives "ba". The match at 0 sets
  // copied to 2, i = 1 is skipped, and at i = 2 only one byte remains.
  for (std::size_t i = 0; i < line.size(); i += CharLen(line, i, enc)) {
    if (i < copied) continue;
    if (line[i] != from[0] || line.compare(i, from.size(), from) != 0) continue;
    out.append(line, copied, i - copied);
    out.append(to);
    copied = i + from.size();
    if (matches) ++*matches;
  }
  // copied stays 0 only when nothing matched, since a match at 0 sets it to from.size().
  if (copied == 0) return std::string(line);
  out.append(line, copied, std::string_view::npos);
  return out;
}


FileStatus ReadFailure(LineReader::Step step) {
  if (step == LineReader::Step::ZeroByte) return FileStatus::NotText;
  return step == LineReader::Step::TooLong ? FileStatus::TooLarge : FileStatus::Failed;
}

FileStatus DecideEncoding(RewriteIo& io, EncodingDecider& decider, std::size_t maxLine,
                          const std::function<FileStatus()>& beforeWrite,
                          EncodingDecider::Choice& decided, EncodingDecider::Choice* choice,
                          std::size_t* lines) {
  LineReader reader(io, maxLine, true);
  LineReader::Step step;
  while ((step = reader.Next()) == LineReader::Step::Line) {
    decider.AddLine(reader.line);
    if (lines) ++*lines;
  }
  if (step != LineReader::Step::End) return ReadFailure(step);
  decided = decider.Decide();
  if (choice) *choice = decided;
  if (beforeWrite) {
    const FileStatus s = beforeWrite();
    if (s != FileStatus::Done) return s;
  }
  // The second pass rereads from the start, so a failed rewind fails the file.
  return io.Rewind() ? FileStatus::Done : FileStatus::Failed;
}

FileStatus ReplaceInFile(RewriteIo& io, const std::vector<Pair>& pairs,
                         const std::function<FileStatus()>& beforeWrite,
                         EncodingDecider::Choice* choice, std::size_t maxLine,
                         std::size_t* replacements) {
  std::vector<Bytes> needles;
  for (const Pair& p : pairs) needles.push_back(p.first);
  EncodingDecider decider(needles);
  EncodingDecider::Choice decided;
  if (const FileStatus s = DecideEncoding(io, decider, maxLine, beforeWrite, decided, choice);
      s != FileStatus::Done)
    return s;

  const TextEncoding enc = decided.encoding;
  std::vector<std::pair<std::string, std::string>> active;
  for (const Pair& p : pairs) {
    // Pairs are stored as GB18030, so GB18030 files use them as they stand and UTF-8 files get
    // converted copies.
    if (enc == TextEncoding::Gb18030) {
      active.emplace_back(p.first, p.second);
      continue;
    }
    auto from = GbToUtf8(p.first);
    auto to = GbToUtf8(p.second);
    // A pair with no UTF-8 form has nothing to match in UTF-8 text.
    if (from && to) active.emplace_back(std::move(*from), std::move(*to));
  }
  LineReader reader(io, maxLine);
  LineReader::Step step;
  bool started = false;
  std::string line, next;
  while ((step = reader.Next()) == LineReader::Step::Line) {
    // Most lines hold no old string: nothing is copied for them until the
    // first change, and then they go straight to the output.
    std::string_view current = reader.line;
    bool changed = false;
    // Each pair applies to the result of the pairs before it: with a → b then b → c, a line "a"
    // ends as "c".
    for (const auto& [from, to] : active) {
      if (from.empty() || current.find(from) == std::string_view::npos) continue;
      next = ReplaceAllInLine(current, from, to, enc, replacements);
      // A find can hit in mid-character; ReplaceAllInLine then returns the line as it was, and the
      // line does not count as changed.
      if (next == current) continue;
      line.swap(next);
      current = line;
      changed = true;
    }
    if (!started && !changed) continue;
    if (!started) {
      // The original bytes from 0 to reader.offset go out as they stand, and from here on every
      // line is written, changed or not.
      if (!io.CopyOriginal(0, reader.offset)) return FileStatus::Failed;
      started = true;
    }
    if (!io.Write(current) || !io.Write(reader.lineBreak)) return FileStatus::Failed;
  }
  if (step != LineReader::Step::End) return ReadFailure(step);
  return started ? FileStatus::Done : FileStatus::Unchanged;
}

std::string ReplaceInContent(std::string_view content, const std::vector<Pair>& pairs) {
  StringRewriteIo io(content);
  const FileStatus s = ReplaceInFile(io, pairs, nullptr);
  // Unchanged, NotText and failures all give the text back as it was.
  return s == FileStatus::Done ? io.output() : std::string(content);
}

}  // namespace ulmaro
