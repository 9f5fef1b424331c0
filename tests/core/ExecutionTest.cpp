#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Gb.h"
#include "TempDir.h"
#include "platform/PosixFileSystem.h"
#include "run/Execution.h"
#include "text/Codec.h"

using namespace ulmaro;

namespace {
}  // namespace

TEST(Backup, NameKeepsTheExtensionAfterTilde) {
  struct Case {
    const char* name;
    const char* backup;
  } cases[] = {{"report.txt", "/d/report~bak.txt"},
               {"a.b.c", "/d/a.b~bak.c"},
               {"readme", "/d/readme~bak"},
               {".cfg", "/d/.cfg~bak.cfg"}};
  for (const auto& c : cases)
    EXPECT_EQ(BackupName(QueueItem{c.name, "", "/d", {}, false}), c.backup);
}

TEST(Progress, TruncatedPercentage) {
  EXPECT_EQ(ProgressText(1, 3),
            "\xD5\xFD\xD4\xDA\xB4\xA6\xC0\xED\xD6\xD0...\xA1\xA1\xA1\xA1\xA1\xA1"
            "\xD2\xD1\xCD\xEA\xB3\xC9\xA3\xBA" "33\xA3\xA5");
  EXPECT_EQ(ProgressText(2, 3), G("正在处理中...　　　已完成：66％"));
  EXPECT_EQ(ProgressText(3, 3), G("正在处理中...　　　已完成：100％"));
}

TEST(Execute, RenamesInOrderAndTellsTheTruthPerRow) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile("a.txt", "a");
  d.WriteFile("b.txt", "b");
  d.WriteFile("taken.txt", "t");
  d.WriteFile("readme.txt", "r");
  d.MakeDir("docs");
  d.WriteFile("docs/in.txt", "in");
  RenameQueue q = {
      QueueRow(d.path(), "a.txt", "新名.txt"),      // plain rename with Chinese name
      QueueRow(d.path(), "b.txt", "taken.txt"),     // target exists: both intact
      QueueRow(d.path(), "readme.txt", "README.TXT"),  // case only
      QueueRow(d.path(), "docs", "文档"),            // directory with contents
      QueueRow(d.path(), "a.txt", "again.txt"),     // the same file again: gone by now
      QueueRow(d.path(), "taken.txt", "taken.txt"),  // same name: success, nothing changes
  };
  std::vector<std::size_t> seen;
  ExecuteQueue(q, false, fs, [&](std::size_t done, std::size_t total) {
    EXPECT_EQ(total, 6u);
    seen.push_back(done);
  });
  EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
  using S = RenameStatus;
  const S expected[] = {S::Done, S::TargetExists, S::Done, S::Done, S::SourceMissing, S::Done};
  for (std::size_t i = 0; i < q.size(); ++i) {
    EXPECT_EQ(q[i].Failure, expected[i]) << i;
    EXPECT_EQ(q[i].Result, expected[i] == S::Done ? RowResult::Succeeded : RowResult::Failed) << i;
  }
  EXPECT_EQ(q[0].OriginalName, G("新名.txt"));
  EXPECT_EQ(q[1].OriginalName, "b.txt");
  EXPECT_EQ(q[1].NewName, "taken.txt");
  EXPECT_EQ(d.ReadFile("新名.txt"), "a");
  EXPECT_EQ(d.ReadFile("b.txt"), "b");
  EXPECT_EQ(d.ReadFile("taken.txt"), "t");
  EXPECT_EQ(d.ReadFile("README.TXT"), "r");
  EXPECT_EQ(d.ReadFile("文档/in.txt"), "in");
}

