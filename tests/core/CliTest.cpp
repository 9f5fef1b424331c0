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
  EXPECT_TRUE(d.Exists("我的文件.bmp"));
  // The directory test looks at the entry's own path.
  r = Cli(d, {"replace", "--find", "docs", "--with", "files", d / "my.docs"});
  EXPECT_EQ(r.out, "my.docs\tmy.files\n");
  d.WriteFile("MyFile.bmp", "");
  r = Cli(d, {"insert", "--text", "Img", "--at", "2", "MyFile.bmp"});
  EXPECT_EQ(r.out, "MyFile.bmp\tMImgyFile.bmp\n");
  r = Cli(d, {"replace", "--extension", "txt", "我的文件.bmp"});
  EXPECT_EQ(r.out, "我的文件.bmp\t我的文件.txt\n");
}

TEST(Cli, DeleteSettlesOverAllEntriesLikeTheWindow) {
  TempDir d;
  d.WriteFile("abcdef.txt", "");
  d.WriteFile("ab.txt", "");
  auto r = Cli(d, {"delete", "--count", "1", "--at", "9", "abcdef.txt", "ab.txt"});
  EXPECT_EQ(r.out, "abcdef.txt\tabdef.txt\nab.txt\tab.txt\n");
  r = Cli(d, {"delete", "--count", "9", "--at", "1", "abcdef.txt", "ab.txt"});
  EXPECT_EQ(r.out, "abcdef.txt\tdef.txt\nab.txt\tab.txt\n");
  r = Cli(d, {"delete", "--count", "2", "--from-end", "abcdef.txt"});
  EXPECT_EQ(r.out, "abcdef.txt\tabcd.txt\n");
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
  EXPECT_EQ(d.ReadFile("B.log"), "taken");
  EXPECT_EQ(d.ReadFile("b.log"), "b");
  EXPECT_EQ(d.ReadFile("a~bak.txt"), "a");
}

TEST(Cli, BadUsageExitsTwo) {
  TempDir d;
  d.WriteFile("a", "");
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"bogus", "a"},
      {"replace", "--find", "x", "a"},
      {"replace", "--find", "x", "--with", "y"},
      {"insert", "--text", "x", "--at", "2", "--append", "a"},
      {"delete", "--count", "z", "--at", "1", "a"},
      {"delete", "--count", "1", "--at", "1", "missing"},
      {"replace", "--extension", "x", "--backup", "a"},
      {"insert", "--text"},
  };
  for (const auto& args : bad) {
    const auto r = Cli(d, args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("Usage"), std::string::npos);
  }
  EXPECT_EQ(Cli(d, {"--help"}).status, 0);
  EXPECT_EQ(Cli(d, {"--version"}).out.rfind("ulmaro-rename 1.", 0), 0u);
}

TEST(Cli, EscapesKeepOneLinePerEntry) {
  EXPECT_EQ(EscapeNative("a\tb\nc\\d\xFF"), "a\\x09b\\x0Ac\\\\d\\xFF");
  EXPECT_EQ(EscapeNative("中文"), "中文");
  EXPECT_EQ(EscapeGb("\xD6\xD0\xD6"), "中\\xD6");
}

TEST(Cli, NumbersLikeTheWindow) {
  TempDir d;
  for (const char* n : {"a.txt", "b.txt", "c.doc"}) d.WriteFile(n, "");
  auto r = Cli(d, {"number", "--prefix", "img", "--width", "3", "--start", "1", "a.txt", "b.txt",
                   "c.doc"});
  EXPECT_EQ(r.out, "a.txt\timg001.txt\nb.txt\timg002.txt\nc.doc\timg003.doc\n");
  r = Cli(d, {"number", "--keep-name", "--step", "2", "a.txt", "b.txt"});
  EXPECT_EQ(r.out, "a.txt\t0a.txt\nb.txt\t2b.txt\n");
  r = Cli(d, {"number", "--letters", "--lower", "--start", "AZ", "a.txt", "b.txt"});
  EXPECT_EQ(r.out, "a.txt\taz.txt\nb.txt\tba.txt\n");
  r = Cli(d, {"number", "--start", "abc", "a.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "'abc' is not a valid integer value\n");
  EXPECT_TRUE(r.out.empty());
}

TEST(Cli, ConvertsCase) {
  TempDir d;
  d.WriteFile("hello big world.txt", "");
  auto r = Cli(d, {"convert", "upper-words", "--separator", "_", "hello big world.txt"});
  EXPECT_EQ(r.out, "hello big world.txt\tHello_Big_World.txt\n");
  r = Cli(d, {"convert", "swap", "hello big world.txt"});
  EXPECT_EQ(r.out, "hello big world.txt\tHELLO BIG WORLD.TXT\n");
  d.WriteFile("第十二集.mp4", "");
  r = Cli(d, {"convert", "chinese-to-digits", "--apply", "第十二集.mp4"});
  EXPECT_EQ(r.out, "第十二集.mp4\t第12集.mp4\t成功\n");
  r = Cli(d, {"convert", "digits-to-chinese", "第12集.mp4"});
  EXPECT_EQ(r.out, "第12集.mp4\t第十二集.mp四\n");
  d.WriteFile("中国.txt", "");
  EXPECT_EQ(Cli(d, {"convert", "pinyin", "中国.txt"}).out, "中国.txt\tZhongGuo.txt\n");
  EXPECT_EQ(Cli(d, {"convert", "sideways", "hello big world.txt"}).status, 2);
  EXPECT_EQ(Cli(d, {"convert", "--separator", "_", "hello big world.txt"}).status, 2);
}

TEST(Cli, ListAndContentRunTheTwoLists) {
  TempDir d;
  d.WriteFile("a.txt", "a\nb\n");
  d.WriteFile("readme", "ab");
  d.WriteFile("old.lst", "a.txt\nreadme\n");
  d.WriteFile("new.lst", "b\r\nnotes");
  auto r = Cli(d, {"list", "--old-list", "old.lst", "--new-list", "new.lst", "a.txt", "readme"});
  EXPECT_EQ(r.out, "a.txt\tb.txt\nreadme\tnotes\n");
  EXPECT_TRUE(d.Exists("a.txt"));

  d.WriteFile("pairs-old", "a\nb\n");
  d.WriteFile("pairs-new", "b\nc\n");
  d.MakeDir("dir");
  r = Cli(d, {"content", "--old-list", "pairs-old", "--new-list", "pairs-new", "--apply",
              "--backup", "a.txt", "dir", "readme"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a.txt\t成功\nreadme\t成功\n");
  EXPECT_EQ(d.ReadFile("a.txt"), "c\r\nc\r\n");
  EXPECT_EQ(d.ReadFile("a~bak.txt"), "a\nb\n");
  EXPECT_EQ(d.ReadFile("readme"), "cc");

  r = Cli(d, {"list", "--old-list", "old.lst", "--new-list", "new.lst", "--apply", "a.txt",
              "readme"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a.txt\tb.txt\t成功\nreadme\tnotes\t成功\n");
  EXPECT_EQ(d.ReadFile("notes"), "cc");

  d.WriteFile("short", "x\n");
  EXPECT_EQ(Cli(d, {"list", "--old-list", "old.lst", "--new-list", "short", "b.txt", "notes"}).status, 2);
  EXPECT_EQ(Cli(d, {"content", "--old-list", "old.lst", "--new-list", "new.lst", "b.txt"}).status, 2);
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
