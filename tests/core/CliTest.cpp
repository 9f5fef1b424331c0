#include <gtest/gtest.h>

#include <sstream>

#include "FakeFileSystem.h"
#include "TempDir.h"
#include "cli/Cli.h"
#include "platform/PosixFileSystem.h"

using namespace ulmaro;

namespace {
struct Run {
  int status;
  std::string out, err;
};

Run Cli(const TempDir& d, std::vector<std::string> args) {
  PosixFileSystem fs;
  const std::string before = fs.CurrentDirectory();
  fs.SetCurrentDirectory(d.path());
  std::ostringstream out, err;
  const int status = RunCli(args, fs, out, err);
  fs.SetCurrentDirectory(before);
  return {status, out.str(), err.str()};
}
}  // namespace

TEST(Cli, PreviewsWithoutTouchingAnything) {
  TempDir d;
  d.WriteFile("我的文件.bmp", "x");
  d.MakeDir("my.docs");
  auto r = Cli(d, {"replace", "--find", "文件", "--with", "图片", "我的文件.bmp"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "我的文件.bmp\t我的图片.bmp\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(d.Exists("我的文件.bmp"));
  // The directory test looks at the entry's own path.
  r = Cli(d, {"replace", "--find", "docs", "--with", "files", d / "my.docs"});
  EXPECT_EQ(r.out, "my.docs\tmy.files\n");
}

TEST(Cli, OptionsAsUsersWriteThem) {
  TempDir d;
  d.WriteFile("abcdef.txt", "");
  d.WriteFile("-x.txt", "");
  const std::vector<std::vector<std::string>> same = {
      {"delete", "--count", "2", "--at", "1", "abcdef.txt"},
      {"delete", "--count=2", "--at=1", "abcdef.txt"},
      {"delete", "abcdef.txt", "--at=1", "--count", "2"},
  };
  for (const auto& args : same) {
    const auto r = Cli(d, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "abcdef.txt\tcdef.txt\n");
  }
  auto r = Cli(d, {"insert", "--append", "--text=_1", "--", "-x.txt"});
  EXPECT_EQ(r.out, "-x.txt\t-x_1.txt\n");
  r = Cli(d, {"convert", "--separator=_", "upper-words", "abcdef.txt"});
  EXPECT_EQ(r.out, "abcdef.txt\tAbcdef.txt\n");
  r = Cli(d, {"insert", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--append"), std::string::npos);
  EXPECT_EQ(r.out.find("--old-list"), std::string::npos);
  EXPECT_NE(r.out.find("GB18030"), std::string::npos);
}

TEST(Cli, PreviewWarnsAndExitsOneWhenARowWouldFail) {
  TempDir d;
  for (const char* n : {"a.txt", "b.txt", "taken.txt", "x1.txt", "x2.txt"}) d.WriteFile(n, "");
  auto r = Cli(d, {"replace", "--find", "a", "--with", "taken", "a.txt", "b.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "a.txt\ttaken.txt\nb.txt\tb.txt\n");
  EXPECT_EQ(r.err,
            "ulmaro-rename: a.txt → taken.txt: 同一目录中已有其他项使用此新名 (another entry in the "
            "directory already has this name)\n");
  r = Cli(d, {"delete", "--count", "1", "--from-end", "x1.txt", "x2.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "x1.txt\tx.txt\nx2.txt\tx.txt\n");
  EXPECT_EQ(r.err.rfind("ulmaro-rename: x2.txt → x.txt: 与队列中前面一项的新名重复 (", 0), 0u) << r.err;
  r = Cli(d, {"insert", "--text", ".", "--at", "1", "b.txt"});
  EXPECT_EQ(r.status, 0);  // a warning only
  EXPECT_NE(r.err.find("(the new name starts with \".\""), std::string::npos) << r.err;
  EXPECT_TRUE(d.Exists("b.txt"));
}

TEST(Cli, ApplyRenamesBacksUpAndReportsFailures) {
  TempDir d;
  d.WriteFile("a.txt", "a");
  d.WriteFile("b.txt", "b");
  d.WriteFile("B.log", "taken");
  auto r = Cli(d, {"replace", "--extension", "log", "--apply", "--backup", "a.txt", "b.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a.txt\ta.log\t成功\nb.txt\tb.log\t成功\n");
  r = Cli(d, {"replace", "--find", "B", "--with", "b", "--apply", "B.log"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "B.log\tb.log\t失败\n");
  EXPECT_EQ(r.err, "ulmaro-rename: B.log → b.log: 目标名已存在 (the new name exists already)\n");
  EXPECT_EQ(d.ReadFile("B.log"), "taken");
  EXPECT_EQ(d.ReadFile("b.log"), "b");
  EXPECT_EQ(d.ReadFile("a~bak.txt"), "a");
}

TEST(Cli, BadUsageExitsTwo) {
  TempDir d;
  d.WriteFile("a", "");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "no rule"},
      {{"bogus", "a"}, "unknown rule: bogus"},
      {{"replace", "--find", "x", "a"}, "--find and --with"},
      {{"replace", "--find", "x", "--with", "y"}, "no PATH"},
      {{"insert", "--text", "x", "--at", "2", "--append", "a"}, "one of --at or --append"},
      {{"delete", "--count", "z", "--at", "1", "a"}, "--count needs an integer"},
      {{"delete", "--count", "1", "--at", "1", "missing"}, "not an entry: missing"},
      {{"replace", "--extension", "x", "--backup", "a"}, "--backup needs --apply"},
      {{"insert", "--text"}, "--text needs a value"},
      {{"insert", "--text", "x", "--text=y", "--append", "a"}, "--text given twice"},
      {{"insert", "--count", "1", "a"}, "unknown option for insert: --count"},
      {{"--apply", "replace", "--extension", "x", "a"}, "--apply goes after RULE"},
      {{"--find", "x"}, "RULE comes first"},
      {{"number", "--start", "abc", "a"}, "ulmaro-rename: --start: 'abc' is not a valid integer value\n"},
      {{"number", "--lower", "a"}, "--lower needs --letters"},
      {{"convert", "sideways", "a"}, "unknown convert mode: sideways"},
      {{"convert", "--separator", "_", "a"}, "no PATH given"},  // "a" is the MODE
      {{"convert", "swap", "--separator", "_", "a"}, "--separator goes with upper-words"},
  };
  for (const auto& c : cases) {
    const auto r = Cli(d, c.args);
    const std::string what = c.args.empty() ? "" : c.args[0] + " " + c.says;
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_TRUE(r.out.empty()) << what;
    EXPECT_EQ(r.err.rfind("ulmaro-rename: ", 0), 0u) << what;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Usage"), std::string::npos) << what;
  }
  const auto help = Cli(d, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* says : {"GB18030", "\"--\"", "even when they are not among the PATHs",
                           "--backup copies the PATHs", "a Chinese character 2"})
    EXPECT_NE(help.out.find(says), std::string::npos) << says;
  EXPECT_EQ(Cli(d, {"--version"}).out.rfind("ulmaro-rename 1.", 0), 0u);
}

TEST(Cli, EscapesKeepOneLinePerEntry) {
  EXPECT_EQ(EscapeNative("a\tb\nc\\d\xFF"), "a\\x09b\\x0Ac\\\\d\\xFF");
  EXPECT_EQ(EscapeNative("中文"), "中文");
  EXPECT_EQ(EscapeGb("\xD6\xD0\xD6"), "中\\xD6");
}

TEST(Cli, NumbersAndConverts) {
  TempDir d;
  for (const char* n : {"a.txt", "b.txt"}) d.WriteFile(n, "");
  auto r = Cli(d, {"number", "--letters", "--lower", "--start", "AZ", "a.txt", "b.txt"});
  EXPECT_EQ(r.out, "a.txt\taz.txt\nb.txt\tba.txt\n");
  d.WriteFile("第十二集.mp4", "");
  r = Cli(d, {"convert", "chinese-to-digits", "--apply", "第十二集.mp4"});
  EXPECT_EQ(r.out, "第十二集.mp4\t第12集.mp4\t成功\n");
}

TEST(Cli, ListAndContentRunTheTwoLists) {
  TempDir d;
  d.WriteFile("a.txt", "a\nb\n");
  d.WriteFile("readme", "ab");
  d.WriteFile("old.lst", "a.txt\nreadme\n");
  d.WriteFile("new.lst", "b\r\nnotes");
  auto r = Cli(d, {"list", "--old-list", "old.lst", "--new-list", "new.lst", "a.txt", "readme"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a.txt\tb.txt\nreadme\tnotes\n");
  EXPECT_TRUE(d.Exists("a.txt"));

  d.WriteFile("pairs-old", "a\nb\n");
  d.WriteFile("pairs-new", "b\nc\n");
  d.MakeDir("dir");
  r = Cli(d, {"content", "--old-list", "pairs-old", "--new-list", "pairs-new", "a.txt", "dir",
              "readme", "old.lst"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a.txt\t3\nreadme\t3\nold.lst\t4\n");
  EXPECT_EQ(d.ReadFile("a.txt"), "a\nb\n");
  r = Cli(d, {"content", "--old-list", "pairs-old", "--new-list", "pairs-new", "--apply",
              "--backup", "a.txt", "dir", "readme"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a.txt\t成功\nreadme\t成功\n");
  EXPECT_EQ(d.ReadFile("a.txt"), "c\nc\n");
  EXPECT_EQ(d.ReadFile("a~bak.txt"), "a\nb\n");
  EXPECT_EQ(d.ReadFile("readme"), "cc");

  // The entries the old list names are renamed, though the PATHs are others;
  // --backup copies the PATHs.
  d.WriteFile("p1", "1");
  d.WriteFile("p2", "2");
  r = Cli(d, {"list", "--old-list", "old.lst", "--new-list", "new.lst", "--apply", "--backup",
              "p1", "p2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a.txt\tb.txt\t成功\nreadme\tnotes\t成功\n");
  EXPECT_EQ(d.ReadFile("notes"), "cc");
  EXPECT_EQ(d.ReadFile("p1~bak"), "1");
  EXPECT_FALSE(d.Exists("a~bak.txt~bak.txt"));

  r = Cli(d, {"list", "--old-list", "old.lst", "--new-list", "new.lst", "--apply", "p1", "p2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "a.txt\tb.txt\t失败\nreadme\tnotes\t失败\n");
  EXPECT_NE(r.err.find("a.txt → b.txt: 原项不存在 (the entry is gone)"), std::string::npos);

  d.WriteFile("short", "x\n");
  EXPECT_EQ(Cli(d, {"list", "--old-list", "old.lst", "--new-list", "short", "b.txt", "notes"}).status, 2);
  r = Cli(d, {"content", "--old-list", "short", "--new-list", "short", "--apply", "b.txt", "dir"});
  EXPECT_EQ(r.status, 0);
}

TEST(Cli, ContentStopsAtAFileThatCannotBeWritten) {
  FakeFileSystem fs;
  fs.AddDir("/d");
  fs.AddFile("/d/old", "a\n");
  fs.AddFile("/d/new", "b\n");
  fs.AddFile("/d/1.txt", "a");
  fs.AddFile("/d/2.txt", "a");
  fs.AddFile("/d/3.txt", "a");
  fs.failWrite.insert("/d/2.txt");
  std::ostringstream out, err;
  const int status = RunCli({"content", "--old-list", "/d/old", "--new-list", "/d/new", "--apply",
                             "/d/1.txt", "/d/2.txt", "/d/3.txt"},
                            fs, out, err);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.str(), "1.txt\t成功\n");
  EXPECT_NE(err.str().find("2.txt"), std::string::npos);
  EXPECT_EQ(*fs.ReadFile("/d/2.txt"), "a");
  EXPECT_EQ(*fs.ReadFile("/d/3.txt"), "a");
}

TEST(Cli, EditPreviewsADiffAndWritesWithApply) {
  TempDir d;
  std::string text;
  for (int i = 1; i <= 12; ++i) text += "  line " + std::to_string(i) + "\n";
  d.WriteFile("a.txt", text);
  d.WriteFile("b.docx", "PK\x03\x04 x");
  d.MakeDir("sub");
  auto r = Cli(d, {"edit", "delete", "--trim", "--from-line", "2", "--to-line", "2", "a.txt", "b.docx",
                   "sub"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string path = d / "a.txt";
  EXPECT_EQ(r.out, "--- " + path + "\n+++ " + path +
                       "\n@@ -1,5 +1,5 @@\n   line 1\n-  line 2\n+line 2\n   line 3\n   line 4\n   line 5\n");
  EXPECT_NE(r.err.find("b.docx"), std::string::npos);
  EXPECT_EQ(d.ReadFile("a.txt"), text);

  // Lines 11..12 go; every trimmed line is paired with its old form.
  r = Cli(d, {"edit", "delete", "--from-line", "11", "--stat", "a.txt"});
  EXPECT_EQ(r.out, "a.txt\t-2\t+0\n");
  r = Cli(d, {"edit", "delete", "--trim", "--from-line", "12", "--to-line", "1", "--from-end", "a.txt"});
  EXPECT_NE(r.out.find("@@ -1,12 +1,12 @@\n-  line 1\n+line 1\n-  line 2\n"), std::string::npos);

  r = Cli(d, {"edit", "insert", "--text", "新", "--from-line", "13", "--apply", "--backup", "a.txt", "sub"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "a.txt\t成功\n");
  EXPECT_EQ(d.ReadFile("a.txt"), text + "新\n");
  EXPECT_EQ(d.ReadFile("a~bak.txt"), text);
  r = Cli(d, {"edit", "delete", "--drop-blank", "--apply", "a.txt"});
  EXPECT_EQ(r.out, "a.txt\t未改变\n");
}

TEST(Cli, EditExtractNamesLikeEveryRule) {
  TempDir d;
  d.WriteFile("a.txt", "\n  标题:一 \nbody\n");
  d.WriteFile("z.bin", std::string("a\0b", 3));
  auto r = Cli(d, {"edit", "extract", "a.txt", "z.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "a.txt\t标题一.txt\nz.bin\tz.bin\n");  // ":" cannot stand in a name
  EXPECT_NE(r.err.find("z.bin"), std::string::npos);
  r = Cli(d, {"edit", "extract", "--from-line", "3", "--apply", "a.txt"});
  EXPECT_EQ(r.out, "a.txt\tbody.txt\t成功\n");
  EXPECT_TRUE(d.Exists("body.txt"));
}

TEST(Cli, EditRefusesOptionsThatDoNotFit) {
  TempDir d;
  d.WriteFile("a.txt", "a\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"edit", "delete", "a.txt"},            // nothing to delete
        {"edit", "insert", "a.txt"},                                     // no text
        {"edit", "insert", "--text", "a\nb", "--from-char", "2", "a.txt"},
        {"edit", "extract", "--trim", "a.txt"},
        {"edit", "extract", "--to-line", "2", "a.txt"},
        {"edit", "rotate", "a.txt"},
        {"edit", "delete", "--trim", "--stat", "--apply", "a.txt"},
        {"edit"}}) {
    const auto r = Cli(d, args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(d.ReadFile("a.txt"), "a\n");
}
