/*
 * Tests the content page's line editing, name extraction and per-file runs, each in GB18030 and in
 * UTF-8. An edit case goes through two paths that must agree byte for byte: the streaming
 * RangeEditor, fed one line at a time, and the whole-buffer EditContent. Name cases go through
 * ExtractName, with the original name supplying the extension. File-level tests drive
 * RangeEditFile, EditFiles and PreviewExtractName over StringRewriteIo or FakeFileSystem. They
 * check statuses, backups, chunked reads and that output starts only once something changes.
 */
#include <gtest/gtest.h>

#include "FakeFileSystem.h"
#include "Gb.h"
#include "pages/EditFiles.h"
#include "pages/ContentFiles.h"
#include "textfile/ExtractName.h"
#include "textfile/RangeEdit.h"
#include "textfile/TextLines.h"
#include "pages/ContentPreview.h"
#include "pages/ListRename.h"
#include "pages/NameRules.h"
#include "verdict/Judge.h"
#include "verdict/Reasons.h"
#include "text/Codec.h"

using namespace ulmaro;

namespace {

using Op = ContentOperation;
constexpr auto kGb = TextEncoding::Gb18030;
constexpr auto kUtf8 = TextEncoding::Utf8;

// The fixture in the given encoding; tables are written in UTF-8 and line
// breaks are the same bytes in both.
// (G stops at a zero byte; these fixtures may hold one.)
std::string In(const std::string& utf8, TextEncoding enc) { return enc == kGb ? Utf8ToGb(utf8).value() : utf8; }

// Runs the streaming editor, draining its output after every line as a
// file-level driver would.
std::string Stream(const std::string& content, const ContentPageOptions& o, TextEncoding enc, bool& changed) {
  // Lines are counted in advance only when the options ask for it; otherwise 0 is passed and the
  // extra pass over the content is skipped.
  RangeEditor editor(o, enc, RangeEditNeedsLineCount(o) ? CountTextLines(content) : 0);
  std::string written, out;
  // Each line arrives with its own break, separate from its text, so the editor can keep mixed CR,
  // LF and CR LF breaks as they were.
  ForEachTextLine(content, [&](std::string_view text, std::string_view lineBreak) {
    editor.Feed(text, lineBreak, out);
    written += out;
    // Emptying out after draining means each line's output reaches written once, whether Feed
    // appends to out or replaces it.
    out.clear();
  });
  // Finish drains whatever the last Feed left unwritten, and its output is added like any line's.
  editor.Finish(out);
  written += out;
  // Read after Finish. RunEditCases expects it true exactly when the output differs from the
  // input.
  changed = editor.Changed();
  return written;
}

// One edit case: the options, plus input and expected text written in UTF-8 and converted to each
// encoding by In.
struct EditCase {
  const char* name;
  ContentPageOptions options;
  std::string input, expected;  // UTF-8; run in both encodings
};

// Each case runs once per encoding, under a trace naming the case and encoding, and is compared
// against both editing paths.
void RunEditCases(const std::vector<EditCase>& cases) {
  for (const auto& c : cases) {
    for (const TextEncoding enc : {kGb, kUtf8}) {
      SCOPED_TRACE(std::string(c.name) + (enc == kGb ? " (GB18030)" : " (UTF-8)"));
      ContentPageOptions o = c.options;
      // The typed text is always GB18030, whatever the file's encoding, so the editor must bring
      // it into the file's encoding itself.
      o.text = G(c.options.text);  // typed texts arrive as GB18030
      // Editing presumes checked options, so an invalid case stops here instead of producing
      // misleading output.
      ASSERT_EQ(CheckContentOptions(o), ContentOptionsError::None);
      const std::string input = In(c.input, enc), expected = In(c.expected, enc);
      bool changed = false;
      EXPECT_EQ(Stream(input, o, enc, changed), expected);
      // A case that edits nothing, such as "start after end deletes nothing", must also report no
      // change.
      EXPECT_EQ(changed, expected != input);
      EXPECT_EQ(EditContent(input, o, enc), expected);
    }
  }
}

ContentPageOptions Options(Op op) {
  ContentPageOptions o;
  o.operation = op;
  return o;
}
ContentPageOptions Delete() { return Options(Op::Delete); }

}  // namespace

// A line keeps its own break and the last line's break may be empty, so a split followed by a join
// gives back the file exactly.
TEST(TextLines, KeepEachLinesOwnBreak) {
  const std::string file = "a\r\nb\nc\rd";
  const std::vector<TextLine> lines = {{"a", "\r\n"}, {"b", "\n"}, {"c", "\r"}, {"d", ""}};
  EXPECT_EQ(SplitTextLines(file), lines);
  EXPECT_EQ(JoinTextLines(lines), file);
  // A trailing break starts no new line: "x\n" is one line and an empty file has none.
  EXPECT_EQ(CountTextLines(file), 4u);
  EXPECT_EQ(CountTextLines("x\n"), 1u);
  EXPECT_EQ(CountTextLines(""), 0u);
  // "\r\n" is one break, so "\n\r\n" is two empty lines, not three.
  EXPECT_EQ(SplitTextLines("\n\r\n"), (std::vector<TextLine>{{"", "\n"}, {"", "\r\n"}}));
}

