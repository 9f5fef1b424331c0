/*
 * Table tests for the name-editing rules on byte names: replace, change extension, insert and
 * delete, and the clamping of delete values. A file's name splits at its last dot into stem and
 * extension and the rules act on the stem, while a directory's whole name is its base, as do the
 * dot-files. Double-byte characters are built from raw bytes or through G, and the cases check
 * that a match never starts on a character's second byte.
 */
#include <gtest/gtest.h>

#include "Gb.h"
#include "rules/InsertDeleteRules.h"
#include "rules/ReplaceRule.h"

using namespace ulmaro;

namespace {
const Bytes kLetterAChar = "\x81\x41";      // second byte "A"
const Bytes kBackslashChar = "\x81\x5C";    // second byte "\"
}  // namespace

// Matches do not overlap and replaced text is not searched again: "aaa" with aa>b gives "ba", and
// "aba" with a>aa gives "aabaa". An empty search text changes nothing, and without all only the
// first match is replaced. With ignoreCase, "A" still skips the second byte of kLetterAChar and
// matches only the real letter after it.
TEST(ReplaceInName, Table) {
  struct Case {
    Bytes name;
    bool dir;
    Bytes find, with;
    bool ignoreCase, all;
    Bytes expected;
  } cases[] = {
      {G("我的文件.bmp"), false, G("文件"), G("图片"), false, false, G("我的图片.bmp")},
      {"aaa.txt", false, "aa", "b", false, true, "ba.txt"},
      {"aba.txt", false, "a", "aa", false, true, "aabaa.txt"},
      {"a.txt", false, "txt", "doc", false, true, "a.txt"},
      {"abcABC.txt", false, "b", "x", false, true, "axcABC.txt"},
      {"abcABC.txt", false, "b", "x", true, true, "axcAxC.txt"},
      {"abcABC.txt", false, "B", "x", true, false, "axcABC.txt"},
      {"abab", false, "ab", "", false, false, "ab"},
      {"my.docs", true, "docs", "files", false, false, "my.files"},
      {"my.docs", false, "docs", "files", false, false, "my.docs"},
      {kLetterAChar + "A.txt", false, "A", "b", false, true, kLetterAChar + "b.txt"},
      {kLetterAChar + "a.txt", false, "A", "b", true, true, kLetterAChar + "b.txt"},
      {"name.txt", false, "", "x", false, true, "name.txt"},
      // A dot-file keeps its whole name as base.
      {".cfg", false, "cfg", "ini", false, false, ".ini"},
      {".cfg", false, "zz", "ini", false, false, ".cfg"},
      // Boundaries are those of the original base: after a search that ends
      // on a lone lead byte, the scan stays on the original's characters.
      {"x\xD6\xD0\xD6\xD0", false, "x\xD6", "y", false, true, "y\xD0\xD6\xD0"},
  };
  // Each case compares the whole new name.
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceInName(c.name, c.dir, c.find, c.with, c.ignoreCase, c.all), c.expected)
        << c.name << " / " << c.find;
}

// The directory test is asked only when its answer changes the new name,
// and then decides it.
TEST(ReplaceInName, AsksWhetherADirectoryOnlyWhenItMatters) {
  // Every case is run as a file and as a directory, and the lazy result must equal the direct one.
  struct Case {
    const char* name;
    const char* find;
    bool all;
    bool asked;
  } cases[] = {
      {"a000001.txt", "a", false, false},  // found in the stem either way
      {"readme", "e", true, false},        // no extension: one reading
      {"a.b.txt", "txt", false, true},     // only a directory's name holds it
      {"x.tar.gz", ".", true, true},       // a file keeps the last dot
      {"photo.jpg", "o", true, false},     // every match in the stem
  };
  for (const auto& c : cases)
    for (const bool isDirectory : {false, true}) {
      int asked = 0;
      const Bytes got = ReplaceInNameLazily(
          c.name, [&] { return ++asked, isDirectory; }, c.find, "_", false, c.all);
      EXPECT_EQ(got, ReplaceInName(c.name, isDirectory, c.find, "_", false, c.all))
          << c.name << " " << isDirectory;
      EXPECT_EQ(asked, c.asked ? 1 : 0) << c.name;
    }
}

// Only the part after the last dot is swapped, and a dot is added when there is none; an empty
// text leaves the dot, a leading dot in the text doubles it, and / and : are dropped.
TEST(ChangeNameExt, Table) {
  struct Case {
    Bytes name, text, expected;
  } cases[] = {
      {"photo.jpeg", "jpg", "photo.jpg"}, {"a.b.c", "x", "a.b.x"},
      {"README", "txt", "README.txt"},    {".cfg", "ini", ".ini"},
      {"photo.jpeg", "", "photo."},       {"photo.jpeg", ".txt", "photo..txt"},
      {"photo.jpeg", "j/p:g", "photo.jpg"}, {G("目录"), G("文本"), G("目录.文本")},
  };
  for (const auto& c : cases) EXPECT_EQ(ChangeNameExt(c.name, c.text), c.expected) << c.name;
}

