/*
 * Tests byte-level text helpers on double-byte and four-byte strings. The checks cover character
 * length and boundaries, stripping characters invalid in names only as whole characters, splitting
 * names and extensions, two kinds of case mapping, and integer parsing with its error text.
 */
#include <gtest/gtest.h>

#include "Gb.h"
#include "text/Bytes.h"
#include "text/IntegerText.h"

using namespace ulmaro;

// 司 is CB BE; 乗 (0x81 0x5C in GBK) has a backslash as its second byte;
// 亜 (0x81 0x41) has "A"; Ö is the four-byte character 81 30 89 30.
const Bytes kBackslashChar = "\x81\x5C";
const Bytes kLetterAChar = "\x81\x41";
const Bytes kFourByte = "\x81\x30\x89\x30";

// In s, "a" is byte 0, the four-byte character spans 1–4, the two-byte one spans 5–6 and "b" is
// byte 7. So offsets 2 and 6 fall inside characters.
TEST(CharBoundaries, TwoAndFourByteCharactersAreOneCharacter) {
  EXPECT_EQ(CharLength(G("司"), 0), 2u);
  EXPECT_EQ(CharLength(kFourByte, 0), 4u);
  EXPECT_EQ(G("Ö"), kFourByte);
  EXPECT_EQ(CharLength("\x81", 0), 1u);          // lone lead byte at the end
  EXPECT_EQ(CharLength("\x81\x30\x8B", 0), 2u);  // cut-off four-byte character
  const Bytes s = "a" + kFourByte + G("司") + "b";
  EXPECT_TRUE(IsCharBoundary(s, 1));
  EXPECT_FALSE(IsCharBoundary(s, 2));
  EXPECT_TRUE(IsCharBoundary(s, 5));
  EXPECT_FALSE(IsCharBoundary(s, 6));
  EXPECT_TRUE(IsCharBoundary(s, s.size()));
}

// A backslash that is the second byte of a character stays, while a standalone one is removed. A
// lone lead byte is kept.
TEST(StripInvalidChars, RemovesOnlyWholeCharacters) {
  EXPECT_EQ(StripInvalidChars("a/b*c\\d?e<f>g\"h|i:j"), "abcdefghij");
  EXPECT_EQ(StripInvalidChars(kBackslashChar + "\\x"), kBackslashChar + "x");
  EXPECT_EQ(StripInvalidChars("?*"), "");
  EXPECT_EQ(StripInvalidChars(kFourByte + ":"), kFourByte);
  EXPECT_EQ(StripInvalidChars("\x81"), "\x81");
}

TEST(NameParts, RemoveFileExtExtensionAndNamePart) {
  struct Case {
    Bytes name, withoutExt, ext;
  } cases[] = {
      {"a.b.c", "a.b", ".c"},
      {".cfg", ".cfg", ".cfg"},
      {"readme", "readme", ""},
      {"report.txt", "report", ".txt"},
      {"a.", "a", "."},
      {"dir:x.txt", "dir:x", ".txt"},
      {"a.b\\c", "a", ".b\\c"},  // a backslash is a character of the name here
      {G("我的文件.bmp"), G("我的文件"), ".bmp"},
      // A dot that is a second byte: the byte scan cuts there, the
      // extension search does not see it.
      {"x\x81.txt", "x\x81", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RemoveFileExt(c.name), c.withoutExt) << c.name;
    EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
  }
  EXPECT_EQ(ExtractFileName("dir/a.txt"), "a.txt");
  // Only "/" separates directories, so a backslash path comes back whole.
  EXPECT_EQ(ExtractFileName("c:\\dir\\a.txt"), "c:\\dir\\a.txt");
  EXPECT_EQ(ExtractFileName(kBackslashChar + "x"), kBackslashChar + "x");
}

TEST(CaseMapping, AnsiSkipsMultiByteCharactersAsciiDoesNot) {
  // The Ansi mappings leave every multi-byte character untouched. The Ascii ones change second
  // bytes too: \x81\x61 uppercases to \x81\x41, and kLetterAChar lowercases to \x81\x61.
  const Bytes s = "ab" + kLetterAChar + "\x81\x61" + "Zz" + kFourByte;
  EXPECT_EQ(AnsiUpperCase(s), "AB" + kLetterAChar + "\x81\x61" + "ZZ" + kFourByte);
  EXPECT_EQ(AnsiLowerCase(s), "ab" + kLetterAChar + "\x81\x61" + "zz" + kFourByte);
  EXPECT_EQ(AsciiUpperCase(s), "AB" + kLetterAChar + "\x81\x41" + "ZZ" + kFourByte);
  EXPECT_EQ(AsciiLowerCase(s), "ab\x81\x61\x81\x61zz" + kFourByte);
}

// Leading spaces, a sign, and a "$", "x" or "0x" hex prefix are accepted. Trailing spaces, tabs,
// bare prefixes and anything outside int32 are rejected. Hex above 7FFFFFFF is refused rather than
// wrapped to a negative.
TEST(IntegerText, ReadsDecimalAndHexWithinThirtyTwoBits) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"0", 0},          {"  42", 42},       {"+7", 7},
      {"-12", -12},      {"$1F", 31},        {"x1f", 31},
      {"0X10", 16},      {"-$10", -16},      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},            {"$7FFFFFFF", INT32_MAX},
      {"2147483648", std::nullopt},          {"$80000000", std::nullopt},
      {"$FFFFFFFF", std::nullopt},           {"", std::nullopt},
      {" ", std::nullopt},                   {"12 ", std::nullopt},
      {"1a", std::nullopt},                  {"\t1", std::nullopt},
      {"$", std::nullopt},                   {"0x", std::nullopt},
      {"--1", std::nullopt},                 {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TryStrToInt(c.text), c.value) << '"' << c.text << '"';
}

// StrToInt throws UserError where TryStrToInt returns nullopt.
TEST(IntegerText, ErrorCarriesTheExactMessage) {
  try {
    StrToInt("abc");
    FAIL();
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
}
