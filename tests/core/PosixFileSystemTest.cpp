/*
 * Runs PosixFileSystem against real files in a temporary directory. It checks renames that never
 * replace a target, both by path and through a renamer bound to one directory. It checks copies
 * that never overwrite, listings and file tests, the current directory, and atomic writes and
 * prefix reads. NameSet lookups are checked for both ways of building a set, and listings are kept
 * while a directory is unchanged. FileSizeLimit makes writes fail partway, to show that failures
 * leave no partial or temporary files. ModeOf reads permission bits for the mode checks.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "TempDir.h"
#include "platform/NameSet.h"
#include "platform/PosixFileSystem.h"

using namespace ulmaro;

namespace {
// Masking with 07777 keeps the permission bits together with the setuid, setgid and sticky bits,
// so results compare directly with octal modes such as 0750.
int ModeOf(const NativePath& p) {
  struct stat st;
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}
}  // namespace

// An existing file or directory at the target gives TargetExists, and both sides keep their
// content.
TEST(PosixRename, NeverReplacesAnExistingTarget) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile("a", "A");
  d.WriteFile("b", "B");
  d.MakeDir("dir");
  EXPECT_EQ(fs.RenameNoReplace(d / "a", d / "b"), RenameStatus::TargetExists);
  EXPECT_EQ(fs.RenameNoReplace(d / "a", d / "dir"), RenameStatus::TargetExists);
  EXPECT_EQ(d.ReadFile("a"), "A");
  EXPECT_EQ(d.ReadFile("b"), "B");
}

// A rename to the same name is Done only when the source exists. A missing source gives
// SourceMissing, whether the target is the same name or another.
TEST(PosixRename, SameNameSucceedsOnlyWhenTheSourceExists) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile("a", "A");
  EXPECT_EQ(fs.RenameNoReplace(d / "a", d / "a"), RenameStatus::Done);
  EXPECT_EQ(fs.RenameNoReplace(d / "gone", d / "gone"), RenameStatus::SourceMissing);
  EXPECT_EQ(fs.RenameNoReplace(d / "gone", d / "x"), RenameStatus::SourceMissing);
}

TEST(PosixRename, RenamerInADirectoryGivesTheSameOutcomes) {
  TempDir d;
  PosixFileSystem fs;
  d.MakeDir("sub");
  d.WriteFile("sub/a", "A");
  d.WriteFile("sub/b", "B");
  d.WriteFile("sub/readme.txt", "r");
  auto in = fs.RenamerIn(d / "sub");
  // The renamer takes bare names, and its outcomes match RenameNoReplace on full paths.
  EXPECT_EQ(in->Rename("a"_native, "b"_native), RenameStatus::TargetExists);
  EXPECT_EQ(in->Rename("a"_native, "a"_native), RenameStatus::Done);
  EXPECT_EQ(in->Rename("gone"_native, "x"_native), RenameStatus::SourceMissing);
  EXPECT_EQ(in->Rename("readme.txt"_native, "README.TXT"_native), RenameStatus::Done);
  EXPECT_EQ(in->Rename("a"_native, "c"_native), RenameStatus::Done);
  EXPECT_EQ(d.ReadFile("sub/b"), "B");
  EXPECT_EQ(d.ReadFile("sub/c"), "A");
  EXPECT_EQ(d.ReadFile("sub/README.TXT"), "r");
  // The renamer keeps to the directory it opened.
  ASSERT_EQ(fs.RenameNoReplace(d / "sub", d / "moved"), RenameStatus::Done);
  // Even after the directory is moved to "moved", the rename lands there, so the renamer does not
  // work from the old path.
  EXPECT_EQ(in->Rename("c"_native, "d"_native), RenameStatus::Done);
  EXPECT_EQ(d.ReadFile("moved/d"), "A");
  // RenamerIn on a missing directory still returns a renamer; its renames report SourceMissing.
  EXPECT_EQ(fs.RenamerIn(d / "nowhere")->Rename("x"_native, "y"_native), RenameStatus::SourceMissing);
}

TEST(PosixRename, CaseOnlyRenameAndDirectoryWithContents) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile("readme.txt", "r");
  EXPECT_EQ(fs.RenameNoReplace(d / "readme.txt", d / "README.TXT"), RenameStatus::Done);
  EXPECT_EQ(d.ReadFile("README.TXT"), "r");
  d.MakeDir("docs/sub");
  d.WriteFile("docs/sub/f", "f");
  EXPECT_EQ(fs.RenameNoReplace(d / "docs", d / "文档"), RenameStatus::Done);
  EXPECT_EQ(d.ReadFile("文档/sub/f"), "f");
}

// 200 rounds give the thread and the rename many chances to come in either order.
TEST(PosixRename, TargetCreatedConcurrentlyIsNeverOverwritten) {
  TempDir d;
  PosixFileSystem fs;
  // A creator races each rename for the target name; whoever wins, both
  // files keep their content.
  for (int round = 0; round < 200; ++round) {
    const std::string src = "src" + std::to_string(round);
    const std::string dst = "dst" + std::to_string(round);
    d.WriteFile(src, "mine");
    // The creator makes its file exclusively, so whoever comes second loses.
    std::thread creator([&] {
      const int fd = ::open((d / dst).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd >= 0) {
        (void)!::write(fd, "theirs", 6);
        ::close(fd);
      }
    });
    // Either the rename wins and the creator's exclusive open fails, or the creator wins and the
    // rename reports TargetExists. No outcome overwrites a file.
    const RenameStatus r = fs.RenameNoReplace(d / src, d / dst);
    creator.join();
    if (r == RenameStatus::Done) {
      EXPECT_FALSE(d.Exists(src));
      EXPECT_EQ(d.ReadFile(dst), "mine");
    } else {
      EXPECT_EQ(r, RenameStatus::TargetExists);
      EXPECT_EQ(d.ReadFile(src), "mine");
      EXPECT_EQ(d.ReadFile(dst), "theirs");
    }
  }
}

// The copy keeps mode 0750. A directory or missing source is refused with its own status, and no
// target is created.
TEST(PosixCopy, KeepsModeAndNeverOverwrites) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile("a.sh", "#!/bin/sh\n", 0750);
  ASSERT_EQ(fs.CopyNoOverwrite(d / "a.sh", d / "b.sh"), FileStatus::Done);
  EXPECT_EQ(d.ReadFile("b.sh"), "#!/bin/sh\n");
  EXPECT_EQ(ModeOf(d / "b.sh"), 0750);
  d.WriteFile("c", "old");
  EXPECT_EQ(fs.CopyNoOverwrite(d / "a.sh", d / "c"), FileStatus::Exists);
  EXPECT_EQ(d.ReadFile("c"), "old");
  d.MakeDir("dir");
  EXPECT_EQ(fs.CopyNoOverwrite(d / "dir", d / "dir2"), FileStatus::Directory);
  EXPECT_FALSE(d.Exists("dir2"));
  EXPECT_EQ(fs.CopyNoOverwrite(d / "missing", d / "m2"), FileStatus::Missing);
  EXPECT_FALSE(d.Exists("m2"));
}

TEST(PosixCopy, FailedCopyLeavesNoPartialFile) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile("big", std::string(64 * 1024, 'x'));
  // A file-size limit makes the write fail halfway; ignore the signal so
  // write() reports EFBIG instead.
  const bool ok = [&] {
    FileSizeLimit limit(1000);
    return fs.CopyNoOverwrite(d / "big", d / "copy") == FileStatus::Done;
  }();
  EXPECT_FALSE(ok);
  EXPECT_FALSE(d.Exists("copy"));
}

TEST(PosixFiles, ListTestsAndCurrentDirectory) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile("f", "");
  d.MakeDir("sub");
  ASSERT_EQ(::symlink("sub", (d / "link").c_str()), 0);
  auto list = fs.ListDirectory(d.native());
  ASSERT_TRUE(list);
  // The three entries are f, sub and link. A link to a directory is reported as a directory.
  EXPECT_EQ(list->size(), 3u);
  for (const auto& e : *list) EXPECT_EQ(e.isDirectory, e.name != "f"_native) << e.name;
  EXPECT_FALSE(fs.ListDirectory(d / "nope"));
  EXPECT_TRUE(fs.IsFile(d / "f"));
  EXPECT_FALSE(fs.IsFile(d / "sub"));
  EXPECT_TRUE(fs.IsDirectory(d / "link"));

  const NativePath before = fs.CurrentDirectory();
  ASSERT_TRUE(fs.SetCurrentDirectory(d / "sub"));
  EXPECT_EQ(fs.CurrentDirectory(), d / "sub");
  EXPECT_FALSE(fs.SetCurrentDirectory(d / "nope"));
  // The first working directory is restored so later tests see it unchanged.
  fs.SetCurrentDirectory(before);
}

// ---- Name sets and kept listings ----

TEST(NameSet, FindsExactlyTheNamesItHolds) {
  std::vector<std::string> names;
  // Every third name (i divisible by 3) has no extension.
  for (int i = 0; i < 1000; ++i) names.push_back("n" + std::to_string(i) + (i % 3 ? ".txt" : ""));
  // Names that differ in a byte the short-name and long-name reads treat
  // differently: the last of 7, 8 and 9 bytes, a NUL, a byte past 0x7F.
  for (const char* n : {"abcdefg", "abcdefh", "abcdefgh", "abcdefgi", "abcdefghi", "abcdefghj",
                        "\xE6\x96\x87", "\xE6\x96\x88", "a", ""})
    names.emplace_back(n);
  // The length form keeps the embedded NUL; a plain C string would end at "x".
  names.emplace_back(std::string("x\0y", 3));
  // grown is built by Insert. indexed is built by Append and then Index, which must run before any
  // lookup. Both must give the same answers.
  NameSet grown, indexed;
  for (const auto& n : names) {
    grown.Insert(NativeView(n));
    grown.Insert(NativeView(n));  // a repeat is ignored
    indexed.Append(NativeView(n));
  }
  indexed.Index();
  // Every name is distinct and each was inserted twice, so an equal size shows the repeats were
  // dropped.
  EXPECT_EQ(grown.size(), names.size());
  for (const NameSet* set : {&grown, &indexed}) {
    for (const auto& n : names) EXPECT_TRUE(set->Contains(NativeView(n))) << n;
    for (const char* n : {"n1000", "N1.txt", "abcdef", "abcdefgj", "x", "\xE6\x96"})
      EXPECT_FALSE(set->Contains(NativeView(n))) << n;
    EXPECT_FALSE(set->Contains(NativeView(std::string_view("x\0z", 3))));
  }
  EXPECT_FALSE(NameSet().Contains("a"_native));
  EXPECT_EQ(SwapAsciiCase("Read me.TXT"_native), "rEAD ME.txt"_native);
  // A name with a non-ASCII byte gives an empty NativeName instead of a swapped one.
  EXPECT_EQ(SwapAsciiCase("\xE6\x96\x87 1"_native), NativeName());
}

TEST(PosixListNames, KeptWhileTheDirectoryIsUnchanged) {
  TempDir d;
  d.WriteFile("a", "");
  d.WriteFile("b", "");
  // A settle time of zero keeps every listing. Then a change in the clock
  // tick of the one before it could go unseen, so the test waits a few
  // ticks before each change.
  PosixFileSystem fs(std::chrono::nanoseconds(0));
  const auto tick = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
  tick();
  const auto first = fs.ListNames(d.native());
  ASSERT_TRUE(first);
  // An equal pointer shows the kept listing was handed back and the directory was not read again.
  EXPECT_EQ(fs.ListNames(d.native()), first);  // kept: no second listing
  EXPECT_TRUE(first->Contains("a"_native) && first->Contains("b"_native));
  EXPECT_FALSE(first->Contains("c"_native) || first->Contains("A"_native));
  EXPECT_FALSE(first->foldsCase);

  d.WriteFile("c", "");
  auto now = fs.ListNames(d.native());
  // The change to the directory is seen, so a new listing object is returned.
  EXPECT_NE(now, first);
  EXPECT_TRUE(now->Contains("c"_native));
  tick();
  ASSERT_EQ(::rename((d / "a").c_str(), (d / "A").c_str()), 0);
  now = fs.ListNames(d.native());
  EXPECT_TRUE(now->Contains("A"_native));
  EXPECT_FALSE(now->Contains("a"_native));
  tick();
  ASSERT_EQ(::unlink((d / "b").c_str()), 0);
  EXPECT_FALSE(fs.ListNames(d.native())->Contains("b"_native));

  // The browser's listing is kept for the first preview too.
  tick();
  d.WriteFile("e", "");
  // The listing from ListDirectory is kept too: ListNames sees "e" at once, and the next call
  // hands back the same object.
  ASSERT_TRUE(fs.ListDirectory(d.native()));
  now = fs.ListNames(d.native());
  EXPECT_TRUE(now->Contains("e"_native));
  EXPECT_EQ(fs.ListNames(d.native()), now);

  // A directory that cannot be listed gives nullptr, not an empty set.
  EXPECT_EQ(fs.ListNames(d / "nope"), nullptr);
}

TEST(PosixListNames, AListingRightAfterAChangeIsNotKept) {
  TempDir d;
  d.WriteFile("a", "");
  PosixFileSystem fs;  // the directory changed less than the settle time ago
  // With the default settle time, the directory has changed too recently, so its listing is read
  // but not kept.
  const auto first = fs.ListNames(d.native());
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->Contains("a"_native));
  EXPECT_NE(fs.ListNames(d.native()), first);  // read again
}

TEST(PosixWrite, AtomicReplaceKeepsModeAndLinks) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile("t.txt", "old", 0640);
  ASSERT_EQ(::symlink("t.txt", (d / "l.txt").c_str()), 0);
  // Writing through the link replaces the file it points to. That file keeps mode 0640, and l.txt
  // stays a link.
  ASSERT_TRUE(fs.WriteFileAtomic(d / "l.txt", "new"));
  EXPECT_EQ(d.ReadFile("t.txt"), "new");
  EXPECT_EQ(ModeOf(d / "t.txt"), 0640);
  struct stat st;
  ASSERT_EQ(::lstat((d / "l.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(fs.ReadFile(d / "t.txt"), "new");
  EXPECT_FALSE(fs.ReadFile(d / "missing"));
}

TEST(PosixWrite, FailedWriteLeavesTheOldContentWhole) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile("t.txt", "old content");
  const bool ok = [&] {
    FileSizeLimit limit(100);
    // With a 100-byte limit, a 10000-byte write fails partway.
    return fs.WriteFileAtomic(d / "t.txt", std::string(10000, 'n'));
  }();
  EXPECT_FALSE(ok);
  EXPECT_EQ(d.ReadFile("t.txt"), "old content");
  // A single entry shows that no temporary file is left beside t.txt.
  EXPECT_EQ(fs.ListDirectory(d.native())->size(), 1u);  // no temporary left
}

TEST(PosixReadPrefix, ReadsAtMostTheAskedBytesOfRegularFilesOnly) {
  TempDir d;
  const std::string big(200000, 'x');
  d.WriteFile("big", big);
  d.WriteFile("empty", "");
  d.MakeDir("dir");
  ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);  // would block an open for reading
  ASSERT_EQ(::symlink("big", (d / "link").c_str()), 0);
  PosixFileSystem fs;
  struct Case {
    const char* name;
    std::size_t max;
    std::size_t size;
    bool complete;
  };
  // complete means the whole file was read. A max equal to the size gives true, a smaller max
  // gives false, and max 0 gives empty and false. The link is followed to big.
  for (const Case& c : {Case{"big", 0, 0, false}, Case{"big", 70000, 70000, false},
                        Case{"big", 200000, 200000, true}, Case{"big", 300000, 200000, true},
                        Case{"link", 5, 5, false}, Case{"empty", 10, 0, true}}) {
    const auto p = fs.ReadPrefix(d / c.name, c.max);
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(p->bytes, big.substr(0, c.size)) << c.name << " " << c.max;
    EXPECT_EQ(p->complete, c.complete) << c.name << " " << c.max;
  }
  // A FIFO, a directory and a missing path all give no result.
  EXPECT_FALSE(fs.ReadPrefix(d / "fifo", 10));
  EXPECT_FALSE(fs.ReadPrefix(d / "dir", 10));
  EXPECT_FALSE(fs.ReadPrefix(d / "missing", 10));
}
