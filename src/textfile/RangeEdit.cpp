/*
 * Validates content-page options, builds their error messages and applies 删除 and 插入 to lines.
 * RangeEditor is fed each line with its break and appends output at once. It holds back each
 * line's break until the next emitted line, or Finish, shows what belongs there. That is how a
 * deleted last line or appended inserts still end the file correctly. DeleteCharRange and
 * InsertAtChar do the character work, and EditContent drives an editor over text in memory.
 */
#include "textfile/RangeEdit.h"

#include <limits>

#include "text/Codec.h"
#include "text/Texts.h"

namespace ulmaro {

namespace {

// Stands for an open end of a character range.
constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();

// A line or character number as a 1-based position: 0 or less counts as 1.
std::uint64_t Position(std::int64_t value) { return value < 1 ? 1 : static_cast<std::uint64_t>(value); }

// Clamps, so a huge line number on a narrow size_t becomes the largest one rather than wrapping.
std::size_t ToSize(std::uint64_t v) {
  return v > std::numeric_limits<std::size_t>::max() ? std::numeric_limits<std::size_t>::max()
                                                     : static_cast<std::size_t>(v);
}

// The lines of the text to insert; a break at its very end ends its last
// line rather than adding an empty one.
std::vector<std::string> InsertTextLines(std::string_view text) {
  std::vector<std::string> lines;
  // E.g. "a\r\nb\n" gives "a" and "b", and "\n" gives one empty line.
  ForEachTextLine(text, [&](std::string_view line, std::string_view) { lines.emplace_back(line); });
  return lines;
}

bool HasCharRange(const ContentPageOptions& o) { return o.fromChar || o.toChar; }

}  // namespace

ContentOptionsError CheckContentOptions(const ContentPageOptions& o) {
  using E = ContentOptionsError;
  // Checks run in this order, and the first one that fails is reported.
  if (o.operation == ContentOperation::None) return E::NoOperation;
  if (o.fromHead && o.fromEnd) return E::BothEnds;
  if (o.operation == ContentOperation::Delete &&
      !(o.fromLine || o.toLine || HasCharRange(o) || o.trim || o.dropBlank))
    return E::NothingToDelete;
  if (o.operation == ContentOperation::Insert) {
    if (!GbToUtf8(o.text)) return E::UndecodableText;
    const auto lines = InsertTextLines(o.text);
    if (lines.empty()) return E::EmptyText;
    if (o.fromChar && lines.size() > 1) return E::MultiLineAtChar;
    // A text of just a break is one empty line, which would insert nothing at a character.
    if (o.fromChar && lines[0].empty()) return E::EmptyText;
  }
  return E::None;
}

Bytes ContentOptionsErrorText(ContentOptionsError error) {
  switch (error) {
    case ContentOptionsError::None: return {};
    case ContentOptionsError::NoOperation: return GbText("请先选择删除、插入或提取改名！");
    case ContentOptionsError::BothEnds: return GbText("从文件头和从文件末只能选择一个！");
    case ContentOptionsError::NothingToDelete:
      return GbText("请选择要删除的内容：行数、字符、行首末空格或空行！");
    case ContentOptionsError::EmptyText: return GbText("请输入插入内容！");
    case ContentOptionsError::MultiLineAtChar: return GbText("按字符位置插入时，插入内容只能是一行！");
    case ContentOptionsError::UndecodableText: return GbText("插入内容含有无法识别的字符！");
  }
  return {};
}

bool RangeEditNeedsLineCount(const ContentPageOptions& o) { return o.fromEnd && (o.fromLine || o.toLine); }

std::string DeleteCharRange(std::string_view line, std::int64_t from, std::int64_t to,
                            TextEncoding encoding) {
  const std::uint64_t a = Position(from), b = Position(to);
  // A start after the end deletes nothing.
  if (a > b) return std::string(line);
  const std::size_t begin = CharOffset(line, static_cast<long long>(a), encoding);
  const std::size_t end =
      b >= static_cast<std::uint64_t>(kNoEnd) ? line.size() : CharOffset(line, static_cast<long long>(b + 1), encoding);
  std::string out(line.substr(0, begin));
  out.append(line.substr(end));
  return out;
}

std::string InsertAtChar(std::string_view line, std::int64_t position, std::string_view text,
                         TextEncoding encoding) {
  const std::size_t at = CharOffset(line, static_cast<long long>(Position(position)), encoding);
  std::string out(line.substr(0, at));
  out.append(text);
  out.append(line.substr(at));
  return out;
}

RangeEditor::RangeEditor(const ContentPageOptions& options, TextEncoding encoding, std::size_t lineCount)
    : options_(options), encoding_(encoding) {
  if (options_.operation == ContentOperation::Insert) {
    for (std::string& line : InsertTextLines(options_.text)) {
      // The GB18030 text is converted for a UTF-8 file; CheckContentOptions has already refused
      // undecodable text.
      if (encoding_ == TextEncoding::Utf8) line = GbToUtf8Lossy(line);
      insertLines_.push_back(std::move(line));
    }
  }
  if (RangeEditNeedsLineCount(options_)) {
    // Position p from the end is line count - p + 1; positions before the
    // first line clamp to it for the start and leave nothing for the end.
    const std::uint64_t count = lineCount;
    if (options_.fromLine) {
      const std::uint64_t p = Position(options_.fromLineValue);
      first_ = p >= count ? 1 : ToSize(count - p + 1);
    }
    if (options_.toLine) {
      const std::uint64_t p = Position(options_.toLineValue);
      // An end before the first line leaves last_ at 0, so no line is in range.
      last_ = p > count ? 0 : ToSize(count - p + 1);
    }
  } else {
    if (options_.fromLine) first_ = ToSize(Position(options_.fromLineValue));
    if (options_.toLine) last_ = ToSize(Position(options_.toLineValue));
  }
  if (options_.operation == ContentOperation::Insert && !options_.fromChar) insertBefore_ = first_;
}

std::optional<std::string_view> RangeEditor::EditLine(std::string_view text) {
  const ContentPageOptions& o = options_;
  if (o.operation == ContentOperation::Insert) {
    if (!o.fromChar) return text;
    // The options check guarantees exactly one non-empty insert line here.
    scratch_ = InsertAtChar(text, o.fromCharValue, insertLines_.front(), encoding_);
    return std::string_view(scratch_);
  }
  if (!(HasCharRange(o) || o.trim || o.dropBlank)) return std::nullopt;  // a line range alone
  std::string_view line = text;
  if (HasCharRange(o)) {
    scratch_ = DeleteCharRange(line, o.fromChar ? o.fromCharValue : 1, o.toChar ? o.toCharValue : kNoEnd,
                               encoding_);
    line = scratch_;
  }
  if (o.trim) line = TrimSpaces(line, encoding_);
  // Blankness is tested after the deletion and the trim, so a line they empty is dropped too.
  if (o.dropBlank && IsBlankLine(line, encoding_)) return std::nullopt;
  return line;
}

void RangeEditor::Emit(std::string_view text, std::string_view lineBreak, std::string& out) {
  if (emittedAny_) {
    // Only a last line lacks a break; when something follows it, it needs one.
    if (pendingBreak_.empty()) {
      out.append(DefaultBreak());
      changed_ = true;
    } else {
      out.append(pendingBreak_);
    }
  }
  out.append(text);
  // The break is held, not written, until the next emitted line or Finish.
  pendingBreak_.assign(lineBreak);
  emittedAny_ = true;
}

void RangeEditor::EmitInsertedLines(std::string_view lineBreak, std::string& out) {
  const std::string brk(lineBreak);  // lineBreak may view lastBreak_
  for (const std::string& line : insertLines_) Emit(line, brk, out);
  inserted_ = true;
  if (!insertLines_.empty()) changed_ = true;
}

void RangeEditor::Feed(std::string_view text, std::string_view lineBreak, std::string& out) {
  ++line_;
  if (line_ == 1) {
    const std::size_t mark = ByteOrderMarkLength(text, encoding_);
    out.append(text.substr(0, mark));
    text.remove_prefix(mark);
  }
  endedWithBreak_ = !lineBreak.empty();
  // lastBreak_ now holds this line's break, so lines inserted before it take that break.
  if (endedWithBreak_) lastBreak_.assign(lineBreak);
  if (insertBefore_ == line_) EmitInsertedLines(DefaultBreak(), out);
  // Lines outside the range pass through unchanged.
  if (!InRange(line_)) {
    Emit(text, lineBreak, out);
    return;
  }
  const std::optional<std::string_view> edited = EditLine(text);
  if (!edited) {
    // Only a file of nothing but a byte order mark has an empty line
    // without a break; dropping it changes no byte.
    if (!text.empty() || !lineBreak.empty()) changed_ = true;
    return;
  }
  // Compared by content, so an edit that leaves the same bytes counts as no change.
  if (*edited != text) changed_ = true;
  Emit(*edited, lineBreak, out);
}

void RangeEditor::Finish(std::string& out) {
  // An insertion point never reached, past the end or in an empty file, appends the lines here.
  if (insertBefore_ != 0 && !inserted_) EmitInsertedLines(DefaultBreak(), out);
  // When every line was deleted, the output stays empty, with no break.
  if (!emittedAny_) return;
  if (endedWithBreak_) {
    out.append(pendingBreak_.empty() ? DefaultBreak() : std::string_view(pendingBreak_));
  } else if (!pendingBreak_.empty()) {
    changed_ = true;  // the last line was deleted and the one before now ends the file
  }
}

std::string EditContent(std::string_view content, const ContentPageOptions& options, TextEncoding encoding) {
  RangeEditor editor(options, encoding,
                     RangeEditNeedsLineCount(options) ? CountTextLines(content) : 0);
  std::string out;
  out.reserve(content.size());
  ForEachTextLine(content, [&](std::string_view text, std::string_view lineBreak) {
    editor.Feed(text, lineBreak, out);
  });
  editor.Finish(out);
  return out;
}

}  // namespace ulmaro