// Offsets are counted in characters of one, two or four bytes, never in bytes.
TEST(TextLines, TrimAndCharOffsetsWalkCharacters) {
  for (const TextEncoding enc : {kGb, kUtf8}) {
    EXPECT_EQ(TrimSpaces(In(" \t　中　a 　\t", enc), enc), In("中　a", enc));
    EXPECT_TRUE(IsBlankLine(In("　 \t", enc), enc));
    EXPECT_FALSE(IsBlankLine(In("　.", enc), enc));
    const std::string s = In("中𠀀Öa", enc);
    const std::size_t one = In("中", enc).size(), two = In("中𠀀", enc).size(), three = In("中𠀀Ö", enc).size();
    // CharOffset gives the byte where character n begins, counting from 1; 0 and negatives give 0
    // and values past the end give the size. In "中𠀀Öa", character 3 starts at byte 6 in GB18030
    // (2+4) and at byte 7 in UTF-8 (3+4).
    EXPECT_EQ(CharOffset(s, -5, enc), 0u);
    EXPECT_EQ(CharOffset(s, 0, enc), 0u);
    EXPECT_EQ(CharOffset(s, 2, enc), one);
    EXPECT_EQ(CharOffset(s, 3, enc), two);
    EXPECT_EQ(CharOffset(s, 4, enc), three);
    EXPECT_EQ(CharOffset(s, 99, enc), s.size());
  }
  // 81 A1 A1 is no full-width space: the A1 A1 there is no character of its own.
  EXPECT_EQ(TrimSpaces("\x81\xA1\xA1", kGb), "\x81\xA1\xA1");
  // A digit byte that ends a four-byte character is no ASCII digit, nor a space.
  EXPECT_EQ(TrimSpaces(G("Ö") + " ", kGb), G("Ö"));
}

TEST(RangeEdit, DeletesCharacterRanges) {
  auto chars = [](bool from, std::int64_t a, bool to, std::int64_t b) {
    ContentPageOptions o = Delete();
    o.fromChar = from;
    o.fromCharValue = a;
    o.toChar = to;
    o.toCharValue = b;
    return o;
  };
  ContentPageOptions line2 = chars(true, 1, true, 1);
  line2.fromLine = line2.toLine = true;
  line2.fromLineValue = line2.toLineValue = 2;
  // fromEnd with line value 1 names the last line; from character 2 to its end, "c3" becomes "c".
  ContentPageOptions lastLine = chars(true, 2, false, 0);
  lastLine.fromEnd = lastLine.fromLine = true;
  lastLine.fromLineValue = 1;
  // Characters 2 to 3 of "中𠀀ab" are 𠀀 and a, leaving "中b". Only "甲" is left of "甲乙丙".
  RunEditCases({
      {"two- and four-byte characters", chars(true, 2, true, 3), "中𠀀ab\n甲乙丙\n", "中b\n甲\n"},
      {"from a character to the end", chars(true, 3, false, 0), "中𠀀ab\n甲乙丙\n", "中𠀀\n甲乙\n"},
      {"from the first to a character", chars(false, 0, true, 1), "中𠀀ab\n甲乙丙\n", "𠀀ab\n乙丙\n"},
      {"0 counts as 1", chars(true, 0, true, 0), "中a\r\nb\r\n", "a\r\n\r\n"},
      {"a four-byte character shorter in UTF-8", chars(true, 2, true, 2), "aÖb", "ab"},
      {"start past the end of every line", chars(true, 10, true, 20), "中𠀀ab\n甲\n", "中𠀀ab\n甲\n"},
      {"end past the end of the line", chars(true, 2, true, 99), "中𠀀ab\r\n甲", "中\r\n甲"},
      {"start after end deletes nothing", chars(true, 3, true, 2), "abcd\n", "abcd\n"},
      {"only the lines of the range", line2, "a1\nb2\nc3", "a1\n2\nc3"},
      {"last line counted from the end", lastLine, "a1\nb2\nc3\n", "a1\nb2\nc\n"},
  });
}

TEST(RangeEdit, TrimsAndDropsBlankLines) {
  ContentPageOptions trim = Delete();
  trim.trim = true;
  ContentPageOptions trimLast = trim;
  trimLast.fromEnd = trimLast.fromLine = true;
  trimLast.fromLineValue = 1;
  ContentPageOptions blank = Delete();
  blank.dropBlank = true;
  ContentPageOptions blankHead = blank;
  blankHead.toLine = true;
  blankHead.toLineValue = 2;
  // Dropping a last line that has no break also drops the break before it, so "a\n  " becomes "a"
  // and the file still ends without a break.
  RunEditCases({
      {"spaces, tabs and full-width spaces", trim, " \t　中 文　\t \r\n　x\r\n", "中 文\r\nx\r\n"},
      {"only the last line", trimLast, " a \n b ", " a \nb"},
      {"a line of spaces becomes empty and stays", trim, "a\n \t\nb\n", "a\n\nb\n"},
      {"empty and blank lines", blank, "a\n\n \t　\nb\n", "a\nb\n"},
      {"a blank last line without a break", blank, "a\n  ", "a"},
      {"only blank lines of the range", blankHead, "\n\n\na\n", "\na\n"},
      {"every line blank", blank, "\r\n \r\n", ""},
  });
}

