/*
 * Tests the preview functions that set each queue row's NewName from one rename rule, and the
 * judge that gives rows a RowVerdict. Most tests use a FakeFileSystem fixture holding only /d,
 * build queues with Rows, and compare NewNames with Gs of the expected names. The verdict tests
 * check that JudgeRows over a window of rows agrees with JudgeQueue over the whole queue, with few
 * or many rows per directory and on a case-folding volume. The rename-failure tests map errno
 * values to RenameStatus and drive PosixFileSystem in a real temporary directory, forking a child
 * that gives up root.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

#include "FakeFileSystem.h"
#include "Gb.h"
#include "textfile/ContentReplace.h"
#include "text/Codec.h"
#include "TempDir.h"
#include "platform/PosixFileSystem.h"
#include "run/Execution.h"
#include "pages/ContentPreview.h"
#include "pages/ListRename.h"
#include "pages/NameRules.h"
#include "verdict/Judge.h"
#include "verdict/Reasons.h"
#include "text/IntegerText.h"

using namespace ulmaro;

namespace {

// Builds a queue with one row per name, all in directory dir, which defaults to the /d the fixture
// creates.
RenameQueue Rows(const std::vector<std::string>& names, const std::string& dir = "/d") {
  RenameQueue q;
  for (const auto& n : names) q.push_back(QueueRow(dir, n));
  return q;
}

// Collects NewName of every row in queue order, so a whole preview can be checked with one
// EXPECT_EQ against Gs of the expected names.
std::vector<Bytes> NewNames(const RenameQueue& q) {
  std::vector<Bytes> out;
  for (const QueueItem& r : q) out.push_back(r.NewName);
  return out;
}

// Passes each expected name through G so it compares in the same byte form as the NewName values
// the previews write.
std::vector<Bytes> Gs(const std::vector<std::string>& utf8) {
  std::vector<Bytes> out;
  for (const auto& s : utf8) out.push_back(G(s));
  return out;
}

// Every TEST_F starts with a fresh fake disk whose only entry is /d, the default directory of
// Rows.
struct PreviewFixture : ::testing::Test {
  FakeFileSystem fs;
  void SetUp() override { fs.AddDir("/d"); }
};

}  // namespace

using Preview = PreviewFixture;

TEST_F(Preview, ReplaceAndExtension) {
  // Only my.docs is made a directory; my.docs.txt is not on the disk at all, so the second case
  // shows the directory form and the file form side by side.
  fs.AddDir("/d/my.docs");
  struct Case {
    std::vector<std::string> names;
    // The last two cases show the two flags together: with both on, "a" turns "aAa" into "bbb";
    // with both off only the first lower-case "a" changes.
    ReplaceOptions o;
    std::vector<std::string> expected;
  } cases[] = {
      {{"我的文件.bmp"}, {G("文件"), G("图片")}, {"我的图片.bmp"}},
      // A directory's whole name is searched, a file's base only.
      {{"my.docs", "my.docs.txt"}, {"docs", "files"}, {"my.files", "my.files.txt"}},
      {{"docs.docs"}, {"docs", "x"}, {"x.docs"}},
      // The nine invalid characters go from the typed texts first.
      {{"xab.txt"}, {"a/b", "Q:"}, {"xQ.txt"}},
      {{"aAa.txt"}, {"a", "b", true, true}, {"bbb.txt"}},
      {{"aAa.txt"}, {"a", "b", false, false}, {"bAa.txt"}},
  };
  for (const auto& c : cases) {
    RenameQueue q;
    for (const auto& n : c.names) q.push_back(QueueRow("/d", n));
    // DirectoryAtRowPath is evaluated before the preview and tells it which rows are directories
    // by looking under each row's own path.
    PreviewReplace(q, c.o, DirectoryAtRowPath(q, fs), fs);
    // Streaming the first name identifies the failing case in the test output.
    EXPECT_EQ(NewNames(q), Gs(c.expected)) << c.names[0];
  }
  RenameQueue q = Rows({"我的文件.bmp", ".cfg"});
  // The "*" in the typed extension is dropped, leaving ".txt".
  PreviewExtension(q, {"t*xt"}, fs);
  EXPECT_EQ(NewNames(q), Gs({"我的文件.txt", ".txt"}));  // ".cfg" is all extension
}

TEST_F(Preview, TheWindowsDirectoryTestLooksInTheCurrentDirectory) {
  fs.AddDir("/e");
  fs.AddDir("/e/my.docs");
  // The fake's current directory is /e, where my.docs is a directory, while the row's path /d has
  // no my.docs.
  fs.cwd = "/e";
  // The row was added from /d, where my.docs is a file; the browser shows /e.
  RenameQueue q = Rows({"my.docs"});
  PreviewReplace(q, {"docs", "files"}, DirectoryInCurrentDirectory(q, fs), fs);
  EXPECT_EQ(q[0].NewName, "my.files");
  // The second preview starts again from the original name, not from "my.files": under the row
  // path my.docs counts as a file, "docs" is not in its base "my", and the name stays as it was.
  PreviewReplace(q, {"docs", "files"}, DirectoryAtRowPath(q, fs), fs);
  EXPECT_EQ(q[0].NewName, "my.docs");
}

TEST_F(Preview, InsertAndDelete) {
  RenameQueue q = Rows({"MyFile.bmp"});
  // Position 2 inserts before the second character: "M" + "Img" + "yFile". The next call again
  // works from the original name, not from the previous result.
  PreviewInsert(q, {"Img", 2, false}, fs);
  EXPECT_EQ(q[0].NewName, "MImgyFile.bmp");
  PreviewInsert(q, {"Img", 3, false}, fs);
  EXPECT_EQ(q[0].NewName, "MyImgFile.bmp");
  // Append mode strips the typed text alone.
  q = Rows({"a?b.txt"});
  // With the last flag set, the text goes after the base and before ".txt"; the "?" already in the
  // name stays, only the ":" typed in the text is removed.
  PreviewInsert(q, {"_v:2", 1, true}, fs);
  EXPECT_EQ(q[0].NewName, "a?b_v2.txt");

  // Each case gives the typed count, position and from-end flag, the values PreviewDelete settles
  // on and returns, and the names of both rows.
  struct Case {
    DeleteOptions o;
    DeleteValues settled;
    std::vector<std::string> expected;
  } cases[] = {
      {{1, 9, false}, {1, 3}, {"abdef.txt", "ab.txt"}},
      {{9, 1, false}, {3, 1}, {"def.txt", "ab.txt"}},
      {{2, 7, true}, {2, 7}, {"abcd.txt", ".txt"}},  // from the end: nothing settled
  };
  for (const auto& c : cases) {
    q = Rows({"abcdef.txt", "ab.txt"});
    // The settled values can differ from the typed ones. In both from-start cases "ab.txt" keeps
    // its name, while "abcdef" loses "c" or "abc".
    const DeleteValues v = PreviewDelete(q, c.o, fs);
    EXPECT_EQ(v.count, c.settled.count) << c.o.count << " at " << c.o.position;
    EXPECT_EQ(v.position, c.settled.position) << c.o.count << " at " << c.o.position;
    EXPECT_EQ(NewNames(q), Gs(c.expected)) << c.o.count << " at " << c.o.position;
  }
}

TEST_F(Preview, Numbering) {
  // Previews a fresh queue of the given names with the options and returns the names, so each
  // check starts from the original names.
  const auto run = [&](const NumberingOptions& o, const std::vector<std::string>& names) {
    RenameQueue q = Rows(names);
    PreviewNumbering(q, o, fs);
    return NewNames(q);
  };
  NumberingOptions o;
  o.prefix = "img";
  o.width = 3;
  o.startText = "1";
  // Width 3 pads each number with zeros, the prefix comes first, and each file keeps its
  // extension.
  EXPECT_EQ(run(o, {"a.txt", "b.txt", "c.doc"}), Gs({"img001.txt", "img002.txt", "img003.doc"}));
  o = {};
  o.keepName = true;
  o.suffix = "ignored";
  o.step = 2;
  // With keepName the number goes before the kept name and the suffix "ignored" does not appear;
  // the default start gives 0 and step 2 gives 0, 2.
  EXPECT_EQ(run(o, {"a.txt", "b.txt"}), Gs({"0a.txt", "2b.txt"}));
  o = {};
  o.suffix = "_s";
  o.startText = "$A";
  // The start text "$A" reads as 10, and the suffix goes after the number and before any
  // extension; "b" has none.
  EXPECT_EQ(run(o, {"a.txt", "b"}), Gs({"10_s.txt", "11_s"}));
  // Numbers that carry into a new digit, from every start and step sign.
  const std::vector<std::string> five = {"a", "b", "c", "d", "e"};
  // The step-1000000000 case runs past the int32 range without wrapping, step 0 repeats the start,
  // and negative numbers keep their minus sign.
  const struct {
    const char* start;
    std::int32_t step;
    std::vector<std::string> expected;
  } counts[] = {
      {"97", 1, {"97", "98", "99", "100", "101"}},
      {"95", 7, {"95", "102", "109", "116", "123"}},
      {"0", 0, {"0", "0", "0", "0", "0"}},
      {"2147483647", 1000000000,
       {"2147483647", "3147483647", "4147483647", "5147483647", "6147483647"}},
      {"-2", 1, {"-2", "-1", "0", "1", "2"}},
      {"3", -2, {"3", "1", "-1", "-3", "-5"}},
  };
  for (const auto& c : counts) {
    o = {};
    o.startText = c.start;
    o.step = c.step;
    EXPECT_EQ(run(o, five), Gs(c.expected)) << c.start << " step " << c.step;
    // Judging rows on screen names those first: the same names.
    RenameQueue q = Rows(five);
    // A scope of two rows starting at row 2 asks PreviewNumbering to judge those rows first and
    // keep their verdicts in the scope.
    JudgeScope onScreen = JudgeScope::Rows(2, 2);
    PreviewNumbering(q, o, fs, &onScreen);
    EXPECT_EQ(NewNames(q), Gs(c.expected)) << c.start << " step " << c.step;
    ASSERT_TRUE(onScreen.verdicts);
    // The scope holds one verdict per row it covers, here 2.
    EXPECT_EQ(onScreen.verdicts->size(), 2u);
  }
  o = {};
  o.kind = NumberKind::Letters;
  o.lowerLetters = true;
  o.startText = "az";
  // Letters carry like digits: lower-case "az" plus one is "ba".
  EXPECT_EQ(run(o, {"a.txt", "b.txt"}), Gs({"az.txt", "ba.txt"}));

  // A bad start text raises the window's error before any row is written.
  RenameQueue q = Rows({"a.txt"});
  // Presetting NewName shows that a failing start text leaves the row as it was.
  q[0].NewName = "kept";
  o = {};
  o.startText = "abc";
  try {
    PreviewNumbering(q, o, fs);
    // Reached only if PreviewNumbering returned without throwing UserError.
    ADD_FAILURE() << "no error";
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
  // The throw happened before any row was written, so the preset name survives.
  EXPECT_EQ(q[0].NewName, "kept");
}

TEST_F(Preview, NumberingPerDirectory) {
  // Directories interleaved, one of them given twice as separate copies of
  // its text (dropped rows do not share one), another only once.
  RenameQueue q;
  // Rows by index: 0 /d, 1 /e, 2 /d, 3 /e, 4 /d, 5 /f; every directory's rows count from the start
  // on their own.
  for (const auto& [dir, name] : std::vector<std::pair<std::string, std::string>>{
           {"/d", "a.txt"}, {"/e", "b.txt"}, {"/d", "c.txt"}, {"/e", "d.txt"}, {"/d", "e.txt"},
           {"/f", "g.txt"}})
    q.push_back(QueueRow(dir, name));
  NumberingOptions o;
  o.perDirectory = true;
  o.startText = "8";
  o.step = 2;
  o.width = 2;
  // Judging the rows on screen first names them out of order: the same names.
  JudgeScope onScreen = JudgeScope::Rows(3, 2);
  PreviewNumbering(q, o, fs, &onScreen);
  // /d gets 08, 10, 12, /e gets 08, 10 and /f gets 08, each padded to width 2.
  EXPECT_EQ(NewNames(q), Gs({"08.txt", "08.txt", "10.txt", "10.txt", "12.txt", "08.txt"}));
  o.kind = NumberKind::Letters;
  o.startText = "Y";
  o.step = 1;
  o.width = 1;
  // Called without a scope; with letters, the third /d row carries from "Z" to "AA".
  PreviewNumbering(q, o, fs);
  EXPECT_EQ(NewNames(q), Gs({"Y.txt", "Y.txt", "Z.txt", "Z.txt", "AA.txt", "Y.txt"}));
  // Without it the queue counts as one.
  o.perDirectory = false;
  PreviewNumbering(q, o, fs);
  // One count over all six rows in queue order, Y through AD.
  EXPECT_EQ(NewNames(q), Gs({"Y.txt", "Z.txt", "AA.txt", "AB.txt", "AC.txt", "AD.txt"}));
}

// SteppedStartText moves the start text by one step up or down, as the arrows next to it do.
TEST(PreviewStartText, ArrowsStepAndStopAtTheEnds) {
  struct Case {
    NumberKind kind;
    const char* start;
    int step, direction;
    std::optional<Bytes> expected;
  } cases[] = {
      {NumberKind::Digits, "5", 2, 1, "7"},
      {NumberKind::Digits, "5", 2, -1, "3"},
      {NumberKind::Digits, "0", 1, -1, std::nullopt},
      {NumberKind::Digits, "2147483647", 1, 1, "2147483647"},
      {NumberKind::Digits, "2147483000", 1000, 1, "2147483647"},
      {NumberKind::Letters, "AZ", 1, 1, "BA"},
      {NumberKind::Letters, "B", 1, -1, "A"},
  };
  for (const auto& c : cases) {
    NumberingOptions o;
    o.kind = c.kind;
    o.startText = c.start;
    o.step = c.step;
    // Going below "0" gives nullopt, while going above 2147483647 stops there; 2147483000 + 1000
    // is cut to 2147483647.
    EXPECT_EQ(SteppedStartText(o, c.direction), c.expected) << c.start << " " << c.direction;
  }
}

TEST_F(Preview, Conversions) {
  struct Case {
    Conversion c;
    const char* separator;
    std::string name, expected;
  } cases[] = {
      {Conversion::UpperWords, "_", "hello big world.txt", "Hello_Big_World.txt"},
      {Conversion::Swap, "", "hello big world.txt", "HELLO BIG WORLD.TXT"},
      {Conversion::ChineseToDigits, "", "第十二集.mp4", "第12集.mp4"},
      {Conversion::DigitsToChinese, "", "第12集.mp4", "第十二集.mp四"},
      {Conversion::Pinyin, "", "中国.txt", "ZhongGuo.txt"},
      // 佛 has no syllable and is left out.
      {Conversion::Pinyin, "", "佛山.txt", "Shan.txt"},
      // The first letter is upper case already: nothing further changes.
      {Conversion::UpperFirst, "", "Abc def", "Abc def"},
      {Conversion::UpperFirst, "", "1 abc", "1 Abc"},
      // 亜 is 81 41: lower-casing by characters keeps its second byte "A".
      {Conversion::UpperWords, "", "a 亜B", "A 亜b"},
      // 欢 is BB B6, where 一 and 二 meet in the numeral set: no numeral here.
      {Conversion::ChineseToDigits, "", "欢乐.txt", "欢乐.txt"},
  };
  for (const auto& c : cases) {
    RenameQueue q = Rows({c.name});
    // The options are the conversion, the separator and a default pinyin reading.
    PreviewConversion(q, {c.c, c.separator, {}}, fs);
    EXPECT_EQ(q[0].NewName, G(c.expected)) << c.name;
  }
}

TEST_F(Preview, AnEmptyQueueIsLeftAlone) {
  RenameQueue q;
  // Every preview returns on an empty queue and adds no rows.
  PreviewReplace(q, {"a", "b"}, DirectoryAtRowPath(q, fs), fs);
  PreviewInsert(q, {"a", 1, false}, fs);
  NumberingOptions bad;
  bad.startText = "not a number";  // not even read
  // The start text is not parsed for an empty queue, so no UserError is thrown.
  PreviewNumbering(q, bad, fs);
  // With no rows, PreviewDelete hands back the typed values unchanged.
  const DeleteValues v = PreviewDelete(q, {5, 9, false}, fs);
  EXPECT_EQ(v.count, 5);
  EXPECT_EQ(v.position, 9);
  EXPECT_TRUE(PreviewListRename(q, {{"a"}, {"b"}}, fs).renames.empty());
  EXPECT_TRUE(q.empty());
}

// ---- Verdicts ----

namespace {
// One row for the verdict table: directory, original and new name, the verdict it must get, and
// whether the row is marked undecodable.
struct VerdictCase {
  std::string dir, from, to;
  RowVerdict expected;
  bool undecodable = false;
};

// Rows that each show one verdict; the files they meet are on disk in /d.
std::vector<VerdictCase> VerdictTable() {
  using V = RowVerdict;
  // Row indexes matter: "row 1" and "row 2" below are b.txt and c.txt, and later rows depend on
  // what earlier ones free or take.
  return {
      {"/d", "a.txt", "a.txt", V::Unchanged},
      {"/d", "b.txt", "new.txt", V::Ready},
      {"/d", "c.txt", "taken.txt", V::Taken},
      {"/d", "readme.txt", "README.TXT", V::Ready},  // its own name in another case
      {"/d", "d.txt", "new.txt", V::Duplicate},     // row 1 has it already
      {"/e", "p.txt", "new.txt", V::Ready},         // another directory
      {"/d", "e.txt", "", V::Invalid},
      {"/d", "f.txt", "..", V::Invalid},
      {"/d", "g.txt", "a/b", V::Invalid},
      {"/d", "h.txt", std::string(256, 'x'), V::Invalid},
      {"/d", "i.txt", std::string(255, 'y'), V::Ready},
      {"/d", "j.txt", "\x81", V::Invalid},  // no character, no native form
      {"/d", "k.txt", ".hidden", V::Hidden},
      {"/d", ".cfg", ".cfg2", V::Ready},  // hidden before already
      {"/d", "l.txt", "m.txt", V::BlockedByOrder},
      {"/d", "m.txt", "n.txt", V::Ready},
      {"/d", "o.txt", "b.txt", V::Ready},  // freed by row 1 before
      {"/d", "q\xEF\xBF\xBD", "q", V::Undecodable, true},
      {"/d", "r.txt", "taken.txt", V::Taken},  // row 2 wants it too, but fails
  };
}

// Puts on disk every original name the table uses in /d, plus taken.txt, which no row renames
// away.
void AddVerdictFiles(FakeFileSystem& fs) {
  fs.AddDir("/e");
  for (const char* n : {"a.txt", "b.txt", "c.txt", "taken.txt", "readme.txt", "d.txt", "e.txt",
                        "l.txt", "m.txt", "o.txt", "r.txt", "q\xEF\xBF\xBD"})
    fs.AddFile(std::string("/d/") + n);
  fs.AddFile("/e/p.txt");
  // new.txt.not shows that a longer name starting with new.txt does not take new.txt for the /e
  // row.
  fs.AddFile("/e/new.txt.not");
}
}  // namespace

TEST_F(Preview, VerdictsPerRowWithAndWithoutAListing) {
  AddVerdictFiles(fs);
  // Few rows per directory cost one existence test each; many rows make
  // one listing of the directory. Both must judge alike.
  for (const std::size_t filler : {std::size_t{0}, std::size_t{80}}) {
    RenameQueue q;
    for (std::size_t i = 0; i < filler; ++i)
      q.push_back(QueueRow("/d", "f" + std::to_string(i), "g" + std::to_string(i)));
    const auto table = VerdictTable();
    for (const auto& c : table) {
      // Built as a QueueItem directly so the undecodable flag can be set.
      q.push_back(QueueItem{c.from, c.to, c.dir, {}, c.undecodable});
    }
    // The rows on screen alone, before the whole queue, give the same.
    const auto some = JudgeRows(q, filler, table.size(), fs);
    ASSERT_TRUE(some);
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ((*some)[i], table[i].expected) << i;
    // JudgeQueue writes a Verdict into every row of the queue.
    JudgeQueue(q, fs);
    for (std::size_t i = 0; i < table.size(); ++i)
      EXPECT_EQ(q[filler + i].Verdict, table[i].expected)
          << "row " << i << " " << table[i].from << " -> " << table[i].to.substr(0, 20)
          << " filler " << filler;
    const VerdictCounts counts = CountVerdicts(q);
    // Failing: two Taken, one Duplicate, five Invalid, one BlockedByOrder and one Undecodable make
    // 10; Hidden is the only warning.
    EXPECT_EQ(counts.failing, 10u);
    EXPECT_EQ(counts.warnings, 1u);
  }
}

TEST_F(Preview, ChineseNamesAndACaseInsensitiveVolume) {
  // A volume that finds "taken.txt" as "TAKEN.TXT": its listing lacks the
  // name, so the judge must ask the volume itself.
  struct FoldingFileSystem : FakeFileSystem {
    // Finds a path when some node's path has the same length and matches it byte by byte under
    // tolower, so "/d/TAKEN.TXT" finds "/d/taken.txt".
    bool Exists(const NativePath& native) override {
      const std::string& p = native.bytes();
      for (const auto& [path, node] : nodes)
        if (path.size() == p.size() &&
            std::equal(path.begin(), path.end(), p.begin(), [](char a, char b) {
              return std::tolower(static_cast<unsigned char>(a)) ==
                     std::tolower(static_cast<unsigned char>(b));
            }))
          return true;
      return false;
    }
  };
  using V = RowVerdict;
  const struct {
    std::string from, to;
    V expected;
  } rows[] = {
      {"c.txt", "TAKEN.TXT", V::Taken},
      {"甲.txt", "乙.txt", V::Ready},
      {"丙.txt", "乙.txt", V::Duplicate},
      {"丁.txt", "戊.txt", V::Taken},
      {"己.txt", "甲.txt", V::Ready},  // row 1 frees it first
      {"庚.txt", "辛", V::BlockedByOrder},
      {"辛", "壬", V::Ready},
  };
  for (const bool folding : {false, true}) {
    // The same rows run on a plain fake disk and on the folding one.
    std::unique_ptr<FakeFileSystem> disk(folding ? new FoldingFileSystem : new FakeFileSystem);
    disk->AddDir("/d");
    for (const char* n : {"taken.txt", "戊.txt", "甲.txt", "辛"}) disk->AddFile(std::string("/d/") + n);
    // Filler rows make the judge use the listing (and its probe of case).
    RenameQueue q;
    for (int i = 0; i < 80; ++i)
      q.push_back(QueueRow("/d", "f" + std::to_string(i), "g" + std::to_string(i)));
    for (const auto& r : rows) q.push_back(QueueRow("/d", r.from, r.to));
    // The window is the seven test rows after the 80 filler rows.
    const auto some = JudgeRows(q, 80, std::size(rows), *disk);
    ASSERT_TRUE(some);
    JudgeQueue(q, *disk);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      // The window's verdicts must match what JudgeQueue wrote for the same rows.
      EXPECT_EQ((*some)[i], q[80 + i].Verdict) << i;
      // Only the first row depends on the volume: the plain fake disk has no "TAKEN.TXT", so it is
      // Ready there and Taken on the folding volume.
      const V expected = !folding && i == 0 ? V::Ready : rows[i].expected;
      EXPECT_EQ(q[80 + i].Verdict, expected) << rows[i].from << " folding " << folding;
    }
  }
}

TEST_F(Preview, RowsOnScreenAreJudgedAsTheWholeQueueJudgesThem) {
  // Random queues over few names, so that rows meet: duplicates, names
  // freed or blocked by other rows, chains of them, case changes, hidden
  // and invalid names, two directories, names on disk or not.
  const std::vector<std::string> names = {"a", "b", "c", "A", ".a", "", "甲", "x/y", "ab", "B"};
  fs.AddDir("/e");
  std::uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed keeps every run's queues the same; the low 8
  // bits are dropped because they repeat with short periods.
  const auto next = [&seed](std::size_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % static_cast<std::uint32_t>(bound);
  };
  int compared = 0;
  for (int round = 0; round < 3000; ++round) {
    FakeFileSystem disk;
    disk.AddDir("/d");
    disk.AddDir("/e");
    for (const auto& n : names)
      for (const char* dir : {"/d/", "/e/"})
        if (!n.empty() && n.find('/') == std::string::npos && next(3) == 0) disk.AddFile(dir + G(n));
    RenameQueue q;
    // Each queue has 1 to 12 rows, and about one row in twenty is marked undecodable.
    const std::size_t rows = 1 + next(12);
    for (std::size_t i = 0; i < rows; ++i) {
      QueueItem r = QueueRow(next(4) == 0 ? "/e" : "/d", names[next(names.size())],
                             names[next(names.size())]);
      r.Undecodable = next(20) == 0;
      q.push_back(r);
    }
    const std::size_t first = next(static_cast<std::uint32_t>(rows));
    // The window may run past the last row; the verdicts returned must then stop at the end of the
    // queue.
    const std::size_t count = 1 + next(static_cast<std::uint32_t>(rows));
    const auto some = JudgeRows(q, first, count, disk);
    JudgeQueue(q, disk);
    // Rounds where JudgeRows gives nullopt are not compared.
    if (!some) continue;  // a long chain: the caller judges the queue
    ++compared;
    ASSERT_EQ(some->size(), std::min(count, rows - first));
    for (std::size_t i = 0; i < some->size(); ++i) {
      std::string shown;
      // Dumps the whole queue so a failing round can be reproduced by hand.
      for (const QueueItem& r : q) shown += r.Path + ":" + r.OriginalName + ">" + r.NewName + " ";
      ASSERT_EQ((*some)[i], q[first + i].Verdict) << "row " << first + i << " of " << shown;
    }
  }
  // Most rounds must give a window result, or the comparison would check little.
  EXPECT_GT(compared, 2500);
}

TEST_F(Preview, ARuleJudgesAndExecutionClearsTheJudgement) {
  fs.AddFile("/d/a.txt");
  fs.AddFile("/d/b.txt");
  fs.AddFile("/d/c.txt");
  RenameQueue q = Rows({"a.txt", "b.txt", "c.txt"});
  // Renaming ".txt" files to extension "txt" leaves every name as it was.
  PreviewExtension(q, {"txt"}, fs);
  EXPECT_EQ(q[0].Verdict, RowVerdict::Unchanged);
  // Default numbering names the rows 0.txt, 1.txt and 2.txt, and none of those is on disk yet.
  PreviewNumbering(q, {}, fs);  // 0.txt 1.txt 2.txt
  EXPECT_EQ(q[2].Verdict, RowVerdict::Ready);
  // The verdict from the preview is now stale until the queue is judged again.
  fs.AddFile("/d/2.txt");
  JudgeQueue(q, fs);  // the disk changed
  EXPECT_EQ(q[2].Verdict, RowVerdict::Taken);
  ExecuteQueue(q, false, fs, nullptr);
  // The rename itself meets the new 2.txt and reports TargetExists.
  EXPECT_EQ(q[2].Result, RowResult::Failed);
  EXPECT_EQ(q[2].Failure, RenameStatus::TargetExists);
  // After execution every row's verdict is cleared, including the rows that were renamed.
  for (const QueueItem& r : q) EXPECT_EQ(r.Verdict, RowVerdict::NotPreviewed);
}

TEST(PreviewTexts, EveryVerdictAndFailureHasItsReason) {
  using V = RowVerdict;
  // The ten problem verdicts each have a reason in both languages and are either failing or a
  // warning, never both or neither.
  for (const V v : {V::Taken, V::Duplicate, V::Invalid, V::Undecodable, V::Hidden,
                    V::BlockedByOrder, V::SourceMissing, V::RepeatedSource, V::SplitsCharacter,
                    V::ChangesNonLetter}) {
    EXPECT_FALSE(VerdictReason(v).empty());
    EXPECT_STRNE(VerdictReasonEnglish(v), "");
    EXPECT_NE(IsFailing(v), IsWarning(v));
  }
  // The three verdicts without a problem have no reason and are neither failing nor a warning.
  for (const V v : {V::NotPreviewed, V::Unchanged, V::Ready}) {
    EXPECT_TRUE(VerdictReason(v).empty());
    EXPECT_FALSE(IsFailing(v) || IsWarning(v));
  }
  EXPECT_EQ(VerdictReason(V::Taken), G("同一目录中已有其他项使用此新名"));
  using S = RenameStatus;
  for (const S s : {S::TargetExists, S::SourceMissing, S::InvalidName, S::PermissionDenied,
                    S::NameTooLong, S::Failed})
    EXPECT_FALSE(RenameReason(s).empty());
  EXPECT_EQ(RenameReason(S::PermissionDenied), G("没有权限"));
  EXPECT_EQ(ResultText(RowResult::Succeeded), G("成功"));
  EXPECT_EQ(ResultText(RowResult::Failed), G("失败"));
  // Rows that were not run have no result text.
  EXPECT_EQ(ResultText(RowResult::None), "");
}

// ---- Rename failures ----

TEST(RenameFailures, ErrnoBecomesAReason) {
  using S = RenameStatus;
  // ENOTEMPTY counts as an existing target and EROFS as denied permission; EXDEV and EIO fall back
  // to the general Failed.
  const std::pair<int, S> cases[] = {
      {0, S::Done},          {EEXIST, S::TargetExists},      {ENOTEMPTY, S::TargetExists},
      {ENOENT, S::SourceMissing}, {EACCES, S::PermissionDenied}, {EPERM, S::PermissionDenied},
      {EROFS, S::PermissionDenied}, {ENAMETOOLONG, S::NameTooLong}, {EINVAL, S::InvalidName},
      {EXDEV, S::Failed},    {EIO, S::Failed},
  };
  for (const auto& [e, s] : cases) EXPECT_EQ(RenameStatusOfErrno(e), s) << e;
}

TEST(RenameFailures, TheSystemTellsWhy) {
  TempDir d;
  d.WriteFile("a", "x");
  PosixFileSystem fs;
  // A 300-byte name is rejected as too long, and the missing source "gone" as missing.
  EXPECT_EQ(fs.RenameNoReplace(d / "a", d / std::string(300, 'n')), RenameStatus::NameTooLong);
  EXPECT_EQ(fs.RenameNoReplace(d / "gone", d / "b"), RenameStatus::SourceMissing);

  // A directory nobody may write to; root would pass, so the child gives
  // up root first.
  ASSERT_EQ(::chmod(d.path().c_str(), 0555), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Running as root, the child switches to a non-zero uid first; if that fails it exits with
    // 100, which is not the expected status.
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(100);
    PosixFileSystem child;
    ::_exit(static_cast<int>(child.RenameNoReplace(d / "a", d / "b")));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::chmod(d.path().c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(RenameStatus::PermissionDenied));
  // The refused rename left the source in place.
  EXPECT_TRUE(d.Exists("a"));
}

// ---- Lists ----

TEST_F(Preview, ListRenameTargetsAndVerdicts) {
  fs.AddFile("/d/a.txt");
  fs.AddFile("/d/b.txt");
  fs.AddFile("/d/readme");
  EXPECT_EQ(CheckListLengths(2, 1, 5, true), ListShortfall::NewList);
  EXPECT_EQ(CheckListLengths(2, 2, 1, true), ListShortfall::Queue);
  // The same lengths give Queue or None depending only on the last argument.
  EXPECT_EQ(CheckListLengths(2, 2, 1, false), ListShortfall::None);
  // The queue rows only give the directory (of the first) and the count.
  RenameQueue q = Rows({"x", "y", "z"});
  // The queue is used only for the directory of its first row and its row count; the two lists
  // give the old and new names.
  const auto p = PreviewListRename(q, {{"readme", "a.txt", "c.txt"}, {"notes", "b", "d"}}, fs);
  ASSERT_EQ(p.renames.size(), 3u);
  EXPECT_EQ(p.renames[0].to, "notes");
  EXPECT_EQ(p.renames[1].from, "a.txt");
  // A new name without an extension takes the old name's ".txt".
  EXPECT_EQ(p.renames[1].to, "b.txt");
  EXPECT_EQ(p.verdicts, (std::vector<RowVerdict>{RowVerdict::Ready, RowVerdict::Taken,
                                                  RowVerdict::SourceMissing}));  // no c.txt
  EXPECT_EQ(q[0].NewName, "");  // the queue is not written
}

TEST_F(Preview, ContentTellsWhichFilesChangeAndHowOften) {
  fs.AddFile("/d/a.txt", "a\nb\n");
  fs.AddFile("/d/readme", "ab");
  fs.AddFile("/d/same.txt", "zzz");
  fs.AddFile("/d/breaks.txt", "z\n");
  fs.AddFile("/d/bin", std::string("a\0", 2));
  fs.AddDir("/d/sub");
  RenameQueue q = Rows({"a.txt", "sub", "readme", "same.txt", "breaks.txt", "bin"});
  const std::vector<Pair> pairs = {{"a", "b"}, {"b", "c"}};
  // A copy of the disk shows afterwards that the preview wrote nothing.
  const auto before = fs.nodes;
  auto p = PreviewContent(q, pairs, DirectoryAtRowPath(q, fs), fs);
  EXPECT_FALSE(p.error);
  ASSERT_EQ(p.changes.size(), 2u);  // breaks.txt keeps its line break: no change
  EXPECT_EQ(p.changes[0].row, 0u);
  // "a\nb\n": a->b makes one replacement and gives "b\nb\n", then b->c makes two; readme "ab"
  // gives 1 + 2 the same way.
  EXPECT_EQ(p.changes[0].replacements, 3u);  // a->b, then both b->c
  EXPECT_EQ(p.changes[1].row, 2u);
  EXPECT_EQ(p.changes[1].replacements, 3u);
  // The directory sub, the unmatched files and bin, which holds a NUL byte, add no change; no node
  // is added or rewritten.
  EXPECT_EQ(fs.nodes.size(), before.size());
  EXPECT_EQ(fs.nodes["/d/a.txt"].data, "a\nb\n");

  q.push_back(QueueRow("/d", "missing"));
  p = PreviewContent(q, pairs, DirectoryAtRowPath(q, fs), fs);
  ASSERT_TRUE(p.error);
  // A row whose file is not on disk turns the whole preview into an error naming that file.
  EXPECT_NE(p.error->find("missing"), std::string::npos);
}

// A short GB18030 file that is also valid UTF-8: the run decides GB18030
// because the old strings occur there, and the preview must say the same.
TEST_F(Preview, ContentDecidesEachFileAsTheRunDoes) {
  const Bytes mode = G("模式"), folder = G("目录");
  const std::string text = mode + "=1\r\n" + folder + "=2\r\n";
  ASSERT_TRUE(IsValidUtf8(text));
  fs.AddFile("/d/cfg.ini", text);
  RenameQueue q = Rows({"cfg.ini"});
  const std::vector<Pair> pairs = {{mode, G("方式")}, {folder, G("文件夹")}};
  const auto p = PreviewContent(q, pairs, DirectoryAtRowPath(q, fs), fs);
  ASSERT_EQ(p.changes.size(), 1u);
  EXPECT_EQ(p.changes[0].replacements, 2u);
  // The run's replacement also changes the text, matching the two replacements the preview
  // counted.
  EXPECT_NE(ReplaceInContent(text, pairs), text);
}

TEST_F(Preview, PinyinByWordsAndInitialsAndScriptConversions) {
  struct Case {
    Conversion c;
    PinyinReading pinyin;
    // The two pinyin flags, as the cases show: the first reads the name as a word ("Chong" for 重
    // in 重庆), the second keeps only initials.
    std::string name, expected;
  } cases[] = {
      {Conversion::Pinyin, {}, "重庆.txt", "ZhongQing.txt"},  // each character alone, as always
      {Conversion::Pinyin, {true, false}, "重庆.txt", "ChongQing.txt"},
      {Conversion::Pinyin, {true, true}, "重庆.txt", "CQ.txt"},
      {Conversion::Pinyin, {false, true}, "中国.txt", "ZG.txt"},
      {Conversion::T2S, {}, "會議記錄.doc", "会议记录.doc"},
      {Conversion::S2TWP, {}, "软件.txt", "軟體.txt"},
      {Conversion::FullWidth, {}, "A1.txt", "Ａ１.txt"},
  };
  for (const auto& c : cases) {
    RenameQueue q = Rows({c.name});
    PreviewConversion(q, {c.c, "", c.pinyin}, fs);
    EXPECT_EQ(q[0].NewName, G(c.expected)) << c.name;
    // No file on the fake disk clashes, so each converted name is Ready.
    EXPECT_EQ(q[0].Verdict, RowVerdict::Ready) << c.name;
  }
}

TEST_F(Preview, RegexReplaceWritesNamesOrReportsThePattern) {
  fs.AddDir("/d/第1集.d");
  RenameQueue q = Rows({"第1集.mp4", "第12集.mp4", "第1集.d", "notes.txt"});
  // Both Chinese-number files become "E" + the digits; the directory 第1集.d is searched as a whole
  // name.
  PreviewRegexReplace(q, {G("第(\\d+)集"), "E$1", false, false}, DirectoryAtRowPath(q, fs), fs);
  EXPECT_EQ(NewNames(q), Gs({"E1.mp4", "E12.mp4", "E1.d", "notes.txt"}));  // a directory's whole name
  EXPECT_EQ(q[0].Verdict, RowVerdict::Ready);
  EXPECT_EQ(q[3].Verdict, RowVerdict::Unchanged);

  // The unclosed group fails to compile and gives an error instead of names.
  const RegexPreview bad = PreviewRegexReplace(q, {G("第(\\d+集"), "E$1", false, false},
                                               DirectoryAtRowPath(q, fs), fs);
  ASSERT_TRUE(bad.error);
  // The names the first call wrote are reset: every row is back to its original name and has no
  // verdict.
  for (const QueueItem& r : q) {  // nothing previewed until the pattern compiles
    EXPECT_EQ(r.NewName, r.OriginalName);
    EXPECT_EQ(r.Verdict, RowVerdict::NotPreviewed);
  }

  RenameQueue runaway = Rows({std::string(3000, 'a') + "b.txt"});
  const RegexPreview stopped =
      PreviewRegexReplace(runaway, {"(a+)+$", "x", false, false}, DirectoryAtRowPath(runaway, fs), fs);
  // The backtracking pattern hits its limit on the one row, which is counted as stopped and keeps
  // its name.
  EXPECT_EQ(stopped.stopped, 1u);
  EXPECT_EQ(runaway[0].NewName, runaway[0].OriginalName);
}
