/*
 * Turns one line of a text file into a new file name in GB18030. NameLinePicker decides which line
 * counts and passes each candidate to NameFromLine. NameFromLine cuts the ticked character range
 * and lets NameCollector filter, trim and size-limit the characters as UTF-8. It then converts the
 * result back to GB18030 and appends the kept extension. ExtractNameFromStream runs DecideEncoding
 * as a first pass, which also counts lines, then feeds a LineReader's lines to the picker until it
 * decides; ExtractName does the same over text already in memory.
 */
#include "textfile/ExtractName.h"

#include <cstdint>
#include <limits>

#include "text/Codec.h"
#include "textfile/LineBuffer.h"

namespace ulmaro {

namespace {

constexpr std::size_t kNativeNameLimit = 255;  // bytes of a name on disk (UTF-8)

// The code point of one valid UTF-8 sequence.
std::uint32_t DecodeUtf8(std::string_view c) {
  // Each byte goes through unsigned char first, so bytes of 0x80 and above do not sign-extend.
  const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(c[k])); };
  switch (c.size()) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    // Expects one whole, valid sequence of 1 to 4 bytes; e.g. C3 A9 gives (0x03 << 6) | 0x29 =
    // 0xE9.
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

bool CannotStandInName(std::uint32_t cp) {
  // C0 controls (tab included), DEL, C1 controls and U+FEFF are refused outright, wherever they
  // stand.
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0xFEFF) return true;
  switch (cp) {
    case '/': case '*': case '\\': case '?': case '<':
    case '>': case '"': case '|': case ':':
      return true;
    default:
      return false;
  }
}

// Only ASCII space and U+3000 count here; a tab never reaches this test, being a control
// character.
bool IsNameSpace(std::uint32_t cp) { return cp == ' ' || cp == 0x3000; }

// Gathers the name from the characters of the chosen text, as UTF-8:
// characters that cannot stand in a name go, leading spaces are skipped,
// and it is full at the first character that would pass the limit, since
// nothing after that can be part of the name.
class NameCollector {
 public:
  explicit NameCollector(std::size_t budget) : budget_(budget) {}
  bool Full() const { return full_; }
  void Add(std::string_view c) {
    const std::uint32_t cp = DecodeUtf8(c);
    if (CannotStandInName(cp)) return;
    const bool space = IsNameSpace(cp);
    // A space before any kept character is dropped, which trims the start of the name.
    if (space && name_.empty()) return;
    // Trailing spaces still count against the budget here, though Take cuts them later. With
    // budget 251 and 250 bytes gathered, a 2-byte character gives 252 > 251 and marks the
    // collector full, so nothing more is added.
    if (name_.size() + c.size() > budget_) {
      full_ = true;
      return;
    }
    name_.append(c);
    // end_ moves only past non-space characters, so it marks where the trailing spaces begin.
    if (!space) end_ = name_.size();
  }
  // Each character of valid UTF-8 text.
  void AddAll(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size() && !full_;) {
      const std::size_t n = CharLengthIn(utf8, i, TextEncoding::Utf8);
      Add(utf8.substr(i, n));
      i += n;
    }
  }
  // The name without the spaces at its end.
  std::string Take() {
    // Moves name_ out, so it is meant to be called once.
    name_.resize(end_);
    return std::move(name_);
  }

 private:
  std::size_t budget_;
  std::string name_;
  std::size_t end_ = 0;
  bool full_ = false;
};

// Feeds GB18030 text in pieces of about kPiece bytes cut at character
// boundaries, each converted at once; a piece that does not convert goes
// character by character, and what does not convert is dropped.
void AddGb18030(NameCollector& collector, std::string_view text) {
  constexpr std::size_t kPiece = 1024;
  std::size_t i = 0;
  while (i < text.size() && !collector.Full()) {
    std::size_t end = i;
    while (end < text.size() && end - i < kPiece) end += CharLength(text, end);
    // The inner loop stops after the character that reaches kPiece, so a piece may run up to one
    // character past it but never splits one.
    const std::string_view piece = text.substr(i, end - i);
    if (const std::optional<std::string> utf8 = GbToUtf8(piece)) {
      collector.AddAll(*utf8);
    } else {
      // Only when a whole piece fails is it retried per character, so one bad character costs only
      // itself.
      for (std::size_t k = 0; k < piece.size() && !collector.Full();) {
        const std::size_t n = CharLength(piece, k);
        // A character that fails to convert, or converts to nothing, is skipped.
        if (const std::optional<std::string> c = GbToUtf8(piece.substr(k, n)); c && !c->empty())
          collector.Add(*c);
        k += n;
      }
    }
    i = end;
  }
}

}  // namespace

Bytes KeptExtension(std::string_view originalName) {
  Bytes ext = ExtractFileExt(originalName);
  // When the extension is the whole name, as with ".profile", the file keeps none.
  return ext.size() == originalName.size() ? Bytes() : ext;
}

