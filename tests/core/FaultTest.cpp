// Faults and bad input: every outcome is done and reported 成功, or untouched
// and reported 失败 or as an error; no byte of a user's file is lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "FakeFileSystem.h"
#include "Gb.h"
#include "TempDir.h"
#include "cli/Cli.h"
#include "pages/ListExecution.h"
#include "platform/PosixFileSystem.h"
#include "run/Execution.h"
#include "pages/ListFiles.h"
#include "rules/InsertDeleteRules.h"
#include "text/Codec.h"

using namespace ulmaro;

namespace {
std::string Corpus(const char* name) {
  std::ifstream in(std::string(ULMARO_TEST_DATA) + "/bad-input/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

TEST(Faults, EntriesChangedBetweenPreviewAndExecution) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile("gone.txt", "x");
  d.WriteFile("src.txt", "mine");
  d.MakeDir("dir");
  d.WriteFile("dir/in", "in");
  RenameQueue q = {QueueRow(d.path(), "gone.txt", "g2.txt"), QueueRow(d.path(), "src.txt", "dst.txt"),
                   QueueRow(d.path(), "dir", "renamed")};
  // After the preview: one file vanishes, a target appears, a directory is
  // replaced by a file of the same name.
  ASSERT_EQ(::unlink((d / "gone.txt").c_str()), 0);
  d.WriteFile("dst.txt", "theirs");
  ASSERT_EQ(::rename((d / "dir").c_str(), (d / "dir.moved").c_str()), 0);
  d.WriteFile("dir", "now a file");
  ExecuteQueue(q, true, fs, nullptr);
  EXPECT_EQ(q[0].Result, RowResult::Failed);
  EXPECT_EQ(q[1].Result, RowResult::Failed);
  EXPECT_EQ(d.ReadFile("src.txt"), "mine");
  EXPECT_EQ(d.ReadFile("dst.txt"), "theirs");
  EXPECT_EQ(q[2].Result, RowResult::Succeeded);  // the entry of that name now has the new name
  EXPECT_EQ(d.ReadFile("renamed"), "now a file");
  EXPECT_EQ(d.ReadFile("dir.moved/in"), "in");
  EXPECT_EQ(d.ReadFile("dir~bak"), "now a file");
}

TEST(Faults, RefusedRenamesCopiesAndWritesLeaveEverythingWhole) {
  FakeFileSystem fs;
  fs.AddDir("/ro");
  fs.AddFile("/ro/a.txt", "a\n");
  fs.AddFile("/ro/b.txt", "b\n");
  // A read-only directory: nothing can be created or renamed in it.
  fs.failRenameFrom = {"/ro/a.txt", "/ro/b.txt"};
  fs.failCopyTo = {"/ro/a~bak.txt", "/ro/b~bak.txt"};
  fs.failWrite = {"/ro/a.txt", "/ro/b.txt"};
  RenameQueue q = {{"a.txt", "x.txt", "/ro", {}, false}, {"b.txt", "y.txt", "/ro", {}, false}};
  ExecuteQueue(q, true, fs, nullptr);
  EXPECT_EQ(q[0].Result, RowResult::Failed);
  EXPECT_EQ(q[1].Result, RowResult::Failed);
  RenameByList(q, {"a.txt"}, {"z"}, true, fs, nullptr);
  EXPECT_EQ(q[0].Result, RowResult::Failed);
  const auto error = ReplaceInFiles(q, {{"a", "b"}}, true, fs, [](std::size_t) { return false; }, nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(*fs.ReadFile("/ro/a.txt"_native), "a\n");
  EXPECT_EQ(*fs.ReadFile("/ro/b.txt"_native), "b\n");
  EXPECT_EQ(fs.nodes.size(), 3u);  // no backup, no partial file
}

TEST(Faults, NamesTooLongForTheVolumeFailWithoutHarm) {
  TempDir d;
  PosixFileSystem fs;
  const std::string longName = std::string(251, 'n') + ".txt";  // 255 bytes
  d.WriteFile(longName, "keep");
  RenameQueue q = {QueueRow(d.path(), longName, "")};
  q[0].NewName = InsertInName(q[0].OriginalName, "xyz", 1, false);  // 258 bytes
  ExecuteQueue(q, true, fs, nullptr);
  EXPECT_EQ(q[0].Result, RowResult::Failed);
  EXPECT_EQ(d.ReadFile(longName), "keep");
}

TEST(BadInput, ListFilesImportAsTheyStand) {
  EXPECT_EQ(ImportLines(Corpus("zero-bytes.lst")), (std::vector<Bytes>{std::string("a\0b", 3), "c"}));
  EXPECT_EQ(ImportLines(Corpus("invalid-gb.lst")), (std::vector<Bytes>{"ok", "\xD6", "\x81\x30", "end"}));
  EXPECT_EQ(ImportLines(Corpus("only-cr.lst")), (std::vector<Bytes>{"one", "two", "", "three"}));
  // A UTF-8 byte-order mark is no part of the first row.
  EXPECT_EQ(ImportLines(Corpus("utf8-bom.lst")), (std::vector<Bytes>{G("第一"), G("第二")}));
  // UTF-16 with its mark, either byte order.
  EXPECT_EQ(ImportLines(std::string("\xFF\xFE\x2C\x7B\x00\x4E\n\0x\0", 10)), (std::vector<Bytes>{G("第一"), "x"}));
  EXPECT_EQ(ImportLines(std::string("\xFE\xFF\x7B\x2C\0\n\xD8\x3D\xDE\x00", 10)), (std::vector<Bytes>{G("第"), G("😀")}));
  // One stray byte in a UTF-8 list: named by its row, the rest stays UTF-8.
  const auto stray = ImportList("第一\n第二\xFF\n第三 a\n");
  EXPECT_EQ(stray.invalidRow, 2u);
  EXPECT_EQ(stray.lines, (std::vector<Bytes>{G("第一"), G("第二") + "?", G("第三 a")}));
  const std::string hugeLine(10 * 1024 * 1024, 'x');
  const auto rows = ImportLines(hugeLine + "\n");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].size(), hugeLine.size());
}

TEST(BadInput, CliKeepsOneLinePerEntryForOddNames) {
  TempDir d;
  const std::string names[] = {"new\nline.txt", "tab\tname.txt", "bad\xFF.txt", std::string(255, 'z')};
  std::vector<std::string> args = {"replace", "--find", "q", "--with", "r"};
  for (const auto& n : names) {
    d.WriteFile(n, "x");
    ASSERT_TRUE(d.Exists(n)) << "the volume under " << d.path() << " refuses the name";
    args.push_back((d / n).bytes());
  }
  PosixFileSystem fs;
  std::ostringstream out, err;
  // The undecodable name cannot be renamed.
  EXPECT_EQ(RunCli(Args(args.begin(), args.end()), fs, out, err), 1) << err.str();
  EXPECT_NE(err.str().find("bad\\xFF.txt → "), std::string::npos) << err.str();
  const std::string text = out.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  EXPECT_NE(text.find("new\\x0Aline.txt"), std::string::npos);
  EXPECT_NE(text.find("bad\\xFF.txt"), std::string::npos);
}
