/*
 * Tests the command line's rows, messages and exit codes: 0 for success, 1 when a row fails or
 * cannot be done, and 2 for bad usage. Most tests run RunCli in-process through Cli inside a
 * TempDir. Tests that write a journal point XDG_STATE_HOME at a fresh TempDir through ScopedEnv,
 * so that runs, history and undo stay within the test. Several tests start the built program as a
 * child and interrupt it by SIGINT or by closing its pipe. They check that what it printed matches
 * what it did on disk and in the journal. One test uses FakeFileSystem to make a single write
 * fail.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

#include "FakeFileSystem.h"
#include "CliRunner.h"
#include "TempDir.h"
#include "cli/Cli.h"
#include "platform/PosixFileSystem.h"
#include "platform/PrivateFiles.h"
#include "run/Journal.h"

using namespace ulmaro;

namespace {
}  // namespace

TEST(Cli, PreviewsWithoutTouchingAnything) {
  TempDir d;
  d.WriteFile("我的文件.bmp", "x");
  d.MakeDir("my.docs");
  // A preview prints "old TAB new" for each entry and exits 0; only "文件" inside the stem changes,
  // and the file keeps its old name on disk.
  auto r = Cli(d, {"replace", "--find", "文件", "--with", "图片", "我的文件.bmp"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "我的文件.bmp\t我的图片.bmp\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(d.Exists("我的文件.bmp"));
  // The directory test looks at the entry's own path.
  r = Cli(d, {"replace", "--find", "docs", "--with", "files", (d / "my.docs").bytes()});
  EXPECT_EQ(r.out, "my.docs\tmy.files\n");
}

TEST(Cli, OptionsAsUsersWriteThem) {
  TempDir d;
  d.WriteFile("abcdef.txt", "");
  d.WriteFile("-x.txt", "");
  // Separate and "="-joined option values must give the same row; the expected "cdef.txt" shows
  // that --at 1 with --count 2 removes "ab", the first two characters.
  const std::vector<std::vector<std::string>> same = {
      {"delete", "--count", "2", "--at", "1", "abcdef.txt"},
      {"delete", "--count=2", "--at=1", "abcdef.txt"},
  };
  for (const auto& args : same) {
    const auto r = Cli(d, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "abcdef.txt\tcdef.txt\n");
  }
  // "--" makes "-x.txt" a PATH; --append puts the text at the end of the stem, before ".txt".
  auto r = Cli(d, {"insert", "--append", "--text=_1", "--", "-x.txt"});
  EXPECT_EQ(r.out, "-x.txt\t-x_1.txt\n");
  r = Cli(d, {"convert", "--separator=_", "upper-words", "abcdef.txt"});
  EXPECT_EQ(r.out, "abcdef.txt\tAbcdef.txt\n");
  r = Cli(d, {"convert", "upper-words", "--separator=_", "abcdef.txt"});  // options follow the mode too
  EXPECT_EQ(r.out, "abcdef.txt\tAbcdef.txt\n");
  // Each rule's --help describes only its own options: insert's help names --append but not the
  // list rule's --old-list.
  r = Cli(d, {"insert", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--append"), std::string::npos);
  EXPECT_EQ(r.out.find("--old-list"), std::string::npos);
  EXPECT_NE(r.out.find("GB18030"), std::string::npos);
}

TEST(Cli, TheFirstPathEndsTheOptions) {
  // A shell pattern also matches files named like options: from the first
  // PATH on, and after "--", every argument is a PATH.
  TempDir d;
  for (const char* n : {"a.txt", "--apply", "--backup"}) d.WriteFile(n, "");
  const TempDir state;
  const ScopedEnv env("XDG_STATE_HOME", state.path());
  // a.txt is the first PATH, so the "--apply" and "--backup" after it are PATHs too: the run stays
  // a preview, and only the "a" in each name becomes "Q".
  auto r = Cli(d, {"replace", "--find", "a", "--with", "Q", "a.txt", "--apply", "--backup"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "a.txt\tQ.txt\n--apply\t--Qpply\n--backup\t--bQckup\n");
  EXPECT_TRUE(d.Exists("a.txt"));
  EXPECT_TRUE(d.Exists("--apply"));
  // After "--" even the first argument is a PATH, and rows keep the order in which the PATHs were
  // given.
  r = Cli(d, {"replace", "--find", "a", "--with", "Q", "--", "--apply", "a.txt"});
  EXPECT_EQ(r.out, "--apply\t--Qpply\na.txt\tQ.txt\n");
  EXPECT_TRUE(d.Exists("a.txt"));
  // Here a.txt ends the options, so "--at=1" is looked up as an entry, and the usage error exits
  // 2.
  r = Cli(d, {"delete", "a.txt", "--at=1", "--count", "2"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("not an entry: --at=1"), std::string::npos) << r.err;
  const auto help = Cli(d, {"--help"});
  EXPECT_NE(help.out.find("\"./*\""), std::string::npos);
}

TEST(Cli, PreviewWarnsAndExitsOneWhenARowWouldFail) {
  TempDir d;
  for (const char* n : {"a.txt", "b.txt", "taken.txt", "x1.txt", "x2.txt"}) d.WriteFile(n, "");
  // a.txt would take the name of the existing taken.txt; b.txt holds no "a" and keeps its name.
  // The preview still prints both rows but exits 1, with the reason on standard error.
  auto r = Cli(d, {"replace", "--find", "a", "--with", "taken", "a.txt", "b.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "a.txt\ttaken.txt\nb.txt\tb.txt\n");
  EXPECT_EQ(r.err,
            "ulmaro-rename: a.txt → taken.txt: 同一目录中已有其他项使用此新名 (another entry in the "
            "directory already has this name)\n");
  // Deleting the last stem character maps both x1.txt and x2.txt to x.txt; the second row is the
  // one reported, as a duplicate of an earlier row in the queue.
  r = Cli(d, {"delete", "--count", "1", "--from-end", "x1.txt", "x2.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "x1.txt\tx.txt\nx2.txt\tx.txt\n");
  EXPECT_EQ(r.err.rfind("ulmaro-rename: x2.txt → x.txt: 与队列中前面一项的新名重复 (", 0), 0u) << r.err;
  // Inserting "." at position 1 gives ".b.txt", a name starting with a dot.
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
  // --extension turns ".txt" into ".log"; --backup copies each PATH first, with "~bak" placed
  // before the extension, as a~bak.txt shows.
  auto r = Cli(d, {"replace", "--extension", "log", "--apply", "--backup", "a.txt", "b.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a.txt\ta.log\t成功\nb.txt\tb.log\t成功\n");
  // b.log exists from the run above, so B.log → b.log fails instead of replacing it, and neither
  // file's content changes.
  r = Cli(d, {"replace", "--find", "B", "--with", "b", "--apply", "B.log"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "B.log\tb.log\t失败\n");
  EXPECT_EQ(r.err, "ulmaro-rename: B.log → b.log: 目标名已存在 (the new name exists already)\n");
  EXPECT_EQ(d.ReadFile("B.log"), "taken");
  EXPECT_EQ(d.ReadFile("b.log"), "b");
  EXPECT_EQ(d.ReadFile("a~bak.txt"), "a");
}

TEST(Cli, ManyPathsInOneDirectory) {
  // Past a few dozen PATHs in one directory their kinds come from a
  // listing: a directory still counts as one, a missing name still stops.
  TempDir d;
  std::vector<std::string> args = {"replace", "--find", "docs", "--with", "files"};
  for (int i = 0; i < 100; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    d.WriteFile(name, "x");
    args.push_back(name);
  }
  d.MakeDir("zz.docs");
  args.push_back("zz.docs");
  auto r = Cli(d, args);
  EXPECT_EQ(r.status, 0);
  // Only the directory matches, because the whole directory name is searched and "docs" sits after
  // its dot; no f*.txt name holds "docs".
  EXPECT_NE(r.out.find("\nzz.docs\tzz.files\n"), std::string::npos);
  // A single missing name among 101 still makes a usage error with exit 2.
  args.push_back("nope");
  r = Cli(d, args);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("not an entry: nope"), std::string::npos);

  // Applied at once, the new names are made while the listing is read,
  // each entry taken for a file until known: the directory still changes
  // its whole name, a file only its stem.
  const TempDir state;
  const ScopedEnv env("XDG_STATE_HOME", state.path());
  // With --all every "." in the searched part becomes "_": zz.docs becomes zz_docs, while f99.txt,
  // whose stem has no dot, keeps its name.
  args = {"replace", "--find", ".", "--with", "_", "--all", "--apply"};
  for (int i = 0; i < 100; ++i) args.push_back("f" + std::to_string(i) + ".txt");
  args.push_back("zz.docs");
  r = Cli(d, args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(d.Exists("zz_docs"));
  EXPECT_TRUE(d.Exists("f99.txt"));
}

TEST(Cli, BadUsageExitsTwo) {
  TempDir d;
  d.WriteFile("a", "");
  d.WriteFile("b", "");
  // Both --start overflows exceed the range -2147483648 to 2147483647: 2147483647 over two PATHs
  // ends at 2147483648, and -2147483648 stepping -1 ends at -2147483649.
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
      {{"insert", "--text", "x", "--at", "-1", "a"}, "--at cannot be negative"},
      {{"delete", "--count", "-1", "--at", "1", "a"}, "--count cannot be negative"},
      {{"number", "--width", "-3", "a"}, "--width takes an integer from 1 to 999999"},
      {{"number", "--width", "999999999999", "a"}, "--width takes an integer from 1 to 999999"},
      {{"number", "--start", "2147483647", "a", "b"}, "the last number, 2147483648, is outside"},
      {{"number", "--start", "-2147483648", "--step", "-1", "a", "b"}, "the last number, -2147483649"},
  };
  // Every bad usage must exit 2, print nothing on standard output, and write the program's prefix,
  // the expected message and the usage text to standard error.
  for (const auto& c : cases) {
    const auto r = Cli(d, c.args);
    // Labels a failing case by its rule and its expected message; the empty case has no rule, so
    // it gets an empty label.
    const std::string what = c.args.empty() ? "" : c.args[0] + " " + c.says;
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_TRUE(r.out.empty()) << what;
    EXPECT_EQ(r.err.rfind("ulmaro-rename: ", 0), 0u) << what;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Usage"), std::string::npos) << what;
  }
  // The main help must mention GB18030, the "--" separator, how --backup chooses what to copy, and
  // how wide a Chinese character counts.
  const auto help = Cli(d, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* says : {"GB18030", "\"--\"", "even when they are not among the PATHs",
                           "--backup copies the PATHs", "a Chinese character 2"})
    EXPECT_NE(help.out.find(says), std::string::npos) << says;
  // content's help explains line breaks without naming CR LF.
  const auto content = Cli(d, {"content", "--help"});
  EXPECT_EQ(content.out.find("CR LF"), std::string::npos);
  EXPECT_NE(content.out.find("keeps its own line break"), std::string::npos);
  EXPECT_NE(Cli(d, {"number", "--help"}).out.find("-2147483648 to 2147483647"), std::string::npos);
  // The largest start is a start all the same.
  EXPECT_EQ(Cli(d, {"number", "--start", "2147483647", "a"}).out, "a\t2147483647\n");
  EXPECT_EQ(Cli(d, {"--version"}).out.rfind("ulmaro-rename 1.", 0), 0u);
}

TEST(Cli, EscapesKeepOneLinePerEntry) {
  // Tab, newline, backslash and a byte that is not valid UTF-8 are escaped so that each entry
  // stays on one output line: backslash is doubled and the others become \xHH.
  EXPECT_EQ(EscapeNative("a\tb\nc\\d\xFF"), "a\\x09b\\x0Ac\\\\d\\xFF");
  // Valid UTF-8 passes through unchanged.
  EXPECT_EQ(EscapeNative("中文"), "中文");
  // Per the expected text, the first two bytes print as one character, and the trailing single
  // byte, which completes none, is escaped.
  EXPECT_EQ(EscapeGb("\xD6\xD0\xD6"), "中\\xD6");
}

TEST(Cli, NumbersAndConverts) {
  TempDir d;
  for (const char* n : {"a.txt", "b.txt"}) d.WriteFile(n, "");
  // Letter numbers count like base 26: after "az" comes "ba", printed in lowercase because of
  // --lower.
  auto r = Cli(d, {"number", "--letters", "--lower", "--start", "AZ", "a.txt", "b.txt"});
  EXPECT_EQ(r.out, "a.txt\taz.txt\nb.txt\tba.txt\n");
  d.WriteFile("第十二集.mp4", "");
  // chinese-to-digits turns the numeral 十二 into 12 and leaves the rest of the name as it was.
  r = Cli(d, {"convert", "chinese-to-digits", "--apply", "第十二集.mp4"});
  EXPECT_EQ(r.out, "第十二集.mp4\t第12集.mp4\t成功\n");
}

TEST(Cli, ListAndContentRunTheTwoLists) {
  TempDir d;
  d.WriteFile("a.txt", "a\nb\n");
  d.WriteFile("readme", "ab");
  d.WriteFile("old.lst", "a.txt\nreadme\n");
  d.WriteFile("new.lst", "b\r\nnotes");
  // The old list names a.txt and readme, and the new list gives "b" and "notes" despite its CR LF
  // break and missing final newline; a.txt keeps its extension, so it becomes b.txt.
  auto r = Cli(d, {"list", "--old-list", "old.lst", "--new-list", "new.lst", "a.txt", "readme"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a.txt\tb.txt\nreadme\tnotes\n");
  EXPECT_TRUE(d.Exists("a.txt"));

  d.WriteFile("pairs-old", "a\nb\n");
  d.WriteFile("pairs-new", "b\nc\n");
  d.MakeDir("dir");
  // content replaces text inside the files using the pairs a→b and b→c; the directory gets no row,
  // and the preview leaves a.txt as it was.
  r = Cli(d, {"content", "--old-list", "pairs-old", "--new-list", "pairs-new", "a.txt", "dir",
              "readme", "old.lst"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a.txt\t3\nreadme\t3\nold.lst\t4\n");
  EXPECT_EQ(d.ReadFile("a.txt"), "a\nb\n");
  // With --apply, a→b and then b→c turn both lines of a.txt into "c" and readme's "ab" into "cc";
  // a.txt is backed up as a~bak.txt.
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
  // notes is the renamed readme, still holding "cc" from the content run.
  EXPECT_EQ(d.ReadFile("notes"), "cc");
  EXPECT_EQ(d.ReadFile("p1~bak"), "1");
  // Backups are made only of p1 and p2, not of the renamed entries.
  EXPECT_FALSE(d.Exists("a~bak.txt~bak.txt"));

  // The old names are gone after the run above, so each row fails and the run exits 1.
  r = Cli(d, {"list", "--old-list", "old.lst", "--new-list", "new.lst", "--apply", "p1", "p2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "a.txt\tb.txt\t失败\nreadme\tnotes\t失败\n");
  EXPECT_NE(r.err.find("a.txt → b.txt: 原项不存在 (the entry is gone)"), std::string::npos);

  d.WriteFile("short", "x\n");
  // The lists differ in length, one line against two, which is a usage error.
  EXPECT_EQ(Cli(d, {"list", "--old-list", "old.lst", "--new-list", "short", "b.txt", "notes"}).status, 2);
  // A pair that maps "x" to itself is accepted, and the run exits 0.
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
  // The write of 2.txt fails, so the run stops: only 1.txt is reported done, 2.txt is named on
  // standard error, and 3.txt keeps its content.
  fs.failWrite.insert("/d/2.txt");
  std::ostringstream out, err;
  const int status = RunCli({"content", "--old-list", "/d/old", "--new-list", "/d/new", "--apply",
                             "/d/1.txt", "/d/2.txt", "/d/3.txt"},
                            fs, out, err);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.str(), "1.txt\t成功\n");
  EXPECT_NE(err.str().find("2.txt"), std::string::npos);
  EXPECT_EQ(*fs.ReadFile("/d/2.txt"_native), "a");
  EXPECT_EQ(*fs.ReadFile("/d/3.txt"_native), "a");
}

TEST(Cli, HistoryListsRunsAndUndoRestoresThemOnce) {
  TempDir d, state;
  const ScopedEnv env("XDG_STATE_HOME", state.path());
  d.WriteFile("a1", "1");
  d.WriteFile("a2", "2");
  // With an empty state directory no run exists yet, so undo exits 1.
  EXPECT_EQ(Cli(d, {"undo"}).status, 1);  // nothing to undo yet
  auto r = Cli(d, {"replace", "--find", "a", "--with", "b", "--apply", "a1", "a2"});
  ASSERT_EQ(r.status, 0) << r.err;

  r = Cli(d, {"history"});
  EXPECT_EQ(r.status, 0);
  // Splits one history row at each tab.
  const auto tabs = [](const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    return fields;
  };
  auto fields = tabs(r.out.substr(0, r.out.find('\n')));
  // A history row has 9 fields: fields[0] is the run id and fields[2] the directory; from
  // fields[3] come three counts, the end state, the source "cli", and the rule with its options
  // quoted.
  ASSERT_EQ(fields.size(), 9u) << r.out;
  const std::string runId = fields[0];
  EXPECT_EQ(fields[2], d.path());
  EXPECT_EQ((std::vector<std::string>(fields.begin() + 3, fields.end())),
            (std::vector<std::string>{"2", "2", "0", "complete", "cli",
                                      "replace --find \"a\" --with \"b\""}));

  // A preview touches nothing; rows come in the order they are undone.
  r = Cli(d, {"undo"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The run renamed a1 before a2, and undo reverses that order.
  EXPECT_EQ(r.out, "b2\ta2\nb1\ta1\n");
  EXPECT_TRUE(d.Exists("b1"));

  // A 15-character prefix of the run id is enough to pick the run.
  r = Cli(d, {"undo", runId.substr(0, 15), "--apply"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "b2\ta2\t成功\nb1\ta1\t成功\n");
  EXPECT_EQ(d.ReadFile("a1"), "1");
  EXPECT_EQ(d.ReadFile("a2"), "2");
  EXPECT_FALSE(d.Exists("b1"));

  r = Cli(d, {"undo", runId, "--apply"});  // the second time does nothing
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("undone already"), std::string::npos) << r.err;
  EXPECT_EQ(d.ReadFile("a1"), "1");

  // The newest run, the undo, is listed first: its end state names the run it undid, and the
  // undone run's row names the undo's id.
  r = Cli(d, {"history"});
  fields = tabs(r.out.substr(0, r.out.find('\n')));
  ASSERT_EQ(fields.size(), 9u);
  EXPECT_EQ(fields[6], "complete, undo of " + runId);
  EXPECT_NE(r.out.find("complete, undone by " + fields[0]), std::string::npos) << r.out;

  // Nothing is left for a bare undo; the undo is redone only by its id.
  r = Cli(d, {"undo", "--apply"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nothing to undo"), std::string::npos) << r.err;
  EXPECT_TRUE(d.Exists("a1") && d.Exists("a2"));
  // Undoing the undo by its id renames a1 and a2 back to b1 and b2.
  r = Cli(d, {"undo", fields[0], "--apply"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(d.Exists("b1") && d.Exists("b2"));

  // Two run ids or an unknown option are usage errors (2); an id that matches no run fails with 1.
  EXPECT_EQ(Cli(d, {"undo", "x", "y"}).status, 2);
  EXPECT_EQ(Cli(d, {"undo", "--bogus"}).status, 2);
  EXPECT_EQ(Cli(d, {"undo", "no-such-run"}).status, 1);
}

TEST(Cli, UndoSkipsAnEntryThatIsNoLongerTheRunsOwn) {
  TempDir d, state;
  const ScopedEnv env("XDG_STATE_HOME", state.path());
  d.WriteFile("a1", "1");
  d.WriteFile("a2", "2");
  ASSERT_EQ(Cli(d, {"replace", "--find", "a", "--with", "b", "--apply", "a1", "a2"}).status, 0);
  ::unlink((d / "b2").c_str());
  d.WriteFile("b2", "stranger");  // another entry under the run's name
  // Undo refuses b2 → a2, leaves the stranger in place and does not create a2; it still restores
  // b1 → a1 and exits 1.
  auto r = Cli(d, {"undo", "--apply"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "b2\ta2\t失败\nb1\ta1\t成功\n");
  EXPECT_NE(r.err.find("b2 → a2: "), std::string::npos) << r.err;
  EXPECT_EQ(d.ReadFile("b2"), "stranger");
  EXPECT_FALSE(d.Exists("a2"));
  EXPECT_EQ(d.ReadFile("a1"), "1");
}

TEST(Cli, NothingIsRenamedWithoutAJournal) {
  TempDir d;
  // XDG_STATE_HOME names a regular file, so no journal directory can be made under it.
  d.WriteFile("state", "a file where the state directory should be");
  const ScopedEnv env("XDG_STATE_HOME", (d / "state").bytes());
  d.WriteFile("a1", "1");
  d.WriteFile("old", "a1\n");
  d.WriteFile("new", "c1\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"replace", "--find", "a", "--with", "b", "--apply", "a1"},
        std::vector<std::string>{"list", "--old-list", "old", "--new-list", "new", "--apply", "a1"}}) {
    // Both a renaming rule and list refuse to apply without a journal: exit 1, no rows, and a1 is
    // untouched.
    const auto r = Cli(d, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cannot write the run journal"), std::string::npos) << r.err;
    EXPECT_TRUE(d.Exists("a1"));
  }
}

TEST(Cli, RowsTheJournalCouldNotRecordSaySo) {
  // The journal fills the room left for it part way: each row not renamed
  // for want of it names the journal as the reason.
  TempDir d, state;
  const ScopedEnv env("XDG_STATE_HOME", state.path());
  // Suffixes from 100000 give every name six digits, so every row has the same length.
  const int n = 3000;
  std::vector<std::string> args = {"replace", "--find", "f", "--with", "g", "--apply"};
  for (int i = 0; i < n; ++i) {
    args.push_back("f" + std::to_string(100000 + i));
    d.WriteFile(args.back(), "");
  }
  // The limit object lives only inside the lambda, around this one Cli call, and is gone before
  // the checks run.
  const auto r = [&] {
    const FileSizeLimit limit(20000);
    return Cli(d, args);
  }();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("无法写入日志，此项未改名 (the run journal could not be written"), std::string::npos)
      << r.err.substr(0, 500);
  // No row may fail for any other reason.
  EXPECT_EQ(r.err.find("其他错误"), std::string::npos);
  std::istringstream lines(r.out);
  int failed = 0, row = 0;
  // Rows come in PATH order; a row is done only if it reads "成功", and then its g-name must exist
  // on disk, otherwise it must not.
  for (std::string line; std::getline(lines, line); ++row) {
    const std::string suffix = std::to_string(100000 + row);
    const bool done = line == "f" + suffix + "\tg" + suffix + "\t成功";
    failed += !done;
    EXPECT_EQ(d.Exists("g" + suffix), done) << line;
  }
  // Every PATH still gets a row, and at least one of them was refused.
  EXPECT_EQ(row, n);
  EXPECT_GT(failed, 0);
}

// The real program, stopped by SIGINT soon after its first row: every row it
// printed is done on disk and in the journal, and no other.
namespace {

// Runs a long renaming run of the real program and stops it once it has
// printed a row: by SIGINT, or by closing the pipe it prints into. Every
// row it did is journaled, the run ends "stopped", and undo puts every name
// back; after SIGINT, the rows printed are exactly the rows done.
void StopARunningRun(bool closeThePipe) {
  TempDir d, state;
  const ScopedEnv env("XDG_STATE_HOME", state.path());
  // More rows than a pipe holds: the program blocks on its output until read.
  const int n = 20000;
  // args[0] is the program that StartIn executes; "--" keeps every name a PATH.
  std::vector<std::string> args = {ULMARO_RENAME_BINARY, "replace", "--find", "f", "--with", "g",
                                   "--apply", "--"};
  for (int i = 0; i < n; ++i) {
    const std::string name = "f" + std::to_string(100000 + i);
    d.WriteFile(name, "");
    args.push_back(name);
  }
  int stdoutFd = -1;
  const pid_t child = StartIn(d, args, stdoutFd);
  ASSERT_GE(child, 0);
  const std::string printed = ReadStoppingAtTheFirstRow(stdoutFd, child, closeThePipe);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // SIGINT gives exit 130 (128 + SIGINT); losing the reader gives 128 + SIGPIPE, and in both cases
  // the program exits normally instead of dying by the signal, as WIFEXITED requires.
  EXPECT_EQ(WEXITSTATUS(status), closeThePipe ? 128 + SIGPIPE : 130);

  // What was read when the pipe closed may end inside a row.
  std::string shown = printed;
  // With closeThePipe, reading stopped only after a newline had arrived, so rfind finds one, and
  // the partial row after it is dropped.
  if (closeThePipe) shown.erase(shown.rfind('\n') + 1);
  std::istringstream lines(shown);
  std::size_t rows = 0;
  // Printed rows must be the first PATHs, in order, each one a success.
  for (std::string line; std::getline(lines, line); ++rows) {
    const std::string from = "f" + std::to_string(100000 + rows);
    const std::string to = "g" + std::to_string(100000 + rows);
    ASSERT_EQ(line, from + "\t" + to + "\t成功");
  }
  ASSERT_GT(rows, 0u);
  // Rows done after the reader went away were never read.
  if (closeThePipe)
    while (rows < static_cast<std::size_t>(n) && d.Exists("g" + std::to_string(100000 + rows))) ++rows;
  // The stop must come before the last PATH has been renamed.
  ASSERT_LT(rows, static_cast<std::size_t>(n));
  // Exactly the first `rows` entries carry their new names, and every later entry keeps its old
  // one.
  for (int i = 0; i < n; ++i) {
    const bool done = static_cast<std::size_t>(i) < rows;
    const std::string suffix = std::to_string(100000 + i);
    ASSERT_EQ(d.Exists("g" + suffix), done) << i;
    ASSERT_EQ(d.Exists("f" + suffix), !done) << i;
  }
  // The test made a single run, so the journal lists one entry.
  const auto runs = ListRuns(DefaultJournalDirectory(), nullptr);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_GE(runs[0].rows, rows);  // announced ahead; the rows not tried have no outcome
  EXPECT_EQ(runs[0].renamed, rows);
  EXPECT_EQ(runs[0].failed, 0u);
  EXPECT_EQ(runs[0].end, RunEnd::Stopped);

  // And the undo puts every name back.
  const auto undo = Cli(d, {"undo", "--apply"});
  EXPECT_EQ(undo.status, 0) << undo.err;
  // After undo, every one of the 20000 old names exists again.
  for (int i = 0; i < n; ++i) ASSERT_TRUE(d.Exists("f" + std::to_string(100000 + i))) << i;
}

}  // namespace

TEST(Cli, AnInterruptedRunPrintsWhatItDid) { StopARunningRun(false); }

TEST(Cli, ARunWhoseReaderGoesAwayStopsCleanly) { StopARunningRun(true); }

namespace {

// The real program, run in `dir` with its standard output on `outFd` (-1:
// closed): its exit status and what it wrote on standard error.
std::pair<int, std::string> RunProgram(const std::string& dir, const std::vector<std::string>& args,
                                       int outFd) {
  int err[2];
  if (::pipe(err) != 0) return {-1, ""};
  const pid_t child = ::fork();
  // In the child, standard output goes to outFd or is closed, and standard error goes to the pipe.
  if (child == 0) {
    if (outFd >= 0) ::dup2(outFd, 1);
    else ::close(1);
    ::dup2(err[1], 2);
    ::close(err[0]);
    ::close(err[1]);
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    // The program path goes in front of the arguments as argv[0].
    std::vector<std::string> all = {ULMARO_RENAME_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(121);
  }
  ::close(err[1]);
  std::string said;
  char buf[4096];
  // Reads standard error until end of file, retrying any read cut short by a signal.
  for (ssize_t got; (got = ::read(err[0], buf, sizeof buf)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    said.append(buf, static_cast<std::size_t>(got));
  }
  ::close(err[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal is reported as 128 plus the signal number.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), said};
}

// Starts a long content or edit run of the real program over files holding
// "a\n" and stops it by SIGINT once it has printed a row: the files printed
// are exactly the files rewritten (to `rewritten`), and the run exits 130.
void StopARewritingRun(const std::vector<std::string>& rule, const std::string& rewritten) {
  TempDir d;
  // Long names: rows fill the pipe and the program's buffer after a few
  // hundred files, so that it waits for the reader well before its end.
  const std::string stem(240, 'f');
  // Each name is 240 "f"s plus six digits, 246 characters in all.
  const int n = 1500;
  std::vector<std::string> args = {ULMARO_RENAME_BINARY};
  args.insert(args.end(), rule.begin(), rule.end());
  args.insert(args.end(), {"--apply", "--"});
  for (int i = 0; i < n; ++i) {
    args.push_back(stem + std::to_string(100000 + i));
    d.WriteFile(args.back(), "a\n");
  }
  int stdoutFd = -1;
  const pid_t child = StartIn(d, args, stdoutFd);
  ASSERT_GE(child, 0);
  const std::string printed = ReadStoppingAtTheFirstRow(stdoutFd, child, false);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  std::istringstream lines(printed);
  int rows = 0;
  // Each printed row names the next file in PATH order, followed by success.
  for (std::string line; std::getline(lines, line); ++rows)
    ASSERT_EQ(line, stem + std::to_string(100000 + rows) + "\t成功");
  ASSERT_GT(rows, 0);
  ASSERT_LT(rows, n);
  // The first `rows` files hold the rewritten text, and the rest still hold "a\n".
  for (int i = 0; i < n; ++i)
    ASSERT_EQ(d.ReadFile(stem + std::to_string(100000 + i)), i < rows ? rewritten : "a\n") << i;
}

}  // namespace

TEST(Cli, AnInterruptedContentRunPrintsEachFileItRewrote) {
  TempDir lists;
  // With the pair a→b, each file's "a\n" becomes "b\n".
  lists.WriteFile("old", "a\n");
  lists.WriteFile("new", "b\n");
  StopARewritingRun({"content", "--old-list", (lists / "old").bytes(), "--new-list", (lists / "new").bytes()},
                    "b\n");
}

TEST(Cli, AnInterruptedEditPrintsEachFileItRewrote) {
  StopARewritingRun({"edit", "insert", "--text", "b", "--from-line", "1"}, "b\na\n");
}

TEST(Cli, AnOutputThatCannotBeWrittenFailsTheRun) {
  TempDir d;
  d.WriteFile("a.txt", "");
  // Every write to /dev/full fails with "No space left on device".
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"replace", "--find", "a", "--with", "b", "a.txt"}}) {
    const auto [status, err] = RunProgram(d.path(), args, full);
    EXPECT_EQ(status, 1) << args[0];
    EXPECT_NE(err.find("write error on standard output: No space left on device"), std::string::npos) << err;
  }
  ::close(full);
  // With standard output closed, even --version fails to write, and the run exits 1.
  const auto [status, err] = RunProgram(d.path(), {"--version"}, -1);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("write error on standard output"), std::string::npos) << err;
}

TEST(Cli, EditPreviewsADiffAndWritesWithApply) {
  TempDir d;
  std::string text;
  // Twelve lines, each indented by two spaces.
  for (int i = 1; i <= 12; ++i) text += "  line " + std::to_string(i) + "\n";
  d.WriteFile("a.txt", text);
  d.WriteFile("b.docx", "PK\x03\x04 x");
  d.MakeDir("sub");
  auto r = Cli(d, {"edit", "delete", "--trim", "--from-line", "2", "--to-line", "2", "a.txt", "b.docx",
                   "sub"});
  // b.docx is named on standard error, and the directory produces no diff.
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string path = "a.txt";  // labelled as the PATH was given, as diff does
  EXPECT_EQ(r.out, "--- " + path + "\n+++ " + path +
                       "\n@@ -1,5 +1,5 @@\n   line 1\n-  line 2\n+line 2\n   line 3\n   line 4\n   line 5\n");
  EXPECT_NE(r.err.find("b.docx"), std::string::npos);
  EXPECT_EQ(d.ReadFile("a.txt"), text);

  // Lines 11..12 go; every trimmed line is paired with its old form.
  r = Cli(d, {"edit", "delete", "--from-line", "11", "--stat", "a.txt"});
  // --stat prints counts of removed and added lines instead of a diff.
  EXPECT_EQ(r.out, "a.txt\t-2\t+0\n");
  r = Cli(d, {"edit", "delete", "--trim", "--from-line", "12", "--to-line", "1", "--from-end", "a.txt"});
  EXPECT_NE(r.out.find("@@ -1,12 +1,12 @@\n-  line 1\n+line 1\n-  line 2\n"), std::string::npos);

  r = Cli(d, {"edit", "insert", "--text", "新", "--from-line", "13", "--apply", "--backup", "a.txt", "sub"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "a.txt\t成功\n");
  EXPECT_EQ(d.ReadFile("a.txt"), text + "新\n");
  EXPECT_EQ(d.ReadFile("a~bak.txt"), text);
  // No line is blank, so the file is reported unchanged (未改变) and not written.
  r = Cli(d, {"edit", "delete", "--drop-blank", "--apply", "a.txt"});
  EXPECT_EQ(r.out, "a.txt\t未改变\n");
}

TEST(Cli, EditExtractNamesLikeEveryRule) {
  TempDir d;
  // The first line is blank; the next line, trimmed, gives the name.
  d.WriteFile("a.txt", "\n  标题:一 \nbody\n");
  d.WriteFile("z.bin", std::string("a\0b", 3));
  // z.bin, which holds a NUL byte, keeps its name and is warned about on standard error.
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
  // Each case gives edit options it cannot use; every case exits 2, prints nothing and leaves
  // a.txt alone.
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

TEST(Cli, ListsMayComeFromPipes) {
  TempDir d;
  d.WriteFile("a.txt", "a");
  // Named pipes: reading them waits until the feeder writes.
  ASSERT_EQ(::mkfifo((d / "old.fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((d / "new.fifo").c_str(), 0600), 0);
  // As the shell's <(...) would feed them, one after the other.
  std::thread feeder([&] {
    for (const auto& [fifo, text] : {std::pair{"old.fifo", "a.txt\n"}, std::pair{"new.fifo", "甲\n"}}) {
      // Waits for the reader a while, never for ever (a failing run reads nothing).
      int fd = -1;
      for (int i = 0; i < 500 && fd < 0; ++i) {
        // Opening a FIFO's writing end with O_NONBLOCK fails until a reader has it open, so the
        // feeder retries every 10 ms, up to 500 times, about 5 seconds.
        fd = ::open((d / fifo).c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) ::usleep(10000);
      }
      if (fd < 0) return;
      const std::string_view t(text);
      if (::write(fd, t.data(), t.size()) != static_cast<ssize_t>(t.size())) {}
      ::close(fd);
    }
  });
  // The old list is read before the new one, matching the feeder's order.
  const auto r = Cli(d, {"list", "--old-list", "old.fifo", "--new-list", "new.fifo", "a.txt"});
  feeder.join();
  EXPECT_EQ(r.status, 0) << r.err;
  // The new name "甲" keeps a.txt's extension.
  EXPECT_EQ(r.out, "a.txt\t甲.txt\n");
}

TEST(Cli, ALargeFileIsPreviewedWithoutItsDiff) {
  TempDir d;
  std::string text;
  while (text.size() <= (std::size_t{17} << 20)) text += "a line with no space at either end\n";
  // Only the last line, "  last  \n" (9 bytes), has spaces to trim.
  d.WriteFile("big.txt", text + "  last  \n");
  d.WriteFile("small.txt", "  x\n");
  const CliRun r = Cli(d, {"edit", "delete", "--trim", "--", "big.txt", "small.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Past that size, the big file's row says only that it would change (会改变) and shows no diff.
  EXPECT_NE(r.out.find("big.txt\t会改变"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("+x"), std::string::npos) << r.out;  // a small one shows its diff
  // The file keeps its full size, the text plus those 9 bytes.
  EXPECT_EQ(d.ReadFile("big.txt").size(), text.size() + 9);  // a preview writes nothing
}
