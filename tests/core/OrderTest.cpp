// Sorting the queue and adding folders with everything below them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FakeFileSystem.h"
#include "Gb.h"
#include "TempDir.h"
#include "platform/PosixFileSystem.h"
#include "queue/FilesBelow.h"
#include "queue/QueueSort.h"
#include "text/Codec.h"

using namespace ulmaro;

namespace {

// Builds a queue with one row per name, all in one directory and in the order given, so each
// case's input order is where SortQueue starts.
RenameQueue Rows(const std::vector<std::string>& names, const std::string& dir = "/d") {
  RenameQueue q;
  for (const auto& n : names) q.push_back(QueueRow(dir, n));
  return q;
}

// Reads back each row's OriginalName as UTF-8, so results can be compared with the UTF-8 literals
// in the cases.
std::vector<std::string> Names(const RenameQueue& q) {
  std::vector<std::string> out;
  for (const auto& row : q) out.push_back(GbToUtf8Lossy(row.OriginalName));
  return out;
}

// Each row's directory tells which row it was, to follow rows of equal names.
std::vector<std::string> Dirs(const RenameQueue& q) {
  std::vector<std::string> out;
  for (const auto& row : q) out.push_back(row.Path.str());
  return out;
}

}  // namespace

TEST(SortQueue, NameKeysInTheirOrders) {
  struct Case {
    const char* what;
    SortKey key;
    bool reverse;
    std::vector<std::string> in, out;
  };
  const Case cases[] = {
      {"digits by value", SortKey::Natural, false,
       {"img10.jpg", "img2.jpg", "img1.jpg", "img02b.jpg"},
       {"img1.jpg", "img2.jpg", "img02b.jpg", "img10.jpg"}},
      {"Chinese by pinyin", SortKey::Natural, false,
       {"张三", "李四", "王五", "阿明"}, {"阿明", "李四", "王五", "张三"}},
      // Chinese collation puts Han characters before Latin letters.
      {"Chinese and Latin mixed", SortKey::Natural, false,
       {"b", "照片10", "A", "照片2"}, {"照片2", "照片10", "A", "b"}},
      {"reversed", SortKey::Natural, true,
       {"img2", "img10", "img1"}, {"img10", "img2", "img1"}},
      // Bytes: "1" < "2", and upper case before lower.
      {"plain bytes", SortKey::Name, false,
       {"img2", "img10", "b", "B"}, {"B", "b", "img10", "img2"}},
      {"extension first", SortKey::Ext, false,
       {"b.txt", "a.txt", "c.jpg", "noext", "a10.jpg", "a9.jpg"},
       {"noext", "a9.jpg", "a10.jpg", "c.jpg", "a.txt", "b.txt"}},
      // Leading zeros do not count, so the keys are equal: the bytes settle it.
      {"equal keys settled by bytes", SortKey::Natural, false,
       {"img2", "img002", "img02"}, {"img002", "img02", "img2"}},
  };
  // The fake holds no entries, so every key in these cases is decided by the names alone.
  FakeFileSystem fs;
  for (const Case& c : cases) {
    RenameQueue q = Rows(c.in);
    SortQueue(q, c.key, c.reverse, fs);
    EXPECT_EQ(Names(q), c.out) << c.what;
  }
}

// Input names are b, a, b, a, b in /1 to /5. Forward gives the a rows (/2, /4) and then the b rows
// (/1, /3, /5). Reversed puts the b rows first but still in input order, /1, /3, /5, rather than
// /5, /3, /1. So reverse flips the key comparison and is not a reversal of the result. With Ext,
// every name has an empty extension, yet the a rows still come first, so the name settles equal
// extensions.
TEST(SortQueue, EqualKeysKeepTheirOrderInBothDirections) {
  FakeFileSystem fs;
  for (const SortKey key : {SortKey::Natural, SortKey::Name, SortKey::Ext}) {
    for (const bool reverse : {false, true}) {
      RenameQueue q = {QueueRow("/1", "b"), QueueRow("/2", "a"), QueueRow("/3", "b"),
                       QueueRow("/4", "a"), QueueRow("/5", "b")};
      SortQueue(q, key, reverse, fs);
      const std::vector<std::string> forward = {"/2", "/4", "/1", "/3", "/5"};
      const std::vector<std::string> backward = {"/1", "/3", "/5", "/2", "/4"};
      // The key is printed as a number, so a failure names the key that broke.
      EXPECT_EQ(Dirs(q), reverse ? backward : forward)
          << static_cast<int>(key) << " reverse " << reverse;
    }
  }
}