Bytes NameFromLine(std::string_view line, TextEncoding encoding, const ContentPageOptions& o,
                   std::string_view originalName) {
  const Bytes ext = KeptExtension(originalName);
  const std::optional<std::string> nativeExt = GbToUtf8(ext);
  // An extension that is not valid GB18030, or that takes all 255 UTF-8 bytes, leaves no room for
  // a base, so there is no name.
  if (!nativeExt || nativeExt->size() >= kNativeNameLimit) return {};

  const std::int64_t from = o.fromChar ? o.fromCharValue : 1;
  const std::size_t begin = CharOffset(line, from, encoding);
  std::size_t end = line.size();
  if (o.toChar) {
    const std::int64_t to = o.toCharValue < 1 ? 1 : o.toCharValue;
    // Both ends clamp to at least 1; a range such as 5..3 ends before it starts and gives no name.
    if (to < (from < 1 ? 1 : from)) return {};
    // At the int64 maximum the range stays open to the line's end, where to + 1 would overflow.
    if (to < std::numeric_limits<std::int64_t>::max()) end = CharOffset(line, to + 1, encoding);
  }
  // An end before the start gives an empty text rather than a negative length.
  const std::string_view text = line.substr(begin, end > begin ? end - begin : 0);

  // The budget keeps room for the extension: with ".txt" (4 bytes) the base may take 251.
  NameCollector collector(kNativeNameLimit - nativeExt->size());
  if (encoding == TextEncoding::Utf8) {
    // The decision says UTF-8 only for valid text; anything else is dropped.
    for (std::size_t i = 0; i < text.size() && !collector.Full();) {
      const std::size_t n = CharLengthIn(text, i, encoding);
      if (const std::string_view c = text.substr(i, n); IsValidUtf8(c)) collector.Add(c);
      i += n;
    }
  } else {
    AddGb18030(collector, text);
  }
  const std::string base = collector.Take();
  // A line that yields nothing but an extension gives no name at all.
  if (base.empty()) return {};
  const std::optional<Bytes> gb = Utf8ToGb(base);
  return gb ? *gb + ext : Bytes();
}

bool ExtractNeedsLineCount(const ContentPageOptions& o) { return o.fromEnd && o.fromLine; }

bool ExtractReadsToEnd(const ContentPageOptions& o) { return o.fromEnd; }

FileStatus ExtractNameFromStream(RewriteIo& io, const ContentPageOptions& options,
                                 std::string_view originalName, Bytes& name, std::size_t maxLine) {
  EncodingDecider decider;
  EncodingDecider::Choice choice;
  std::size_t lines = 0;
  const FileStatus decided =
      DecideEncoding(io, decider, maxLine, nullptr, choice, nullptr, &lines);
  if (decided != FileStatus::Done) return decided;
  NameLinePicker picker(options, choice.encoding, originalName,
                        ExtractNeedsLineCount(options) ? lines : 0);
  LineReader reader(io, maxLine, true);
  LineReader::Step step;
  while ((step = reader.Next()) == LineReader::Step::Line)
    if (picker.Feed(reader.line)) break;
  // Both a Line left by the break and a clean End mean success.
  if (step != LineReader::Step::Line && step != LineReader::Step::End) return ReadFailure(step);
  name = picker.Name();
  return FileStatus::Done;
}

NameLinePicker::NameLinePicker(const ContentPageOptions& options, TextEncoding encoding,
                               std::string_view originalName, std::size_t lineCount)
    : options_(options), encoding_(encoding), originalName_(originalName) {
  chosen_ = options_.fromLine;
  const std::uint64_t p = options_.fromLineValue < 1 ? 1 : static_cast<std::uint64_t>(options_.fromLineValue);
  if (chosen_ && options_.fromEnd) {
    if (p > lineCount) done_ = true;  // before the first line: no such line
    else target_ = static_cast<std::size_t>(lineCount - p + 1);
  } else if (chosen_) {
    // A position beyond size_t can never be reached, so the picker is done from the start with no
    // name.
    if (p > std::numeric_limits<std::size_t>::max()) done_ = true;
    else target_ = static_cast<std::size_t>(p);
  }
  lastWins_ = !chosen_ && options_.fromEnd;
}

bool NameLinePicker::Feed(std::string_view line) {
  if (done_) return true;
  ++line_;
  // A byte order mark on the first line is not part of the name.
  if (line_ == 1) line.remove_prefix(ByteOrderMarkLength(line, encoding_));
  if (chosen_) {
    if (line_ != target_) return false;
    // The chosen line's result is final even when empty; no other line is tried.
    name_ = NameFromLine(line, encoding_, options_, originalName_);
    done_ = true;
    return true;
  }
  Bytes name = NameFromLine(line, encoding_, options_, originalName_);
  if (name.empty()) return false;
  name_ = std::move(name);
  // Without lastWins_ the first line that gives a name ends the search. With it, each later such
  // line replaces the name and the last one remains.
  done_ = !lastWins_;
  return done_;
}

Bytes ExtractName(std::string_view content, TextEncoding encoding, const ContentPageOptions& options,
                  std::string_view originalName) {
  NameLinePicker picker(options, encoding, originalName,
                        ExtractNeedsLineCount(options) ? CountTextLines(content) : 0);
  bool done = false;
  ForEachTextLine(content, [&](std::string_view text, std::string_view) {
    // ForEachTextLine cannot stop early, so the flag keeps lines after the decision from being
    // fed.
    if (!done) done = picker.Feed(text);
  });
  return picker.Name();
}

}  // namespace ulmaro