TEST(Execute, NamesThatWouldLeaveTheDirectoryFailAndTouchNothing) {
  TempDir d;
  PosixFileSystem fs;
  d.MakeDir("sub");
  const char* bad[] = {"", ".", "..", "sub/x", "../x", "/x"};
  RenameQueue q;
  for (const char* n : bad) {
    d.WriteFile("f", "f");
    q = {QueueRow(d.path(), "f", n)};
    ExecuteQueue(q, false, fs, nullptr);
    EXPECT_EQ(q[0].Result, RowResult::Failed) << n;
    EXPECT_EQ(d.ReadFile("f"), "f") << n;
  }
  // A name that is not valid GB18030 (a cut character) is not renamed to
  // anything else either.
  q = {QueueItem{"f", "x\xD6", *Utf8ToGb(d.path()), {}, false}};
  ExecuteQueue(q, false, fs, nullptr);
  EXPECT_EQ(q[0].Result, RowResult::Failed);
  EXPECT_EQ(fs.ListDirectory(d.native())->size(), 2u);
}

TEST(Execute, BackupNeverOverwritesAndSkipsDirectories) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile("report.txt", "new");
  d.WriteFile("report~bak.txt", "old backup");
  d.WriteFile("数据.csv", "data", 0600);
  d.MakeDir("dir.d");
  RenameQueue q = {QueueRow(d.path(), "report.txt", "r.txt"), QueueRow(d.path(), "数据.csv", "d.csv"),
                   QueueRow(d.path(), "dir.d", "e.d"), QueueRow(d.path(), "missing.txt", "m.txt")};
  const ExecutionReport report = ExecuteQueue(q, true, fs, nullptr);
  EXPECT_EQ(q[0].Result, RowResult::Succeeded);
  EXPECT_EQ(d.ReadFile("report~bak.txt"), "old backup");
  // An older backup that stays fails nothing: the new one takes the next
  // number, and the report names it.
  EXPECT_TRUE(report.failedBackups.empty());
  EXPECT_TRUE(report.empty());
  EXPECT_EQ(d.ReadFile("report~bak2.txt"), "new");
  EXPECT_EQ(report.Lines(q), std::vector<Bytes>{G("已备份为：") + *Utf8ToGb(d.path()) + "/report~bak2.txt"});
  EXPECT_EQ(d.ReadFile("数据~bak.csv"), "data");
  EXPECT_EQ(d.ReadFile("d.csv"), "data");
  EXPECT_EQ(q[2].Result, RowResult::Succeeded);
  EXPECT_FALSE(d.Exists("dir~bak.d"));
  EXPECT_EQ(q[3].Result, RowResult::Failed);
  EXPECT_FALSE(d.Exists("missing~bak.txt"));
}

TEST(Execute, RowsFromTheRootAndUndecodableRows) {
  PosixFileSystem fs;
  // The root's full names are "//name"; renaming a missing one fails cleanly.
  RenameQueue q = {QueueItem{"ulmaro-no-such-entry", "x", "/", {}, false}};
  ExecuteQueue(q, false, fs, nullptr);
  EXPECT_EQ(q[0].Result, RowResult::Failed);

  TempDir d;
  d.WriteFile("bad\xFF", "keep");
  // Beside it, a file whose name really holds the replacement mark: the row
  // names it byte for byte once converted, and must still leave it alone.
  d.WriteFile("bad\xEF\xBF\xBD", "literal");
  q = {QueueItem{G("bad\xEF\xBF\xBD"), "good", *Utf8ToGb(d.path()), {}, true}};
  ExecuteQueue(q, true, fs, nullptr);
  EXPECT_EQ(q[0].Result, RowResult::Failed);
  EXPECT_EQ(q[0].Failure, RenameStatus::InvalidName);
  EXPECT_EQ(d.ReadFile("bad\xFF"), "keep");
  EXPECT_EQ(d.ReadFile("bad\xEF\xBF\xBD"), "literal");
  EXPECT_EQ(fs.ListDirectory(d.native())->size(), 2u);
}

#include "FakeFileSystem.h"