// Line ranges count lines from the head, or from the end when fromEnd is set; the end value is
// counted the same way.
TEST(RangeEdit, DeletesLineRanges) {
  auto lines = [](bool from, std::int64_t a, bool to, std::int64_t b, bool fromEnd = false) {
    ContentPageOptions o = Delete();
    o.fromLine = from;
    o.fromLineValue = a;
    o.toLine = to;
    o.toLineValue = b;
    o.fromEnd = fromEnd;
    return o;
  };
  ContentPageOptions head = lines(true, 2, true, 3);
  head.fromHead = true;
  RunEditCases({
      {"from-to", lines(true, 2, true, 3), "1\n2\n3\n4\n", "1\n4\n"},
      {"from the head, ticked", head, "1\n2\n3\n4\n", "1\n4\n"},
      {"0 counts as 1", lines(true, 0, true, 1), "1\n2\n", "2\n"},
      {"up to a line", lines(false, 0, true, 2), "1\n2\n3\n", "3\n"},
      {"last two lines", lines(true, 2, false, 0, true), "1\n2\n3\n4\n", "1\n2\n"},
      {"from the end, start before end", lines(true, 3, true, 2, true), "1\n2\n3\n4\n", "1\n4\n"},
      {"from the end, start after end: nothing", lines(true, 2, true, 3, true), "1\n2\n3\n4\n",
       "1\n2\n3\n4\n"},
      {"from the end, past the first line", lines(true, 99, false, 0, true), "1\n2\n", ""},
      {"from the end, end past the first line", lines(false, 0, true, 99, true), "1\n2\n", "1\n2\n"},
      {"start past the end", lines(true, 10, false, 0), "1\n2\n", "1\n2\n"},
      {"end past the end", lines(true, 2, true, 99), "1\n2\n3\n", "1\n"},
      {"the last line without a break", lines(true, 3, false, 0), "1\n2\n3", "1\n2"},
      {"CR LF", lines(true, 1, true, 1), "中\r\n2\r\n3\r\n", "2\r\n3\r\n"},
      {"mixed breaks stay as they were", lines(true, 2, true, 2), "1\r\n2\n3\r4", "1\r\n3\r4"},
  });
}

// Inserted lines take the file's breaks, not the ones typed in the text.
TEST(RangeEdit, InsertsLines) {
  auto at = [](bool from, std::int64_t line, const char* text, bool fromEnd = false) {
    ContentPageOptions o = Options(Op::Insert);
    o.fromLine = from;
    o.fromLineValue = line;
    o.fromEnd = fromEnd;
    o.text = text;
    return o;
  };
  // The inserted line takes the break of the line it goes before: "b\r" makes "X\r". When that
  // line has no break, or the file is empty, "\n" is used. Appended to a file without a last
  // break, the new break goes before X and X gets none.
  RunEditCases({
      {"before a line", at(true, 2, "插入"), "a\nb\n", "a\n插入\nb\n"},
      {"before the first line by default", at(false, 0, "X"), "a\nb\n", "X\na\nb\n"},
      {"past the end appends", at(true, 9, "X"), "a\nb\n", "a\nb\nX\n"},
      {"append to a file without a last break", at(true, 3, "X"), "a\nb", "a\nb\nX"},
      {"several lines take the file's breaks", at(true, 1, "X\nY"), "a\r\nb\r\n", "X\r\nY\r\na\r\nb\r\n"},
      {"a text's last break adds no line", at(true, 2, "X\r\n"), "a\nb\n", "a\nX\nb\n"},
      {"a lone break is one empty line", at(true, 2, "\n"), "a\nb\n", "a\n\nb\n"},
      {"before the last line", at(true, 1, "X", true), "a\nb\n", "a\nX\nb\n"},
      {"from the end, past the first line", at(true, 99, "X", true), "a\nb\n", "X\na\nb\n"},
      {"into an empty file", at(true, 1, "X\nY"), "", "X\nY\n"},
      {"an empty line into an empty file", at(true, 1, "\n"), "", "\n"},
      {"before a single line without a break", at(true, 1, "X"), "a", "X\na"},
      {"before a line with a lone CR", at(true, 2, "X"), "a\nb\rc\n", "a\nX\rb\rc\n"},
  });
}

