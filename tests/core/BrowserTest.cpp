/*
 * Tests the file browser: the order and filtering of a listing, mask matching and the leading-dot
 * rule, the bare queue name behind a listed entry, the parent and chain of a directory path, and
 * the choice of drives from the mounts. Most cases build listings in memory through BuildFileList.
 * Some write real entries into a TempDir and read them with PosixFileSystem. InDir makes the
 * temporary directory current for the tests whose helpers resolve names against the current
 * directory.
 */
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
  // Members initialise in declaration order, so fs exists before `before` asks it for the current
  // directory.
  PosixFileSystem fs;
  NativePath before = fs.CurrentDirectory();
  explicit InDir(const TempDir& d) { fs.SetCurrentDirectory(d.native()); }
  // Restoring the old directory keeps later tests from running inside a deleted temporary
  // directory.
  ~InDir() { fs.SetCurrentDirectory(before); }
};

std::vector<NativePath> Natives(std::initializer_list<const char*> texts) {
  std::vector<NativePath> out;
  for (const char* t : texts) out.emplace_back(t);
  return out;
}

// Comparing displayed texts checks both the order and the bracket marking of directories in one
// assertion.
std::vector<Bytes> Texts(const std::vector<FileListEntry>& entries) {
  std::vector<Bytes> out;
  for (const auto& e : entries) out.push_back(e.Text());
  return out;
}
}  // namespace

// Directories come bracketed before files, each group ordered without regard to case ("A" before
// "b", "B.TXT" before "c.txt"), and the dot names stay out under "*.*".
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
  auto list = ReadFileList(fs, d.native(), "*.*");
  ASSERT_TRUE(list);
  EXPECT_EQ(Texts(*list), (std::vector<Bytes>{"[.]", "[..]", "[A]", "[b]", G("[目录]"), "B.TXT",
                                              "c.txt"}));
  auto txt = ReadFileList(fs, d.native(), "*.txt");
  EXPECT_EQ(Texts(*txt), (std::vector<Bytes>{"[.]", "[..]", "B.TXT", "c.txt"}));
  // Masks split at ';' with surrounding spaces ignored, and they filter directories too: "a" keeps
  // "[A]" regardless of case but drops "[b]".
  auto several = ReadFileList(fs, d.native(), "*.c;*.txt ; a");
  EXPECT_EQ(Texts(*several), (std::vector<Bytes>{"[.]", "[..]", "[A]", "B.TXT", "c.txt"}));
  // At "/" the list does not begin with a dot entry.
  EXPECT_EQ(Texts(*ReadFileList(fs, "/"_native, "*.*")).front().substr(0, 2) == "[.", false);
  // A directory that cannot be read gives no list at all rather than an empty one.
  EXPECT_FALSE(ReadFileList(fs, d / "missing", "*.*"));
}

TEST(FileList, OrderIgnoresCaseBeyondLongCommonBeginnings) {
  TempDir d;
  PosixFileSystem fs;
  for (const char* n : {"photo_2023_b.jpg", "PHOTO_2023_a.jpg", "photo_2023", "Photo_2023_a.jpf", "ph"})
    d.WriteFile(n, "");
  auto list = ReadFileList(fs, d.native(), "*.*");
  // A prefix sorts first ("ph" before "photo_2023"), and names equal after folding up to the end
  // are ordered by the first differing folded byte, so ".jpf" precedes ".jpg".
  EXPECT_EQ(Texts(*list), (std::vector<Bytes>{"[.]", "[..]", "ph", "photo_2023", "Photo_2023_a.jpf",
                                              "PHOTO_2023_a.jpg", "photo_2023_b.jpg"}));
}

// Every order a listing may come in gives the same list: each group is
// put in place along the cycles of its permutation, long and short.
TEST(FileList, AnyListingOrderGivesTheSameSortedList) {
  std::vector<DirEntry> listing;
  // Because 37 and 60 share no factor, (i * 37) % 60 takes each value once, so all 60 names are
  // distinct; i = 0 gives directory "f1000", i = 1 gives file "F1037".
  for (int i = 0; i < 60; ++i)
    listing.push_back({NativeName((i % 2 ? "F" : "f") + std::to_string(1000 + (i * 37) % 60)), i % 7 == 0});
  const auto expected = Texts(BuildFileList(listing, "/d"_native, "*.*"));
  // Starting at 3 compares entries 2 and 3 first, skipping the two dot entries; a strict less-than
  // also proves no two names fold alike.
  for (std::size_t k = 3; k < expected.size(); ++k) {  // after [.] and [..]
    // Directories first, then files, each group by folded text.
    const bool sameGroup = (expected[k - 1][0] == '[') == (expected[k][0] == '[');
    if (sameGroup) {
      EXPECT_LT(AsciiLowerCase(expected[k - 1]), AsciiLowerCase(expected[k])) << k;
    }
  }
  for (const unsigned seed : {1u, 2u, 3u}) {
    std::vector<DirEntry> shuffled = listing;
    for (std::size_t i = shuffled.size(); i > 1; --i)
      std::swap(shuffled[i - 1], shuffled[(i * 2654435761u + seed) % i]);
    EXPECT_EQ(Texts(BuildFileList(shuffled, "/d"_native, "*.*")), expected) << seed;
  }
}