TEST(ExecuteScripted, FailedCopyStillRenamesAndRefusalsFailTheRow) {
  FakeFileSystem fs;
  fs.AddDir("/d");
  fs.AddFile("/d/a.txt", "a");
  fs.AddFile("/d/b.txt", "b");
  fs.failCopyTo.insert("/d/a~bak.txt");        // disk full, say
  fs.failRenameFrom.insert("/d/b.txt");         // access denied
  RenameQueue q = {QueueItem{"a.txt", "x.txt", "/d", {}, false},
                   QueueItem{"b.txt", "y.txt", "/d", {}, false}};
  ExecuteQueue(q, true, fs, nullptr);
  EXPECT_EQ(q[0].Result, RowResult::Succeeded);
  EXPECT_EQ(q[1].Result, RowResult::Failed);
  EXPECT_EQ(q[1].OriginalName, "b.txt");
  EXPECT_TRUE(fs.IsFile("/d/x.txt"_native));
  EXPECT_TRUE(fs.IsFile("/d/b.txt"_native));
  // The refused rename keeps no backup made for it.
  EXPECT_FALSE(fs.IsFile("/d/b~bak.txt"_native));
  EXPECT_NE(std::find(fs.log.begin(), fs.log.end(), "remove /d/b~bak.txt"), fs.log.end());
}

TEST(ExecuteScripted, TargetTakenMeanwhileFailsAndAnEarlierRowCanFreeAName) {
  FakeFileSystem fs;
  fs.AddDir("/d");
  fs.AddFile("/d/1", "one");
  fs.AddFile("/d/2", "two");
  fs.AddFile("/d/3", "three");
  // Another process creates "/d/new" between preview and the rename.
  fs.beforeRename = [&](const std::string& from, const std::string&) {
    if (from == "/d/3") fs.AddFile("/d/new", "theirs");
  };
  // Swap-like chain: 2 -> tmp first, then 1 -> 2 succeeds.
  RenameQueue q = {QueueItem{"2", "tmp", "/d", {}, false}, QueueItem{"1", "2", "/d", {}, false},
                   QueueItem{"3", "new", "/d", {}, false}};
  ExecuteQueue(q, false, fs, nullptr);
  EXPECT_EQ(q[0].Result, RowResult::Succeeded);
  EXPECT_EQ(q[1].Result, RowResult::Succeeded);
  EXPECT_EQ(q[2].Result, RowResult::Failed);
  EXPECT_EQ(*fs.ReadFile("/d/2"_native), "one");
  EXPECT_EQ(*fs.ReadFile("/d/new"_native), "theirs");
  EXPECT_EQ(*fs.ReadFile("/d/3"_native), "three");
}

TEST(Backup, ASourceShorterThanItsSizeFailsTheBackup) {
  // A kernel attribute file claims a page and holds a few bytes: to the
  // copy it is a file that shrank while being copied.
  const char* shrinking = "/sys/kernel/profiling";
  struct stat st;
  if (::stat(shrinking, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 64)
    GTEST_SKIP() << "no file that reads shorter than its size";
  TempDir d;
  PosixFileSystem fs;
  for (const bool unnamed : {true, false}) {
    fs.unnamedTemporaries = unnamed;
    EXPECT_EQ(fs.CopyNoOverwrite(NativePath(shrinking), d / "copy"), FileStatus::Failed) << unnamed;
    EXPECT_FALSE(d.Exists("copy")) << unnamed;
  }
  // As a row (through a link the path names): the backup fails, and no
  // number after the first is tried.
  ASSERT_EQ(::symlink(shrinking, (d / "attr").c_str()), 0);
  const Backup b = BackupQueueItem(fs, true, QueueRow(d.path(), "attr", "x"));
  ASSERT_TRUE(b.failed);
  EXPECT_EQ(*b.failed, FileStatus::Failed);
  EXPECT_TRUE(b.made.empty());
  EXPECT_EQ(fs.ListDirectory(d.native())->size(), 1u);
}