// Characters are counted from 1, and the text goes before character n of every line in the range.
TEST(RangeEdit, InsertsAtACharacterOfEachLine) {
  auto at = [](std::int64_t ch, bool from, std::int64_t line, bool fromEnd = false) {
    ContentPageOptions o = Options(Op::Insert);
    o.fromChar = true;
    o.fromCharValue = ch;
    o.fromLine = from;
    o.fromLineValue = line;
    o.fromEnd = fromEnd;
    o.text = "Z";
    return o;
  };
  // Character 2 means after the first character. An empty line takes the text at its start, and a
  // value past a line's end appends to it.
  RunEditCases({
      {"after a four-byte character", at(2, false, 0), "𠀀中\nab\r\n\n", "𠀀Z中\naZb\r\nZ\n"},
      {"0 counts as 1", at(0, false, 0), "中\n", "Z中\n"},
      {"past the end of a line", at(99, false, 0), "中𠀀\nab", "中𠀀Z\nabZ"},
      {"from a line on", at(1, true, 2), "a\nb\nc\n", "a\nZb\nZc\n"},
      {"the last line", at(1, true, 1, true), "a\nb\nc", "a\nb\nZc"},
  });
}

// A byte order mark is not counted as a character or line content and is never removed.
TEST(RangeEdit, ByteOrderMarkStaysInFront) {
  ContentPageOptions first = Delete();
  first.fromChar = first.toChar = true;
  first.fromCharValue = first.toCharValue = 1;
  ContentPageOptions insert = Options(Op::Insert);
  insert.text = "X";
  ContentPageOptions dropFirst = Delete();
  dropFirst.fromLine = dropFirst.toLine = true;
  dropFirst.fromLineValue = dropFirst.toLineValue = 1;
  // U+FEFF is EF BB BF in UTF-8 and 84 31 95 33 in GB18030.
  RunEditCases({
      {"not the first character", first, "\uFEFF中a\n", "\uFEFFa\n"},
      {"inserted lines go after it", insert, "\uFEFF中a\n", "\uFEFFX\n中a\n"},
      {"deleting the first line keeps it", dropFirst, "\uFEFF中\nb\n", "\uFEFFb\n"},
      {"nothing but the mark", dropFirst, "\uFEFF", "\uFEFF"},
  });
}

// Every option error must be found by CheckContentOptions before any file is touched.
TEST(RangeEdit, OptionErrorsStopBeforeAnyFile) {
  using E = ContentOptionsError;
  // Copies the options, lets the callback change the copy, and returns it, so each table row
  // starts from the same base.
  auto with = [](ContentPageOptions o, auto&& f) {
    f(o);
    return o;
  };
  const ContentPageOptions insert = with(Options(Op::Insert), [](auto& o) { o.text = "x"; });
  // A delete with nothing but fromHead still deletes nothing, while an end line alone is enough.
  // "\r\n" inserts one empty line, but at a character a lone break is empty text. "a\n" at a
  // character passes, since a last break adds no line.
  const struct {
    ContentPageOptions options;
    E error;
  } cases[] = {
      {{}, E::NoOperation},
      {Delete(), E::NothingToDelete},
      {with(Delete(), [](auto& o) { o.fromHead = true; }), E::NothingToDelete},
      {with(Delete(), [](auto& o) { o.trim = o.fromHead = o.fromEnd = true; }), E::BothEnds},
      {with(Delete(), [](auto& o) { o.toLine = true; }), E::None},
      {with(insert, [](auto& o) { o.text = ""; }), E::EmptyText},
      {with(insert, [](auto& o) { o.text = "\r\n"; }), E::None},
      {with(insert, [](auto& o) { o.text = "a\nb"; o.fromChar = true; }), E::MultiLineAtChar},
      {with(insert, [](auto& o) { o.text = "a\n"; o.fromChar = true; }), E::None},
      {with(insert, [](auto& o) { o.text = "\n"; o.fromChar = true; }), E::EmptyText},
      {with(insert, [](auto& o) { o.text = "a\x81"; }), E::UndecodableText},
      {with(insert, [](auto& o) { o.fromHead = o.fromEnd = true; }), E::BothEnds},
      {Options(Op::Extract), E::None},
      {with(Options(Op::Extract), [](auto& o) { o.fromHead = o.fromEnd = true; }), E::BothEnds},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckContentOptions(c.options), c.error);
  // The message is GB18030 and is checked here through its UTF-8 form.
  EXPECT_EQ(GbToUtf8(ContentOptionsErrorText(E::BothEnds)), "从文件头和从文件末只能选择一个！");
  for (const E e : {E::NoOperation, E::NothingToDelete, E::EmptyText, E::MultiLineAtChar, E::UndecodableText})
    EXPECT_FALSE(ContentOptionsErrorText(e).empty());
}

