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

TEST(FileList, MaskWithOddCharactersMatchesLiterally) {
  EXPECT_TRUE(MatchesMask("a[1].txt", "a[[]1].txt"));
  EXPECT_FALSE(MatchesMask("a.txt", ";;"));
  EXPECT_TRUE(MatchesMask("noext", "*.*"));
  EXPECT_TRUE(MatchesMask("文件.TXT", "*.txt"));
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
