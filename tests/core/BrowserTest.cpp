#include <gtest/gtest.h>

#include "Gb.h"
#include "TempDir.h"
#include "platform/PosixFileSystem.h"
#include "queue/Browser.h"
#include "text/Codec.h"

using namespace ulmaro;

namespace {
// Runs the test inside a temporary directory, as the browser makes its
// directory the current one.
struct InDir {
  PosixFileSystem fs;
  std::string before = fs.CurrentDirectory();
  explicit InDir(const TempDir& d) { fs.SetCurrentDirectory(d.path()); }
  ~InDir() { fs.SetCurrentDirectory(before); }
};

std::vector<Bytes> Texts(const std::vector<FileListEntry>& entries) {
  std::vector<Bytes> out;
  for (const auto& e : entries) out.push_back(e.text);
  return out;
}
}  // namespace

TEST(FileList, DotEntriesThenDirectoriesThenFilesWithoutHidden) {
  TempDir d;
  PosixFileSystem fs;
  d.MakeDir("b");
  d.MakeDir("A");
  d.MakeDir("目录");
  d.WriteFile("c.txt", "");
  d.WriteFile("B.TXT", "");
  d.WriteFile(".hidden", "");
  d.MakeDir(".git");
  auto list = ReadFileList(fs, d.path(), "*.*");
  ASSERT_TRUE(list);
  EXPECT_EQ(Texts(*list), (std::vector<Bytes>{"[.]", "[..]", "[A]", "[b]", G("[目录]"), "B.TXT",
                                              "c.txt"}));
  auto txt = ReadFileList(fs, d.path(), "*.txt");
  EXPECT_EQ(Texts(*txt), (std::vector<Bytes>{"[.]", "[..]", "B.TXT", "c.txt"}));
  auto several = ReadFileList(fs, d.path(), "*.c;*.txt ; a");
  EXPECT_EQ(Texts(*several), (std::vector<Bytes>{"[.]", "[..]", "[A]", "B.TXT", "c.txt"}));
  EXPECT_EQ(Texts(*ReadFileList(fs, "/", "*.*")).front().substr(0, 2) == "[.", false);
  EXPECT_FALSE(ReadFileList(fs, d / "missing", "*.*"));
}

TEST(FileList, OrderIgnoresCaseBeyondLongCommonBeginnings) {
  TempDir d;
  PosixFileSystem fs;
  for (const char* n : {"photo_2023_b.jpg", "PHOTO_2023_a.jpg", "photo_2023", "Photo_2023_a.jpf", "ph"})
    d.WriteFile(n, "");
  auto list = ReadFileList(fs, d.path(), "*.*");
  EXPECT_EQ(Texts(*list), (std::vector<Bytes>{"[.]", "[..]", "ph", "photo_2023", "Photo_2023_a.jpf",
                                              "PHOTO_2023_a.jpg", "photo_2023_b.jpg"}));
}

// Every order a listing may come in gives the same list: each group is
// put in place along the cycles of its permutation, long and short.
TEST(FileList, AnyListingOrderGivesTheSameSortedList) {
  std::vector<DirEntry> listing;
  for (int i = 0; i < 60; ++i)
    listing.push_back({(i % 2 ? "F" : "f") + std::to_string(1000 + (i * 37) % 60), i % 7 == 0});
  const auto expected = Texts(BuildFileList(listing, "/d", "*.*"));
  for (std::size_t k = 3; k < expected.size(); ++k) {  // after [.] and [..]
    // Directories first, then files, each group by folded text.
    const bool sameGroup = (expected[k - 1][0] == '[') == (expected[k][0] == '[');
    if (sameGroup) EXPECT_LT(AsciiLowerCase(expected[k - 1]), AsciiLowerCase(expected[k])) << k;
  }
  for (const unsigned seed : {1u, 2u, 3u}) {
    std::vector<DirEntry> shuffled = listing;
    for (std::size_t i = shuffled.size(); i > 1; --i)
      std::swap(shuffled[i - 1], shuffled[(i * 2654435761u + seed) % i]);
    EXPECT_EQ(Texts(BuildFileList(shuffled, "/d", "*.*")), expected) << seed;
  }
}