// Sorting must carry every field of a row, including the new name, the result, the failure, the
// verdict and the undecodable flag, and never just the names.
TEST(SortQueue, RowsMoveWholeAndTheOrderIsReturned) {
  FakeFileSystem fs;
  RenameQueue q = {QueueRow("/x", "b", "B1"), QueueRow("/y", "a", "A1")};
  q[0].Result = RowResult::Failed;
  q[0].Failure = RenameStatus::TargetExists;
  q[0].Verdict = RowVerdict::Taken;
  q[1].Undecodable = true;
  // Entry i of the returned order is the old index of the row now at position i. Here "a" was row
  // 1, so the order is {1, 0}.
  const auto order = SortQueue(q, SortKey::Name, false, fs);
  EXPECT_EQ(order, (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(q[0].NewName, "A1");
  EXPECT_EQ(q[0].Path, "/y");
  EXPECT_TRUE(q[0].Undecodable);
  EXPECT_EQ(q[1].NewName, "B1");
  EXPECT_EQ(q[1].Result, RowResult::Failed);
  EXPECT_EQ(q[1].Failure, RenameStatus::TargetExists);
  EXPECT_EQ(q[1].Verdict, RowVerdict::Taken);
}

// Sizes a30, b10, c20, d10 and times a2000, b3000, c1000, d1000. Ascending size gives b, d (a tie,
// kept in input order), then c, then a. Descending gives a, c, then b, d, with the tie still in
// input order. The same holds for the modification times of c and d.
TEST(SortQueue, TimesAndSizesOfRealFiles) {
  TempDir d;
  PosixFileSystem fs;
  // name, size, modification time (seconds)
  const struct {
    const char* name;
    std::size_t size;
    time_t mtime;
  } files[] = {{"a", 30, 2000}, {"b", 10, 3000}, {"c", 20, 1000}, {"d", 10, 1000}};
  for (const auto& f : files) {
    d.WriteFile(f.name, std::string(f.size, 'x'));
    // utimes takes the access time and then the modification time; both are set to the same whole
    // second.
    const timeval times[2] = {{f.mtime, 0}, {f.mtime, 0}};
    ASSERT_EQ(::utimes((d / f.name).c_str(), times), 0);
  }
  // "gone" is placed fourth and never written, so its row has no size or time to sort by.
  const auto sorted = [&](SortKey key, bool reverse) {
    RenameQueue q;
    for (const char* n : {"a", "b", "c", "gone", "d"}) q.push_back(QueueRow(d.path(), n));
    SortQueue(q, key, reverse, fs);
    return Names(q);
  };
  using V = std::vector<std::string>;
  // A row whose entry is gone has no value: last, in either direction.
  EXPECT_EQ(sorted(SortKey::Size, false), (V{"b", "d", "c", "a", "gone"}));
  EXPECT_EQ(sorted(SortKey::Size, true), (V{"a", "c", "b", "d", "gone"}));
  EXPECT_EQ(sorted(SortKey::MTime, false), (V{"c", "d", "a", "b", "gone"}));
  EXPECT_EQ(sorted(SortKey::MTime, true), (V{"b", "a", "c", "d", "gone"}));
  // Birth times: where the volume has none, every row keeps its place.
  const auto born = fs.Stat(d / "a");
  ASSERT_TRUE(born);
  const V byBirth = sorted(SortKey::BTime, false);
  EXPECT_EQ(byBirth.back(), "gone");
  if (!born->born) {
    EXPECT_EQ(byBirth, (V{"a", "b", "c", "gone", "d"}));
  }
}

// Birth times a50, c40, and none for b give c, a, b. Supplied times are matched to rows by
// position: p none, q 7, r 7, s 3, and t lies past the end of the list. Descending gives q and r
// (a tie, kept in order), then s, then the rows without a value, p and t, in input order.
TEST(SortQueue, BirthAndSuppliedTimesWithoutValuesGoLast) {
  FakeFileSystem fs;
  fs.AddFile("/d/a");
  fs.AddFile("/d/b");
  fs.AddFile("/d/c");
  fs.nodes["/d/a"].btime = 50;
  fs.nodes["/d/c"].btime = 40;
  RenameQueue q = Rows({"a", "b", "c"});
  SortQueue(q, SortKey::BTime, false, fs);
  EXPECT_EQ(Names(q), (std::vector<std::string>{"c", "a", "b"}));

  const std::vector<std::optional<std::int64_t>> taken = {std::nullopt, 7, 7, 3};
  q = Rows({"p", "q", "r", "s", "t"});  // "t" lies past the values given
  SortQueue(q, SortKey::Taken, true, fs, taken);
  EXPECT_EQ(Names(q), (std::vector<std::string>{"q", "r", "s", "p", "t"}));
}

namespace {

// Each found file holds an index into found.directories instead of its own folder path, so the
// path is rebuilt by joining that entry with the name.
std::vector<std::string> Found(const FilesBelow& found) {
  std::vector<std::string> out;
  for (const auto& f : found.files) {
    const std::string dir = found.directories[f.directory].bytes();
    out.push_back(dir + "/" + f.name.bytes());
  }
  return out;
}

}  // namespace

// Expected order: a folder's matching files in natural order (img2 before img10), then its
// subfolders in natural order, each walked in full before the next (sub2 and sub2/deep before
// sub10), then the next given folder. x.JPG matches *.jpg, so the mask ignores case; ";" separates
// the patterns. .hidden.jpg and .git are left out.
TEST(FilesBelow, FolderByFolderInNaturalOrderWithTheMask) {
  FakeFileSystem fs;
  fs.AddDir("/top");
  for (const char* f : {"/top/img10.jpg", "/top/img2.jpg", "/top/notes.txt", "/top/.hidden.jpg"})
    fs.AddFile(f);
  fs.AddDir("/top/sub10");
  fs.AddFile("/top/sub10/x.JPG");
  fs.AddDir("/top/sub2");
  fs.AddFile("/top/sub2/b.png");
  fs.AddFile("/top/sub2/a.jpg");
  fs.AddDir("/top/sub2/deep");
  fs.AddFile("/top/sub2/deep/z.jpg");
  fs.AddDir("/top/.git");
  fs.AddFile("/top/.git/y.jpg");
  fs.AddDir("/other");
  fs.AddFile("/other/o.png");
  const std::vector<NativePath> folders = {NativePath("/top"), NativePath("/other")};

  const FilesBelow found = ListFilesBelow(fs, folders, "*.jpg;*.png");
  EXPECT_EQ(Found(found), (std::vector<std::string>{
                              "/top/img2.jpg", "/top/img10.jpg", "/top/sub2/a.jpg", "/top/sub2/b.png",
                              "/top/sub2/deep/z.jpg", "/top/sub10/x.JPG", "/other/o.png"}));
  EXPECT_TRUE(found.skipped.empty());

  // A dot pattern shows hidden names and enters hidden folders it matches.
  EXPECT_EQ(Found(ListFilesBelow(fs, folders, ".*")),
            (std::vector<std::string>{"/top/.hidden.jpg"}));  // ".git/y.jpg" is not hidden

  // AppendRows makes one row per found file. Its Path is the file's folder and its OriginalName
  // the bare name, so row 2 is a.jpg in /top/sub2.
  RenameQueue q;
  AppendRows(found, q);
  ASSERT_EQ(q.size(), 7u);
  EXPECT_EQ(q[2].Path, "/top/sub2");
  EXPECT_EQ(q[2].OriginalName, "a.jpg");
  EXPECT_FALSE(q[2].Undecodable);
}

// /a/b also lies inside /a; if it were walked again as a top folder, /a/b/c/3 would appear. So
// only /a/1 is found.
TEST(FilesBelow, UnreadableDeepAndRepeatedFolders) {
  FakeFileSystem fs;
  fs.AddDir("/a");
  fs.AddFile("/a/1");
  fs.AddDir("/a/locked");
  fs.AddFile("/a/locked/2");
  fs.AddDir("/a/b");
  fs.AddDir("/a/b/c");
  fs.AddFile("/a/b/c/3");
  fs.unlistable.insert("/a/locked");
  // Given twice and once inside another: each folder is walked once.
  const std::vector<NativePath> folders = {NativePath("/a"), NativePath("/a/b"), NativePath("/a"),
                                           NativePath("/missing")};
  // With 1 as the last argument, /a/b is listed but /a/b/c is reported TooDeep. Skips are reported
  // in walk order, b before locked, and the missing top folder comes last.
  const FilesBelow found = ListFilesBelow(fs, folders, "*", 1);
  EXPECT_EQ(Found(found), (std::vector<std::string>{"/a/1"}));
  ASSERT_EQ(found.skipped.size(), 3u);
  EXPECT_EQ(found.skipped[0].folder, NativePath("/a/b/c"));
  EXPECT_EQ(found.skipped[0].reason, FilesBelow::Skipped::TooDeep);
  EXPECT_EQ(found.skipped[1].folder, NativePath("/a/locked"));
  EXPECT_EQ(found.skipped[1].reason, FilesBelow::Skipped::Unreadable);
  EXPECT_EQ(found.skipped[2].folder, NativePath("/missing"));
}

// Expected: the link to elsewhere is not entered, real/up is not followed, and file-link is listed
// as a file. It comes before real/f.txt because a folder's files come before its subfolders.
TEST(FilesBelow, LinksToDirectoriesAreNotFollowedOnDisk) {
  TempDir d;
  PosixFileSystem fs;
  d.MakeDir("top");
  d.MakeDir("top/real");
  d.WriteFile("top/real/f.txt", "");
  d.MakeDir("elsewhere");
  d.WriteFile("elsewhere/g.txt", "");
  ASSERT_EQ(::symlink((d / "elsewhere").c_str(), (d / "top/link").c_str()), 0);
  ASSERT_EQ(::symlink("..", (d / "top/real/up").c_str()), 0);  // a loop, were it followed
  ASSERT_EQ(::symlink((d / "elsewhere/g.txt").c_str(), (d / "top/file-link").c_str()), 0);
  const std::vector<NativePath> folders = {d / "top"};
  const FilesBelow found = ListFilesBelow(fs, folders, "*");
  EXPECT_EQ(Found(found), (std::vector<std::string>{d.path() + "/top/file-link",
                                                    d.path() + "/top/real/f.txt"}));
  EXPECT_TRUE(found.skipped.empty());
}

TEST(FilesBelow, FolderWithoutPermissionIsReportedOnDisk) {
  // Root reads every folder whatever its mode; the fake covers the path then.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a folder of mode 000";
  TempDir d;
  PosixFileSystem fs;
  d.MakeDir("top");
  d.MakeDir("top/closed");
  d.WriteFile("top/closed/f", "");
  d.WriteFile("top/open", "");
  ASSERT_EQ(::chmod((d / "top/closed").c_str(), 0), 0);
  const std::vector<NativePath> folders = {d / "top"};
  // The mode is put back right after the listing, before any ASSERT can end the test early and
  // leave a folder of mode 000 behind.
  const FilesBelow found = ListFilesBelow(fs, folders, "*");
  ::chmod((d / "top/closed").c_str(), 0700);
  EXPECT_EQ(Found(found), (std::vector<std::string>{d.path() + "/top/open"}));
  ASSERT_EQ(found.skipped.size(), 1u);
  EXPECT_EQ(found.skipped[0].folder, d / "top/closed");
}