// Position p puts the text after p-1 bytes of the stem: 0 and INT32_MIN act like 1, and any
// position past the stem, up to INT32_MAX, inserts at the stem's end. append puts the text at the
// stem's end. / is dropped from the text, while the name's own bytes, ? included, stay. The G case
// shows that a position can split a two-byte character.
TEST(InsertInName, Table) {
  struct Case {
    Bytes name, text;
    std::int32_t position;
    bool append;
    Bytes expected;
  } cases[] = {
      {"MyFile.bmp", "Img", 2, false, "MImgyFile.bmp"},
      {"MyFile.bmp", "Img", 3, false, "MyImgFile.bmp"},
      {"MyFile.bmp", "Img", 0, false, "ImgMyFile.bmp"},
      {"MyFile.bmp", "Img", INT32_MIN, false, "ImgMyFile.bmp"},
      {"MyFile.bmp", "Img", 99, false, "MyFileImg.bmp"},
      {"MyFile.bmp", "Img", INT32_MAX, false, "MyFileImg.bmp"},
      {"MyFile.bmp", "_v2", 1, true, "MyFile_v2.bmp"},
      {"a.b.c", "X", 2, false, "aX.b.c"},
      {"my.folder", "X", 1, false, "Xmy.folder"},
      {"MyFile.bmp", "", 3, false, "MyFile.bmp"},
      {"My?File.b?p", "", 3, false, "My?File.b?p"},  // the name keeps its own
      {"a.txt", "x/y", 1, false, "xya.txt"},
      {G("中文.txt"), "X", 2, false, "\xD6X\xD0" + G("文.txt")},
      {".cfg", "X", 2, false, ".Xcfg"},
      {".cfg", "", 2, false, ".cfg"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(InsertInName(c.name, c.text, c.position, c.append), c.expected)
        << c.name << " @" << c.position;
}

// The 1-based position must fall inside the stem and count may not exceed the stem length, or the
// name is kept; the deleted range may run past the dot, as 6 at 5 giving "abcd" shows. fromEnd
// deletes the stem's last count bytes, so a count of the whole stem leaves ".bmp". Counts are in
// bytes, so deleting one at 1 from kBackslashChar leaves its second byte.
TEST(DeleteFromName, Table) {
  struct Case {
    Bytes name;
    std::int32_t count, position;
    bool fromEnd;
    Bytes expected;
  } cases[] = {
      {"MyFile.bmp", 2, 3, false, "Myle.bmp"},
      {"MyFile.bmp", 2, 0, true, "MyFi.bmp"},
      {"MyFile.bmp", 6, 0, true, ".bmp"},
      {"MyFile.bmp", 7, 0, true, "MyFile.bmp"},
      {"MyFile.bmp", 0, 0, true, "MyFile.bmp"},
      {"MyFile.bmp", INT32_MAX, 0, true, "MyFile.bmp"},
      {"abcdef.txt", 6, 5, false, "abcd"},
      {"abcdef.txt", 4, 4, false, "abctxt"},
      {"abcdef.txt", 1, 7, false, "abcdef.txt"},   // position beyond the stem
      {"abcdef.txt", 7, 1, false, "abcdef.txt"},   // count beyond the stem
      {"abcdef.txt", 0, 1, false, "abcdef.txt"},
      {"abcdef.txt", 1, 0, false, "abcdef.txt"},
      {"abcdef.txt", 1, INT32_MIN, false, "abcdef.txt"},
      {".cfg", 1, 1, false, ".cfg"},
      {kBackslashChar + "A.txt", 1, 1, false, "\\A.txt"},  // the second byte stays
  };
  for (const auto& c : cases)
    EXPECT_EQ(DeleteFromName(c.name, c.count, c.position, c.fromEnd), c.expected)
        << c.name << " " << c.count << "@" << c.position;
}

// Position and count settle to at most the shortest stem plus one: stems 6 and 2 give 3, and
// "abc.txt" turns count 5 into 4. ".cfg", which has no stem here, gives 1.
TEST(ClampDeleteValues, SettlesToShortestStemPlusOne) {
  const std::vector<Bytes> names = {"abcdef.txt", "ab.txt"};
  EXPECT_EQ(ClampDeleteValues(names, 1, 9).position, 3);
  EXPECT_EQ(ClampDeleteValues(names, 1, 9).count, 1);
  EXPECT_EQ(ClampDeleteValues({"abc.txt"}, 5, 1).count, 4);
  EXPECT_EQ(ClampDeleteValues({"abc.txt"}, 3, 1).count, 3);
  EXPECT_EQ(ClampDeleteValues({".cfg", "abc"}, 999999, 999999).count, 1);
}