TEST(RangeEdit, InvalidGb18030StaysByteForByte) {
  // A GB18030 file that is not valid: the walk pairs bytes as CharLength does
  // and what lies outside the deleted range comes through untouched.
  ContentPageOptions o = Delete();
  o.fromChar = o.toChar = true;
  o.fromCharValue = o.toCharValue = 2;
  EXPECT_EQ(EditContent("a\x81\x30x\xFF\n\x81", o, kGb), "ax\xFF\n\x81");
}

// The options delete character 2 from the second-last line on, so "甲乙" becomes "甲" and "Ö丙"
// becomes "Ö" while the first line stays.
TEST(RangeEditFile, StreamsEachFileInItsOwnEncoding) {
  ContentPageOptions o = Delete();
  o.fromChar = o.toChar = true;
  o.fromCharValue = o.toCharValue = 2;
  o.fromEnd = o.fromLine = true;
  o.fromLineValue = 2;
  // Lines cut across chunks, a CR LF split between two of them included.
  for (const TextEncoding enc : {kGb, kUtf8}) {
    const std::string file = In("中𠀀a\r\n甲乙\r\nÖ丙\r\n", enc);
    // Chunks of 1 and 3 bytes split characters and the CR LF across reads; 1 MiB holds the whole
    // file.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
      SCOPED_TRACE(chunk);
      StringRewriteIo io(file, chunk);
      int backups = 0;
      EncodingDecider::Choice choice;
      // The backup callback must run exactly once per edited file. Returning Done lets the edit go
      // on.
      EXPECT_EQ(RangeEditFile(io, o, [&] { ++backups; return FileStatus::Done; }, &choice), FileStatus::Done);
      EXPECT_EQ(choice.encoding, enc);
      EXPECT_EQ(io.output(), In("中𠀀a\r\n甲\r\nÖ\r\n", enc));
      EXPECT_EQ(backups, 1);
    }
  }
}

// Checks which files get no output at all: unchanged, not text, and refused by the backup.
TEST(RangeEditFile, UnchangedNotTextAndFailedBackups) {
  ContentPageOptions trim = Delete();
  trim.trim = true;
  StringRewriteIo clean("a\nb\n", 1);
  EXPECT_EQ(RangeEditFile(clean, trim, nullptr), FileStatus::Unchanged);
  // The explicit length keeps the zero byte, which marks the file as not text.
  const std::string zero("a \n\0b", 5);  // the io only views its text
  StringRewriteIo binary(zero);
  EXPECT_EQ(RangeEditFile(binary, trim, nullptr), FileStatus::NotText);
  EXPECT_FALSE(binary.started());
  // A backup that reports Denied ends the file with that status, before any output is started.
  StringRewriteIo refused(" a\n");
  EXPECT_EQ(RangeEditFile(refused, trim, [] { return FileStatus::Denied; }), FileStatus::Denied);
  EXPECT_FALSE(refused.started());
  ContentPageOptions all = Delete();
  all.toLine = true;
  all.toLineValue = 9;
  // Deleting every line counts as an edit: the output is started and left empty.
  StringRewriteIo emptied("a\nb\n");
  EXPECT_EQ(RangeEditFile(emptied, all, nullptr), FileStatus::Done);
  EXPECT_TRUE(emptied.started());
  EXPECT_EQ(emptied.output(), "");
}

namespace {

ContentPageOptions Extract() { return Options(Op::Extract); }

// Expected is empty when no name should come out; all texts are UTF-8 and converted with In and G.
struct NameCase {
  const char* name;
  ContentPageOptions options;
  std::string content;   // UTF-8, run in both encodings
  std::string original;  // UTF-8
  std::string expected;  // UTF-8; empty: no name
};

void RunNameCases(const std::vector<NameCase>& cases) {
  for (const auto& c : cases) {
    for (const TextEncoding enc : {kGb, kUtf8}) {
      SCOPED_TRACE(std::string(c.name) + (enc == kGb ? " (GB18030)" : " (UTF-8)"));
      // The original name is passed in GB18030 because names inside the program are GB18030.
      EXPECT_EQ(ExtractName(In(c.content, enc), enc, c.options, G(c.original)), G(c.expected));
    }
  }
}

ContentPageOptions ExtractLine(std::int64_t line, bool fromEnd = false) {
  ContentPageOptions o = Extract();
  o.fromLine = true;
  o.fromLineValue = line;
  o.fromEnd = fromEnd;
  return o;
}

ContentPageOptions ExtractChars(bool from, std::int64_t a, bool to, std::int64_t b) {
  ContentPageOptions o = Extract();
  o.fromChar = from;
  o.fromCharValue = a;
  o.toChar = to;
  o.toCharValue = b;
  return o;
}

}  // namespace