TEST(FileList, MaskWithOddCharactersMatchesLiterally) {
  // "[[]" is a bracket class holding '[' alone, so the mask matches the bracket literally.
  EXPECT_TRUE(MatchesMask("a[1].txt", "a[[]1].txt"));
  // A mask of separators only has no pattern and matches nothing.
  EXPECT_FALSE(MatchesMask("a.txt", ";;"));
  EXPECT_TRUE(MatchesMask("noext", "*.*"));
  EXPECT_TRUE(MatchesMask("文件.TXT", "*.txt"));
}

// As in shell globbing, a leading dot is matched only by a pattern with one.
TEST(FileList, DotNamesMatchOnlyDotPatterns) {
  // From these cases: a leading dot must be matched by a literal dot in the pattern, '?' stands
  // for one character, any ';' alternative may match, and letters match regardless of case.
  const struct { const char* name; const char* mask; bool matches; } cases[] = {
      {".cfg", "*.*", false},     {".cfg", "*", false},      {".cfg", "*cfg", false},
      {".cfg", ".*", true},       {".cfg", ".cfg", true},    {".cfg", "*.txt;.c?g", true},
      {".CFG", ".cfg", true},     {"a.cfg", ".*", false},    {"a.cfg", ".*;*.*", true},
      {"..x", ".*", true},        {".a.txt", "*.txt", false}};
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;
}

TEST(FileList, HiddenEntriesShowForDotMasksOrWhenKept) {
  const std::vector<DirEntry> listing = {{".git"_native, true},
                                         {"src"_native, true},
                                         {".cfg"_native, false},
                                         {"a.txt"_native, false},
                                         {".b.txt"_native, false}};
  // The kept set lifts only the hidden rule: ".b.txt" is kept and matches "*.txt" so it shows,
  // while kept ".cfg" still fails the mask.
  const auto texts = [&](const char* mask, const std::set<NativeName>& kept) {
    std::vector<Bytes> out;
    for (const FileListEntry& e : BuildFileList(listing, "/d"_native, mask, kept)) out.push_back(e.Text());
    return out;
  };
  EXPECT_EQ(texts("*.*", {}), (std::vector<Bytes>{"[.]", "[..]", "[src]", "a.txt"}));
  EXPECT_EQ(texts(".*", {}), (std::vector<Bytes>{"[.]", "[..]", "[.git]", ".b.txt", ".cfg"}));
  EXPECT_EQ(texts("*.txt", {".b.txt"_native, ".cfg"_native}),
            (std::vector<Bytes>{"[.]", "[..]", ".b.txt", "a.txt"}));
  // The mask decides only whether hidden subdirectories show: "src" is listed although it does not
  // match ".g*".
  EXPECT_EQ(VisibleSubdirectories(listing, ".g*"), Natives({".git", "src"}));
  EXPECT_EQ(VisibleSubdirectories(listing, "*.*", {".git"_native}), Natives({".git", "src"}));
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
  // With no file named "[z]", the bracketed text is read as directory "z".
  d.MakeDir("[z]");  // a directory named like the entry text of "z": no file, so still stripped
  struct Case {
    Bytes entry, name;
  } cases[] = {
      {"[docs]", "docs"},   {"a.txt", "a.txt"},    {"[x]", "[x]"},
      {"[[y]]", "[y]"},     {G("[目录]"), G("目录")}, {"gone.txt", "one.tx"},
      {"x", ""},            {"", ""},              {"[z]", "z"},
  };
  // An entry text that names an existing file is kept whole, as "[x]"; otherwise one pair of
  // brackets is removed, so "[[y]]" gives "[y]".
  for (const auto& c : cases) EXPECT_EQ(QueueNameOfEntry(in.fs, c.entry), c.name) << c.entry;
  // Only the two navigation entries are not real; "[...]" and a bare "." count as entries.
  EXPECT_FALSE(IsRealEntry("[.]"));
  EXPECT_FALSE(IsRealEntry("[..]"));
  EXPECT_TRUE(IsRealEntry("[...]"));
  EXPECT_TRUE(IsRealEntry("."));
}