TEST(FileList, MaskWithOddCharactersMatchesLiterally) {
  EXPECT_TRUE(MatchesMask("a[1].txt", "a[[]1].txt"));
  EXPECT_FALSE(MatchesMask("a.txt", ";;"));
  EXPECT_TRUE(MatchesMask("noext", "*.*"));
  EXPECT_TRUE(MatchesMask("文件.TXT", "*.txt"));
}

// As in shell globbing, a leading dot is matched only by a pattern with one.
TEST(FileList, DotNamesMatchOnlyDotPatterns) {
  const struct { const char* name; const char* mask; bool matches; } cases[] = {
      {".cfg", "*.*", false},     {".cfg", "*", false},      {".cfg", "*cfg", false},
      {".cfg", ".*", true},       {".cfg", ".cfg", true},    {".cfg", "*.txt;.c?g", true},
      {".CFG", ".cfg", true},     {"a.cfg", ".*", false},    {"a.cfg", ".*;*.*", true},
      {"..x", ".*", true},        {".a.txt", "*.txt", false}};
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;
}

TEST(FileList, HiddenEntriesShowForDotMasksOrWhenKept) {
  const std::vector<DirEntry> listing = {
      {".git", true}, {"src", true}, {".cfg", false}, {"a.txt", false}, {".b.txt", false}};
  const auto texts = [&](const char* mask, const std::set<std::string>& kept) {
    std::vector<Bytes> out;
    for (const FileListEntry& e : BuildFileList(listing, "/d", mask, kept)) out.push_back(e.text);
    return out;
  };
  EXPECT_EQ(texts("*.*", {}), (std::vector<Bytes>{"[.]", "[..]", "[src]", "a.txt"}));
  EXPECT_EQ(texts(".*", {}), (std::vector<Bytes>{"[.]", "[..]", "[.git]", ".b.txt", ".cfg"}));
  EXPECT_EQ(texts("*.txt", {".b.txt", ".cfg"}), (std::vector<Bytes>{"[.]", "[..]", ".b.txt", "a.txt"}));
  EXPECT_EQ(VisibleSubdirectories(listing, ".g*"), (std::vector<std::string>{".git", "src"}));
  EXPECT_EQ(VisibleSubdirectories(listing, "*.*", {".git"}), (std::vector<std::string>{".git", "src"}));
}

TEST(QueueNames, EntriesBecomeBareNames) {
  TempDir d;
  InDir in(d);
  d.MakeDir("docs");
  d.WriteFile("a.txt", "");
  d.WriteFile("[x]", "");
  d.MakeDir("[y]");
  d.MakeDir("目录");
  d.MakeDir("z");
  d.MakeDir("[z]");  // a directory named like the entry text of "z": no file, so still stripped
  struct Case {
    Bytes entry, name;
  } cases[] = {
      {"[docs]", "docs"},   {"a.txt", "a.txt"},    {"[x]", "[x]"},
      {"[[y]]", "[y]"},     {G("[目录]"), G("目录")}, {"gone.txt", "one.tx"},
      {"x", ""},            {"", ""},              {"[z]", "z"},
  };
  for (const auto& c : cases) EXPECT_EQ(QueueNameOfEntry(in.fs, c.entry), c.name) << c.entry;
  EXPECT_FALSE(IsRealEntry("[.]"));
  EXPECT_FALSE(IsRealEntry("[..]"));
  EXPECT_TRUE(IsRealEntry("[...]"));
  EXPECT_TRUE(IsRealEntry("."));
}