TEST(ExtractName, PicksTheLine) {
  const std::string text = "\n \t\n　第一章：开始 \r\n正文\r\n\r\n末行\n\n";
  ContentPageOptions lastNonBlank = Extract();
  lastNonBlank.fromEnd = true;
  RunNameCases({
      {"first line that gives a name", Extract(), text, "a.txt", "第一章：开始.txt"},
      {"a chosen line", ExtractLine(4), text, "a.txt", "正文.txt"},
      {"0 counts as 1: a blank line gives nothing", ExtractLine(0), text, "a.txt", ""},
      {"a line past the end", ExtractLine(99), text, "a.txt", ""},
      {"counted from the end", ExtractLine(2, true), text, "a.txt", "末行.txt"},
      {"from the end, before the first line", ExtractLine(99, true), text, "a.txt", ""},
      {"the last line that gives a name", lastNonBlank, text, "a.txt", "末行.txt"},
      {"lines of invalid characters are passed over", Extract(), "::/\n*?\nok", "a", "ok"},
      {"a file without lines", Extract(), "", "a.txt", ""},
      {"a file's byte order mark", ExtractLine(1), "\uFEFF 标题\n", "a.txt", "标题.txt"},
  });
}

TEST(ExtractName, CharacterRangeAndCleaning) {
  RunNameCases({
      {"two- and four-byte characters", ExtractChars(true, 2, true, 3), "中𠀀ab", "x.md", "𠀀a.md"},
      {"from a character on", ExtractChars(true, 3, false, 0), "中𠀀ab", "x.md", "ab.md"},
      {"up to a character", ExtractChars(false, 0, true, 2), "中𠀀ab", "x.md", "中𠀀.md"},
      {"range past the end", ExtractChars(true, 9, false, 0), "中𠀀ab", "x.md", ""},
      {"start after end", ExtractChars(true, 3, true, 2), "中𠀀ab", "x.md", ""},
      {"trimmed after the cut", ExtractChars(true, 2, true, 4), "a　b c", "x", "b"},
      {"the nine characters and slash", Extract(), "Title: A/B*C?\"<x>|\\", "x.txt", "Title ABCx.txt"},
      {"control characters", Extract(), "a\x01" "b\x7F" "c\td\u0085e\uFEFFf", "x", "abcdef"},
      {"a zero byte", Extract(), std::string("a\0b", 3), "x", "ab"},
      {"full-width punctuation may stay", Extract(), "问：何时？", "x", "问：何时？"},
      {"a name whose only dot is first has no extension", Extract(), "Name", ".profile", "Name"},
      {"the last extension", Extract(), "Name", "a.tar.gz", "Name.gz"},
      {"a name without extension", Extract(), "Name", "README", "Name"},
  });
  // 乗 (81 5C) holds a backslash byte; only whole characters are removed.
  EXPECT_EQ(ExtractName(G("乗\\"), kGb, Extract(), "x"), "\x81\x5C");
  // Bytes that are no GB18030 character cannot stand in a name.
  EXPECT_EQ(ExtractName("a\x81\x20" "b\xFF" "c\x81", kGb, Extract(), "x"), "abc");
  // In UTF-8 too, an invalid byte and a cut-off last character are dropped, not copied into the
  // name.
  EXPECT_EQ(ExtractName("a\xFF" "b\xE4\xB8", kUtf8, Extract(), "x"), "ab");
}

// The limit is 255 bytes of the name on disk, in UTF-8, cut at whole characters. For 中 that is
// (255 - 4) / 3 = 83 characters, so 253 bytes; for 𠀀 it is 62, so 252 bytes.
TEST(ExtractName, CutToTheNativeNameLimit) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const struct {
    const char* name;
    std::string line, original;
    std::size_t nativeLength;
  } cases[] = {
      // 3 bytes in UTF-8: 83 of them and ".txt" fill 253 of the 255 bytes.
      {"two-byte GB18030, three-byte UTF-8", repeat("中", 100), "a.txt", 83 * 3 + 4},
      {"four-byte characters", repeat("𠀀", 100), "a.txt", 62 * 4 + 4},
      // Ö is 4 bytes in GB18030 and 2 on disk: the GB18030 name may pass 255.
      {"shorter on disk than inside", repeat("Ö", 200), "a.txt", 125 * 2 + 4},
      {"exactly the limit", repeat("a", 300), "", 255},
      {"a space left at the cut is trimmed", repeat("a", 254) + " b", "", 254},
      {"an extension that leaves no room", "Name", "x." + repeat("e", 254), 0},
  };
  for (const auto& c : cases) {
    for (const TextEncoding enc : {kGb, kUtf8}) {
      SCOPED_TRACE(std::string(c.name) + (enc == kGb ? " (GB18030)" : " (UTF-8)"));
      const Bytes name = ExtractName(In(c.line, enc), enc, Extract(), c.original);
      // Names come out as GB18030, so the length is measured after conversion to the disk's UTF-8.
      const auto native = GbToUtf8(name);
      ASSERT_TRUE(native);
      EXPECT_EQ(native->size(), c.nativeLength);
      // Compares the first bytes, up to three, so the cut must have kept the head of the line.
      EXPECT_EQ(native->substr(0, std::min<std::size_t>(native->size(), 3)),
                c.line.substr(0, std::min<std::size_t>(native->size(), 3)));
    }
  }
}

