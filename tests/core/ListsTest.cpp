/*
 * Checks the list pages and their helpers. It covers a line buffer that accepts any line break and
 * writes CR LF, content replacement that applies pairs line by line in the encoding each file
 * fits, block moves of selected rows, list export and import, renaming by a list of names, and
 * replacing text across queued files. Each test calls the library functions directly, on in-memory
 * strings, a FakeFileSystem or a real temporary directory through PosixFileSystem. It checks both
 * the returned values and what is left on disk. Most cases are tables walked in a loop, with the
 * input printed on failure.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "FakeFileSystem.h"
#include "Gb.h"
#include "TempDir.h"
#include "textfile/LineBuffer.h"
#include "pages/ListExecution.h"
#include "platform/PosixFileSystem.h"
#include "queue/BlockMoves.h"
#include "pages/ListFiles.h"
#include "pages/ContentPreview.h"
#include "pages/ListRename.h"
#include "pages/NameRules.h"
#include "verdict/Judge.h"
#include "verdict/Reasons.h"
#include "text/Codec.h"

using namespace ulmaro;

// Each case gives raw file bytes, the text Text() should write back and the lines Lines() should
// hold. LF, CR or CR LF each end a line, and every break is written as CR LF, but a last line
// without a break stays without one. "x\n\ry" yields three lines, because LF followed by CR counts
// as two breaks, not one. The NUL case is built with explicit lengths so the embedded zero byte
// stays in the string.
TEST(LineBuffer, SplitsAndRoundTrips) {
  struct Case {
    std::string file, text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n", "a\r\nb\r\n", {"a", "b"}},
      {"a\nb", "a\r\nb", {"a", "b"}},
      {"a\rb\r", "a\r\nb\r\n", {"a", "b"}},
      {"a\r\n\r\n", "a\r\n\r\n", {"a", ""}},
      {"\n\n", "\r\n\r\n", {"", ""}},
      {"", "", {}},
      {"x\n\ry", "x\r\n\r\ny", {"x", "", "y"}},
      {std::string("z\0z\n\xFF", 5), std::string("z\0z\r\n\xFF", 6), {std::string("z\0z", 3), "\xFF"}},
  };
  for (const auto& c : cases) {
    LineBuffer b;
    b.Load(c.file);
    EXPECT_EQ(b.Text(), c.text);
    EXPECT_EQ(b.Lines(), c.lines);
    LineBuffer again;
    again.Load(b.Text());  // saving and loading again changes nothing
    EXPECT_EQ(again.Text(), b.Text());
  }
  LineBuffer b;
  b.Load("one\ntwo\nthree");
  // Lines are indexed from zero, so index 1 is "two". Replacing the last line keeps its missing
  // break, so "3" has no CR LF after it.
  b.ReplaceLine(1, "2");
  b.ReplaceLine(2, "3");
  EXPECT_EQ(b.Text(), "one\r\n2\r\n3");
  // After Clear, each AppendLine adds a line ending in CR LF, so even an empty appended line adds
  // its own break.
  b.Clear();
  b.AppendLine("x");
  b.AppendLine("");
  EXPECT_EQ(b.Text(), "x\r\n\r\n");
}

// Pairs run in order on each line, each seeing the previous one's output. With ab_bc, "ab" becomes
// "bb" and then "cc"; with bc_ab, "ab" becomes "ac" and then "bc". Matching goes left to right
// without overlap ("aaa" with aa to b gives "ba"), is case-sensitive, and an empty new string
// deletes the match.
TEST(ContentReplace, PairsChainPerLineAtCharacterBoundaries) {
  const std::vector<Pair> ab_bc = {{"a", "b"}, {"b", "c"}};
  const std::vector<Pair> bc_ab = {{"b", "c"}, {"a", "b"}};
  EXPECT_EQ(ReplaceInContent("ab\nba", ab_bc), "cc\ncc");
  EXPECT_EQ(ReplaceInContent("ab\nba", bc_ab), "bc\ncb");
  EXPECT_EQ(ReplaceInContent("aaa", {{"aa", "b"}}), "ba");
  EXPECT_EQ(ReplaceInContent("ABC abc\n", {{"abc", "x"}}), "ABC x\n");
  EXPECT_EQ(ReplaceInContent("", {{"a", "b"}}), "");
  EXPECT_EQ(ReplaceInContent("keep", {{"e", ""}}), "kp");
  // A one-byte old string never matches a second byte (亜 is 81 41).
  EXPECT_EQ(ReplaceInContent("\x81\x41" "A", {{"A", "b"}}), "\x81\x41" "b");
  // UTF-8 text: the pairs are converted, boundaries are UTF-8 ones.
  EXPECT_EQ(ReplaceInContent("我的文件\n", {{G("文件"), G("图片")}}), "我的图片\n");
  // GB18030 text is matched as GB18030.
  EXPECT_EQ(ReplaceInContent(G("我的文件"), {{G("文件"), G("图片")}}), G("我的图片"));
}

TEST(ContentReplace, EveryLineKeepsItsOwnBreak) {
  // LF stays LF, CR LF stays CR LF, a lone CR stays, a last line without a
  // break gets none; an empty old string changes nothing.
  EXPECT_EQ(ReplaceInContent("#!/bin/sh\na\r\na\ra", {{"a", "b"}}), "#!/bin/sh\nb\r\nb\rb");
  EXPECT_EQ(ReplaceInContent("x\ny\n", {{"", "z"}}), "x\ny\n");
  // Lines longer than the reader's chunks, breaks split across chunks.
  const std::string longLine(3000, 'q');
  const std::string text = longLine + "a\r\n" + longLine + "\r";
  // The second argument sets how many bytes the reader hands over at a time. A value of 7 splits
  // both the 3000-byte lines and the CR LF pair between reads, yet the output must still match
  // line for line.
  StringRewriteIo io(text, 7);
  ASSERT_EQ(ReplaceInFile(io, {{"a", "b"}}, nullptr), FileStatus::Done);
  EXPECT_EQ(io.output(), longLine + "b\r\n" + longLine + "\r");
  // A line beyond the limit ends the file instead of growing memory.
  const std::string huge(5000, 'a');
  StringRewriteIo big(huge, 512);
  // The last argument is the line limit in bytes. The 5000 bytes here hold no break, so they pass
  // 1000 before any line ends and the call returns TooLarge.
  EXPECT_EQ(ReplaceInFile(big, {{"a", "b"}}, nullptr, nullptr, 1000), FileStatus::TooLarge);
}

// ReplaceInFile reports, through the Choice it is given, which encoding it read the file in and
// whether the choice was a close call. Only the last case is expected to be a close call.
TEST(ContentReplace, EachFileIsReadInTheEncodingThatFitsIt) {
  struct Case {
    std::string content;
    std::vector<Pair> pairs;
    TextEncoding encoding;
    bool closeCall;
  };
  const Case cases[] = {
      // ASCII: this system's encoding, so a Chinese new string goes in as UTF-8.
      {"hello\n", {{"hello", G("你好")}}, TextEncoding::Utf8, false},
      {"中 hello\n", {{"hello", "x"}}, TextEncoding::Utf8, false},  // UTF-8 only
      {G("中文 hello\n"), {{"hello", "x"}}, TextEncoding::Gb18030, false},  // not UTF-8
      // Valid in both readings: where the old string occurs decides.
      {G("模式=1\r\n目录=2\r\n"), {{G("模式"), "mode"}}, TextEncoding::Gb18030, true},
  };
  for (const Case& c : cases) {
    StringRewriteIo io(c.content);
    EncodingDecider::Choice choice;
    ReplaceInFile(io, c.pairs, nullptr, &choice);
    EXPECT_EQ(choice.encoding, c.encoding) << c.content;
    EXPECT_EQ(choice.closeCall, c.closeCall) << c.content;
  }
  // ReplaceInContent makes the same choice. The ASCII file is read as UTF-8, so the new string
  // ends up in UTF-8. In the last file only the first line's match changes.
  EXPECT_EQ(ReplaceInContent("hello\n", {{"hello", G("你好")}}), "你好\n");
  EXPECT_EQ(ReplaceInContent(G("模式=1\r\n目录=2\r\n"), {{G("模式"), "mode"}}), G("mode=1\r\n目录=2\r\n"));
}

// Each case starts from rows A to F with the given letters selected, then names the move, the
// expected row order, the letters still selected afterwards and whether MoveBlock reports a
// change.
TEST(BlockMoves, WorkedExamples) {
  struct Case {
    std::string selected;
    Move move;
    std::string result, selectedAfter;
    // moved is false when nothing changes, as for A and C moving up while A is already the first
    // row, which leaves every row in place.
    bool moved;
  } cases[] = {
      {"CD", Move::Top, "CDABEF", "CD", true},    {"CD", Move::Up, "ACDBEF", "CD", true},
      {"CD", Move::Down, "ABECDF", "CD", true},   {"CD", Move::Bottom, "ABEFCD", "CD", true},
      {"BD", Move::Top, "BCADEF", "BCD", true},   {"BD", Move::Down, "ADBCEF", "B", true},
      {"BD", Move::Bottom, "ADEFBC", "BCD", true}, {"AC", Move::Up, "ABCDEF", "AC", false},
      {"F", Move::Down, "ABCDEF", "F", false},    {"F", Move::Bottom, "ABCDEF", "F", false},
      {"EF", Move::Down, "ABCDEF", "EF", false},  {"B", Move::Up, "BACDEF", "B", true},
      {"EF", Move::Bottom, "ABCDEF", "EF", true}, {"", Move::Top, "ABCDEF", {}, false},
  };
  for (const auto& c : cases) {
    std::vector<char> rows = {'A', 'B', 'C', 'D', 'E', 'F'};
    std::vector<bool> sel(6);
    // Selection is indexed by letter: 'C' - 'A' is 2, the third row.
    for (char s : c.selected) sel[static_cast<std::size_t>(s - 'A')] = true;
    EXPECT_EQ(MoveBlock(rows, sel, c.move), c.moved) << c.selected;
    EXPECT_EQ(std::string(rows.begin(), rows.end()), c.result) << c.selected;
    // The letters at the selected positions are sorted, so only which rows stay selected is
    // compared, not their order.
    std::string after;
    for (std::size_t i = 0; i < 6; ++i)
      if (sel[i]) after += rows[i];
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, c.selectedAfter) << c.selected;
  }
  std::vector<char> none;
  std::vector<bool> noSel;
  // An empty list with an empty selection must report no move.
  EXPECT_FALSE(MoveBlock(none, noSel, Move::Down));
}

// QueueExportText writes one line per queue row with the original name, new name and path, and
// ends each line with CR LF.
TEST(ListFiles, ExportsImportsAndDefaultNames) {
  RenameQueue q = {{G("甲.txt"), "b.txt", "/d", RowResult::Succeeded, false}, {"c", "", "/", {}, false}};
  EXPECT_EQ(QueueExportText(q), G("甲.txt") + "     b.txt       /d\r\n" + "c            /\r\n");
  const std::vector<Bytes> captions = {"a", "", G("中文")};
  // A list exported and imported again gives back the same captions, the empty one included.
  EXPECT_EQ(ImportLines(ListExportText(captions)), captions);
  EXPECT_EQ(ImportLines("x\ny"), (std::vector<Bytes>{"x", "y"}));
  EXPECT_EQ(ImportLines("中文\n"), std::vector<Bytes>{G("中文")});  // UTF-8 file
  // An empty file gives no lines, not one empty line.
  EXPECT_TRUE(ImportLines("").empty());
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean 2024 and March. The expected
  // name appends YYYYMMDDhhmmss to the prefix.
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 3;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(DefaultExportName("FileList", t), "FileList20240303090507");
}

TEST(RenameByList, RenamesInTheFirstRowsDirectoryAndKeepsExtensions) {
  TempDir d, other;
  PosixFileSystem fs;
  d.WriteFile("a.txt", "a");
  d.WriteFile("readme", "r");
  d.MakeDir("photos.2020");
  d.WriteFile("taken.txt", "t");
  d.WriteFile("x.txt", "x");
  other.WriteFile("o", "o");
  // Rows, olds and news pair up by position. Since there are only four olds, row 4 keeps Result
  // None and the fifth new name goes unused.
  RenameQueue q = {QueueRow(d.path(), "a.txt"), QueueRow(other.path(), "o"), QueueRow(d.path(), "photos.2020"),
                   QueueRow(d.path(), "x.txt"), QueueRow(d.path(), "untouched")};
  const std::vector<Bytes> olds = {"a.txt", "readme", "photos.2020", "x.txt"};
  const std::vector<Bytes> news = {"b", "notes", "trip", "taken", "extra"};
  std::vector<std::size_t> totals;
  // The progress callback records the total it is given for each row handled; four calls each
  // report 5.
  RenameByList(q, olds, news, true, fs, [&](std::size_t, std::size_t total) { totals.push_back(total); });
  EXPECT_EQ(totals, (std::vector<std::size_t>{5, 5, 5, 5}));
  // Only the stem is replaced and the extension is kept. "b" for a.txt gives b.txt, and "trip" for
  // the directory photos.2020 gives trip.2020.
  EXPECT_EQ(d.ReadFile("b.txt"), "a");
  EXPECT_EQ(d.ReadFile("notes"), "r");
  EXPECT_TRUE(d.Exists("trip.2020"));
  EXPECT_EQ(d.ReadFile("x.txt"), "x");  // taken.txt exists
  EXPECT_EQ(q[0].OriginalName, "a.txt");
  EXPECT_EQ(q[0].NewName, "b.txt");
  EXPECT_EQ(q[0].Result, RowResult::Succeeded);
  // Row 1 points at another directory, yet readme is renamed in d, the first row's directory. The
  // row then records readme as its original name while keeping its own path.
  EXPECT_EQ(q[1].OriginalName, "readme");
  EXPECT_EQ(q[1].Path, *Utf8ToGb(other.path()));
  EXPECT_TRUE(other.Exists("o~bak"));  // the backup follows the queue row
  // Row 3 fails because its target taken.txt already exists, and x.txt keeps its content.
  EXPECT_EQ(q[3].Result, RowResult::Failed);
  EXPECT_EQ(q[4].Result, RowResult::None);
  // A caption that leaves the directory fails and touches nothing.
  RenameQueue q2 = {QueueRow(d.path(), "b.txt")};
  // The caption "../b" would put the file outside d.
  RenameByList(q2, {"b.txt"}, {"../b"}, false, fs, nullptr);
  EXPECT_EQ(q2[0].Result, RowResult::Failed);
  EXPECT_TRUE(d.Exists("b.txt"));
}

// Rows are walked in order. 1.txt is rewritten after a ~bak copy is made before its extension.
// bin.png and the sub directory are left as they are. missing fails, which ends the run with its
// error text, so 3.txt is never rewritten.
TEST(ReplaceInFiles, RewritesTextSkipsBinaryAndStopsAtTheFirstFailure) {
  FakeFileSystem fs;
  fs.AddDir("/d");
  fs.AddFile("/d/1.txt", "a\nb");
  fs.AddFile("/d/bin.png", std::string("a\0a\n", 4));
  fs.AddDir("/d/sub");
  fs.AddFile("/d/3.txt", "aaa");
  RenameQueue q = {{"1.txt", "", "/d", {}, false},   {"bin.png", "", "/d", {}, false},
                   {"sub", "", "/d", {}, false},     {"missing", "", "/d", {}, false},
                   {"3.txt", "", "/d", {}, false}};
  std::vector<std::size_t> done;
  const auto error = ReplaceInFiles(
      q, {{"a", "x"}}, true, fs, DirectoryAtRowPath(q, fs),
      [&](std::size_t i, std::size_t) { done.push_back(i); });
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, G("无法读取文件 \"/d/missing\""));
  // Only one progress call arrives, carrying 1, before the failure stops the run.
  EXPECT_EQ(done, std::vector<std::size_t>{1});
  EXPECT_EQ(*fs.ReadFile("/d/1.txt"_native), "x\nb");
  EXPECT_EQ(*fs.ReadFile("/d/1~bak.txt"_native), "a\nb");
  EXPECT_EQ(*fs.ReadFile("/d/bin.png"_native), std::string("a\0a\n", 4));
  EXPECT_FALSE(fs.Exists("/d/bin~bak.png"_native));
  EXPECT_EQ(*fs.ReadFile("/d/3.txt"_native), "aaa");  // after the failure: untouched
}

// The rewrite turns 20000 a's into 40000 b's, far more than the 1000 given to FileSizeLimit. The
// limit object lives inside the lambda, so it is gone before the file is read back. big.txt must
// come back whole, and the single directory entry shows no backup or partial file was left behind.
TEST(ReplaceInFiles, AWriteFailureKeepsTheOriginalWhole) {
  TempDir d;
  PosixFileSystem fs;
  const std::string big(20000, 'a');
  d.WriteFile("big.txt", big, 0640);
  RenameQueue q = {{"big.txt", "", *Utf8ToGb(d.path()), {}, false}};
  const auto error = [&] {
    FileSizeLimit limit(1000);
    // The directory predicate always answers false, so the row is handled as a file.
    return ReplaceInFiles(q, {{"a", "bb"}}, false, fs, [](std::size_t) { return false; }, nullptr);
  }();
  ASSERT_TRUE(error);
  EXPECT_EQ(d.ReadFile("big.txt"), big);
  EXPECT_EQ(fs.ListDirectory(d.native())->size(), 1u);
}