TEST(QueueNames, UndecodableDiskNameIsMarkedAndKeptApart) {
  TempDir d;
  InDir in(d);
  d.WriteFile("bad\xFF.txt", "");
  auto list = ReadFileList(in.fs, d.path(), "*.*");
  ASSERT_EQ(list->size(), 3u);
  const FileListEntry& e = list->back();
  EXPECT_FALSE(e.decodable);
  const QueueItem item = MakeQueueItem(in.fs, e, d.path());
  EXPECT_TRUE(item.Undecodable);
  EXPECT_EQ(item.OriginalName, G("bad\xEF\xBF\xBD.txt"));
  EXPECT_EQ(item.Path, *Utf8ToGb(d.path()));
}

TEST(BrowserPaths, ParentChainAndShownName) {
  struct Case {
    std::string dir, parent, shown;
    std::vector<std::string> chain;
  };
  const Case cases[] = {
      {"/", "/", "/", {"/"}},
      {"/home", "/", "home", {"/", "/home"}},
      {"/home/用户/a b", "/home/用户", "a b", {"/", "/home", "/home/用户", "/home/用户/a b"}},
      {"name", "/", "name", {"/", "name"}},  // a bare name hangs from the root
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(ParentDirectory(c.dir), c.parent);
    EXPECT_EQ(DirectoryShownName(c.dir), c.shown);
    EXPECT_EQ(DirectoryChain(c.dir), c.chain);
  }
  EXPECT_EQ(SubdirectoryPath("/", "etc"), "/etc");
  EXPECT_EQ(SubdirectoryPath("/home", "etc"), "/home/etc");
}

TEST(BrowserPaths, VisibleSubdirectoriesLeaveOutFilesAndHiddenNames) {
  const std::vector<DirEntry> listing = {
      {".git", true}, {"src", true}, {"a.txt", false}, {"..x", true}, {"目录", true}, {".", true}};
  EXPECT_EQ(VisibleSubdirectories(listing), (std::vector<std::string>{"src", "目录"}));
  EXPECT_TRUE(IsHiddenName(".profile"));
  EXPECT_FALSE(IsHiddenName("a.b"));
  EXPECT_FALSE(IsHiddenName(""));
}

TEST(BrowserPaths, DrivesAreRealMountedDirectories) {
  const std::vector<MountPoint> mounts = {
      {"/", "ext4"},
      {"/proc", "proc"},
      {"/mnt/usb", "vfat"},
      {"/sys/fs/cgroup", "cgroup2"},
      {"/dev/shm", "tmpfs"},
      {"/home", "ext4"},
      {"/etc/hosts", "ext4", true, false},  // a bind-mounted file
      {"/media/cd", "iso9660", false},      // no medium
      {"/run/user/1000/doc", "fuse.portal"},
      {"/home", "ext4"},                     // mounted twice
      {"/data", "tracefs"},
  };
  EXPECT_EQ(ChooseDrives(mounts),
            (std::vector<std::string>{"/", "/home", "/mnt/usb", "/run/user/1000/doc"}));
  EXPECT_EQ(ChooseDrives({}), std::vector<std::string>{"/"});
}

TEST(BrowserPaths, TheDriveOfADirectoryIsItsLongestMountPoint) {
  const std::vector<std::string> drives = {"/", "/home", "/home/user/disk", "/mnt"};
  EXPECT_EQ(DriveOfDirectory(drives, "/"), 0u);
  EXPECT_EQ(DriveOfDirectory(drives, "/etc"), 0u);
  EXPECT_EQ(DriveOfDirectory(drives, "/home"), 1u);
  EXPECT_EQ(DriveOfDirectory(drives, "/home/user"), 1u);
  EXPECT_EQ(DriveOfDirectory(drives, "/home/user/disk/x"), 2u);
  EXPECT_EQ(DriveOfDirectory(drives, "/mnt2"), 0u);  // a longer name is no sub-directory
  EXPECT_EQ(DriveOfDirectory(drives, "/homework"), 0u);
}