// Feed returns true once no later line can change the result.
TEST(ExtractName, StopsReadingOnceDecided) {
  NameLinePicker picker(Extract(), kUtf8, "a.txt");
  EXPECT_FALSE(picker.Feed("  "));
  EXPECT_TRUE(picker.Feed("title"));
  EXPECT_EQ(picker.Name(), "title.txt");
  // A chosen line decides as soon as it is reached, even when it is empty and gives no name.
  NameLinePicker chosen(ExtractLine(2), kUtf8, "a");
  EXPECT_FALSE(chosen.Feed("one"));
  EXPECT_TRUE(chosen.Feed(""));
  EXPECT_EQ(chosen.Name(), "");
  ContentPageOptions lastOne = Extract();
  lastOne.fromEnd = true;
  // Counting from the end never decides early: a later line can always win, so every line is read.
  NameLinePicker last(lastOne, kUtf8, "a");
  EXPECT_FALSE(last.Feed("one"));
  EXPECT_FALSE(last.Feed("two"));
  EXPECT_EQ(last.Name(), "two");
}

// ---- Running the page over queued files ----

TEST(EditFiles, OfficeDocumentsByMagicAndName) {
  // The eight-byte OLE header, then " rest", makes 13 bytes.
  const std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest", 13);
  EXPECT_TRUE(IsOfficeDocument(NativeView("a.doc"), ole));
  EXPECT_TRUE(IsOfficeDocument(NativeView("a.txt"), ole));  // an OLE file is one whatever its name
  // A ZIP header counts only with an Office extension, compared without case; "PK" alone is too
  // short to count.
  EXPECT_TRUE(IsOfficeDocument(NativeView("/d/Report.DOCX"), "PK\x03\x04..."));
  EXPECT_TRUE(IsOfficeDocument(NativeView("a.odt"), "PK\x03\x04"));
  EXPECT_FALSE(IsOfficeDocument(NativeView("a.zip"), "PK\x03\x04..."));
  EXPECT_FALSE(IsOfficeDocument(NativeView("a.docx"), "plain text"));
  EXPECT_FALSE(IsOfficeDocument(NativeView("a.docx"), "PK"));
}

// One failing file ends nothing: each row gets its own outcome and the run goes on.
TEST(EditFiles, EachFileOnItsOwnAFailureEndsNoRun) {
  FakeFileSystem fs;
  fs.AddDir("/d");
  fs.AddDir("/d/sub");
  fs.AddFile("/d/a.txt", "1\n2\n3\n");
  fs.AddFile("/d/b.txt", "1\n2\n");
  fs.AddFile("/d/c.txt", "only\n");
  fs.AddFile("/d/d.xlsx", "PK\x03\x04\n2\n");
  fs.AddFile("/d/e.bin", std::string("1\n\0\n", 4));
  // The write of b.txt fails, so that row is Failed with a note naming the file, and its content
  // stays.
  fs.failWrite.insert("/d/b.txt");
  RenameQueue q;
  for (const char* n : {"sub", "a.txt", "b.txt", "c.txt", "d.xlsx", "e.bin"}) q.push_back(QueueRow("/d", n));
  ContentPageOptions o;
  o.operation = Op::Delete;
  o.fromLine = o.toLine = true;
  o.fromLineValue = o.toLineValue = 2;
  std::vector<std::size_t> progress;
  // With the third argument true, the edited a.txt gets a "~bak" copy of its old content.
  const auto r = EditFiles(q, o, true, fs, [&](std::size_t done, std::size_t) { progress.push_back(done); });
  const std::vector<EditOutcome> outcomes = {EditOutcome::Skipped, EditOutcome::Edited, EditOutcome::Failed,
                                             EditOutcome::Unchanged, EditOutcome::Skipped, EditOutcome::Skipped};
  ASSERT_EQ(r.size(), outcomes.size());
  for (std::size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].outcome, outcomes[i]) << i;
  EXPECT_TRUE(r[0].note.empty());
  EXPECT_NE(r[2].note.find(G("b.txt")), std::string::npos);
  EXPECT_NE(r[4].note.find(G("不支持Office文件内容替换")), std::string::npos);
  EXPECT_EQ(fs.nodes["/d/a.txt"].data, "1\n3\n");
  EXPECT_EQ(fs.nodes["/d/a~bak.txt"].data, "1\n2\n3\n");
  EXPECT_EQ(fs.nodes["/d/b.txt"].data, "1\n2\n");
  EXPECT_EQ(fs.nodes["/d/d.xlsx"].data, "PK\x03\x04\n2\n");
  // The Office check comes before the backup, so a skipped file leaves no backup behind.
  EXPECT_FALSE(fs.nodes.count("/d/d~bak.xlsx"));  // skipped before its backup
  // Progress is reported after every row, skipped ones included.
  EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
}