TEST(QueueNames, UndecodableDiskNameIsMarkedAndKeptApart) {
  TempDir d;
  InDir in(d);
  d.WriteFile("bad\xFF.txt", "");
  auto list = ReadFileList(in.fs, d.native(), "*.*");
  // Three entries: the two dot entries and the one file.
  ASSERT_EQ(list->size(), 3u);
  const FileListEntry& e = list->back();
  EXPECT_FALSE(e.decodable);
  const QueueItem item = MakeQueueItem(in.fs, e, QueueDirectoryOf(d.native()));
  EXPECT_TRUE(item.Undecodable);
  // The byte that does not decode is replaced by U+FFFD, carried in GB18030 form, and the item is
  // flagged so it is never renamed.
  EXPECT_EQ(item.OriginalName, G("bad\xEF\xBF\xBD.txt"));
  EXPECT_EQ(item.Path, *Utf8ToGb(d.path()));
}

TEST(BrowserPaths, ParentChainAndShownName) {
  struct Case {
    NativePath dir, parent, shown;
    std::vector<NativePath> chain;
  };
  const Case cases[] = {
      {"/"_native, "/"_native, "/"_native, Natives({"/"})},
      {"/home"_native, "/"_native, "home"_native, Natives({"/", "/home"})},
      {"/home/用户/a b"_native, "/home/用户"_native, "a b"_native,
       Natives({"/", "/home", "/home/用户", "/home/用户/a b"})},
      {"name"_native, "/"_native, "name"_native, Natives({"/", "name"})},  // a bare name hangs from the root
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(ParentDirectory(c.dir), c.parent);
    EXPECT_EQ(DirectoryShownName(c.dir), c.shown);
    EXPECT_EQ(DirectoryChain(c.dir), c.chain);
  }
  // At the root the join adds no second slash.
  EXPECT_EQ(SubdirectoryPath("/"_native, "etc"_native), "/etc"_native);
  EXPECT_EQ(SubdirectoryPath("/home"_native, "etc"_native), "/home/etc"_native);
}

TEST(BrowserPaths, VisibleSubdirectoriesLeaveOutFilesAndHiddenNames) {
  const std::vector<DirEntry> listing = {{".git"_native, true}, {"src"_native, true},
                                         {"a.txt"_native, false}, {"..x"_native, true},
                                         {"目录"_native, true},    {"."_native, true}};
  // Names starting with a dot, "..x" included, are hidden, and the "." entry is never listed.
  EXPECT_EQ(VisibleSubdirectories(listing), Natives({"src", "目录"}));
  EXPECT_TRUE(IsHiddenName(".profile"_native));
  EXPECT_FALSE(IsHiddenName("a.b"_native));
  EXPECT_FALSE(IsHiddenName(""_native));
}

TEST(BrowserPaths, DrivesAreRealMountedDirectories) {
  // The fields after the type mark whether a medium is present and whether the mount point is a
  // directory, judging by the comments in the list.
  const std::vector<MountPoint> mounts = {
      {"/"_native, "ext4"},
      {"/proc"_native, "proc"},
      {"/mnt/usb"_native, "vfat"},
      {"/sys/fs/cgroup"_native, "cgroup2"},
      {"/dev/shm"_native, "tmpfs"},
      {"/home"_native, "ext4"},
      {"/etc/hosts"_native, "ext4", true, false},  // a bind-mounted file
      {"/media/cd"_native, "iso9660", false},      // no medium
      {"/run/user/1000/doc"_native, "fuse.portal"},
      {"/home"_native, "ext4"},                     // mounted twice
      {"/data"_native, "tracefs"},
  };
  // Virtual file systems, the bind-mounted file and the empty drive are left out, the double
  // "/home" appears once, and fuse.portal is kept; the result is sorted.
  EXPECT_EQ(ChooseDrives(mounts), Natives({"/", "/home", "/mnt/usb", "/run/user/1000/doc"}));
  // With no mounts at all the root is still offered.
  EXPECT_EQ(ChooseDrives({}), Natives({"/"}));
}

// The drive is the longest mount point containing the path at a component boundary, so "/mnt2" and
// "/homework" fall back to the root at index 0.
TEST(BrowserPaths, TheDriveOfADirectoryIsItsLongestMountPoint) {
  const std::vector<NativePath> drives = Natives({"/", "/home", "/home/user/disk", "/mnt"});
  EXPECT_EQ(DriveOfDirectory(drives, "/"_native), 0u);
  EXPECT_EQ(DriveOfDirectory(drives, "/etc"_native), 0u);
  EXPECT_EQ(DriveOfDirectory(drives, "/home"_native), 1u);
  EXPECT_EQ(DriveOfDirectory(drives, "/home/user"_native), 1u);
  EXPECT_EQ(DriveOfDirectory(drives, "/home/user/disk/x"_native), 2u);
  EXPECT_EQ(DriveOfDirectory(drives, "/mnt2"_native), 0u);  // a longer name is no sub-directory
  EXPECT_EQ(DriveOfDirectory(drives, "/homework"_native), 0u);
}