// Names from content go through the same verdicts as other rules. Rows that give no name keep
// their original name; files get a note, directories none.
TEST(PreviewExtractName, NamesFromContentJudgedLikeEveryRule) {
  FakeFileSystem fs;
  fs.AddDir("/d");
  fs.AddDir("/d/sub");
  fs.AddFile("/d/a.txt", "\n 标题 \nbody\n");
  fs.AddFile("/d/b.md", "标题\n");
  fs.AddFile("/d/c.txt", std::string(70000, 'x') + "\nsecond\n");  // line 2 lies past the first read
  fs.AddFile("/d/d.bin", std::string("t\0", 2));
  fs.AddFile("/d/e.txt", "\n  \n");
  RenameQueue q;
  for (const char* n : {"sub", "a.txt", "b.md", "c.txt", "d.bin", "e.txt"}) q.push_back(QueueRow("/d", n));
  ContentPageOptions o;
  o.operation = Op::Extract;
  auto notes = PreviewExtractName(q, o, fs);
  EXPECT_EQ(q[1].NewName, G("标题.txt"));
  EXPECT_EQ(q[2].NewName, G("标题.md"));
  EXPECT_EQ(q[3].NewName.size(), 255u);  // cut to the name limit, extension kept
  // The directory, the file with a zero byte and the file of blank lines keep their names.
  for (std::size_t i : {0, 4, 5}) EXPECT_EQ(q[i].NewName, q[i].OriginalName) << i;
  EXPECT_EQ(q[0].Verdict, RowVerdict::Unchanged);
  EXPECT_EQ(q[1].Verdict, RowVerdict::Ready);
  // Notes go to the binary and blank files only, rows 4 and 5.
  ASSERT_EQ(notes.size(), 2u);  // the directory keeps its name silently
  EXPECT_EQ(notes[0].row, 4u);
  EXPECT_EQ(notes[1].row, 5u);

  o.fromLine = true;
  o.fromLineValue = 2;
  notes = PreviewExtractName(q, o, fs);
  EXPECT_EQ(q[1].NewName, G("标题.txt"));
  EXPECT_EQ(q[3].NewName, G("second.txt"));
  EXPECT_EQ(q[2].NewName, q[2].OriginalName);  // no line 2
  o.fromEnd = true;
  o.fromLineValue = 1;
  PreviewExtractName(q, o, fs);
  EXPECT_EQ(q[1].NewName, G("body.txt"));
  EXPECT_EQ(q[2].NewName, G("标题.md"));
  EXPECT_EQ(q[3].NewName, G("second.txt"));
}

// Counting from the end must read the whole file, not just the first chunk.
TEST(PreviewExtractName, FromTheEndReadsPastTheFirstChunk) {
  FakeFileSystem fs;
  fs.AddDir("/d");
  std::string many;
  for (int i = 1; i <= 10000; ++i) many += "line" + std::to_string(i) + "\n";
  fs.AddFile("/d/many.txt", many);  // far more than the first read
  RenameQueue q{QueueRow("/d", "many.txt")};
  ContentPageOptions o;
  o.operation = Op::Extract;
  // No line value: the last line that gives a name, line10000.
  o.fromEnd = true;  // no line chosen: the last line that gives a name
  PreviewExtractName(q, o, fs);
  EXPECT_EQ(q[0].NewName, G("line10000.txt"));
}

// A line longer than the cap given in the last argument ends the file as TooLarge; a cap the line
// fits under gives the name.
TEST(ExtractName, ALineOverTheCapSkipsTheFile) {
  std::string text = "short\n" + std::string(5000, 'x') + "\nlast\n";
  StringRewriteIo io(text);
  ContentPageOptions o;
  o.operation = Op::Extract;
  o.fromEnd = true;
  Bytes name;
  // The 5000-byte line goes over the 1024 cap before the last line is reached.
  EXPECT_EQ(ExtractNameFromStream(io, o, "f.txt", name, 1024), FileStatus::TooLarge);
  StringRewriteIo again(text);
  EXPECT_EQ(ExtractNameFromStream(again, o, "f.txt", name, 8192), FileStatus::Done);
  EXPECT_EQ(name, "last.txt");
}

TEST(RangeEditFile, NothingIsWrittenBeforeTheFirstChangeAndTheRestIsExact) {
  ContentPageOptions trim = Delete();
  trim.trim = true;
  std::string big;
  while (big.size() < (std::size_t{3} << 20)) big += "no spaces on this line\n";
  // About 3 MiB of lines that trimming leaves alone.
  StringRewriteIo unchanged(big);
  EXPECT_EQ(RangeEditFile(unchanged, trim, nullptr), FileStatus::Unchanged);
  EXPECT_FALSE(unchanged.started());  // a read-only file would have been no error
  // The only change is in the last line, beyond everything before it.
  const std::string edited = big + "  last  \n";
  StringRewriteIo changed(edited);
  EXPECT_EQ(RangeEditFile(changed, trim, nullptr), FileStatus::Done);
  // Everything before the change is copied exactly, and only the last line is trimmed.
  EXPECT_EQ(changed.output(), big + "last\n");
}
