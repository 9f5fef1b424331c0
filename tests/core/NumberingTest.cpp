/*
 * Checks the numbering helpers: NumberedName and its in-place form NumberedNameInto, IntPower, the
 * letter counters NumberToLetters and ShiftLetters, and DigitNumberText. Cases are tables run in a
 * loop, with edge cases for signs, widths, characters a name cannot hold and values past 32 bits.
 */
#include <gtest/gtest.h>

#include "Gb.h"
#include "rules/Numbering.h"

#include <vector>

using namespace ulmaro;

// NumberedName joins the prefix, the number padded with leading zeros to width, the suffix and,
// when keep is set, the old stem, then adds the old extension. Padding works on the text, so "-5"
// at width 3 becomes "0-5", and a width of 1 or less adds nothing. Characters a name cannot hold
// are dropped from prefix and suffix, while a kept stem keeps its own.
TEST(Numbering, NumberedNameTable) {
  struct Case {
    Bytes name, prefix, suffix;
    bool keep;
    Bytes number;
    std::int32_t width;
    Bytes expected;
  } cases[] = {
      {"a.txt", "img", "", false, "1", 3, "img001.txt"},
      {"c.doc", "img", "", false, "3", 3, "img003.doc"},
      {"a.txt", "img", "", true, "1", 3, "img001a.txt"},
      {"a.txt", "", "", false, "10", 1, "10.txt"},
      {"a.txt", "", "", false, "-5", 3, "0-5.txt"},
      {"a.txt", "", "", false, "A", 3, "00A.txt"},
      {"a.txt", "a\\b", "", false, "1", 3, "ab001.txt"},
      {"a.txt", "", "x:y", false, "1", 3, "001xy.txt"},
      {"x:y.txt", "", "", true, "1", 1, "1x:y.txt"},  // the name keeps its own
      {"a.txt", "a/b", "", false, "1", 3, "ab001.txt"},
      {"a.txt", "", "", false, "1", -7, "1.txt"},
      {G("照片.jpg"), G("旅行"), "_", false, "2", 2, G("旅行02_.jpg")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumberedName(c.name, c.prefix, c.suffix, c.keep, c.number, c.width), c.expected)
        << c.prefix << "|" << c.number;
  // The in-place form gives the same names, for names whose extension or
  // whole name holds characters to strip too.
  std::vector<Case> more(std::begin(cases), std::end(cases));
  // Each name is tried with keep both off and on; a number text below "A" and a 90-character
  // prefix follow.
  for (const Bytes& name : {Bytes("a*b.txt"), Bytes("a.t*t"), Bytes("d\\a.txt"), Bytes("a:b"),
                            Bytes("a?c"), Bytes("a.b\\c"), Bytes(".txt"), Bytes(""), G("文.件"),
                            Bytes("\x81\x5C.txt")})
    for (const bool keep : {false, true}) more.push_back({name, "p", "s", keep, "7", 2, {}});
  more.push_back({"a.txt", "", "", false, "?", 2, {}});  // a letter text below "A"
  more.push_back({"a.txt", std::string(90, 'p'), "", false, "1", 3, {}});  // a long name
  // out starts with stale text, so each call must replace it rather than append to it.
  Bytes out = "left over from before";
  for (const auto& c : more) {
    // clean tells NumberedNameInto that prefix, suffix and number hold nothing to strip.
    const bool clean =
        HasNoInvalidByte(c.prefix) && HasNoInvalidByte(c.suffix) && HasNoInvalidByte(c.number);
    NumberedNameInto(out, c.name, c.prefix, c.suffix, c.keep, c.number, c.width, clean);
    EXPECT_EQ(out, NumberedName(c.name, c.prefix, c.suffix, c.keep, c.number, c.width))
        << c.name << "|" << c.prefix << "|" << c.keep;
  }
  // A huge width never builds a huge name (no such name fits on disk).
  EXPECT_LE(NumberedName("a.txt", "", "", false, "1", INT32_MAX).size(), 300u);
}

TEST(Numbering, LettersAndPowers) {
  EXPECT_EQ(IntPower(26, 0), 1);
  EXPECT_EQ(IntPower(26, 1), 26);
  EXPECT_EQ(IntPower(26, 2), 676);
  // 26^7 = 8031810176 exceeds INT32_MAX, so the expected value is its low 32 bits read as int32.
  EXPECT_EQ(IntPower(26, 7), static_cast<std::int32_t>(8031810176u));  // wraps, defined
  struct Case {
    std::int64_t value;
    const char* letters;
  } cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"},
               {702, "ZZ"}, {703, "AAA"}, {0, "Z"}, {-1, "?"}};
  // Letters count with no zero digit: 26 is Z, 27 is AA, 702 = 26 + 26 × 26 is ZZ and 703 starts
  // three letters. 0 gives Z and negatives give ?.
  for (const auto& c : cases) EXPECT_EQ(NumberToLetters(c.value, 'A'), c.letters) << c.value;
  // The base letter sets the case, so 28 = 26 + 2 gives "ab".
  EXPECT_EQ(NumberToLetters(28, 'a'), "ab");
}

TEST(Numbering, ShiftLettersTable) {
  // step moves the letter value up or down. "" counts as zero, so it gives "Z" with step 0 and "A"
  // with step 1, and going below one gives "?".
  struct Case {
    const char* text;
    bool up;
    std::int64_t step;
    char base;
    const char* expected;
  } cases[] = {
      {"A", true, 0, 'A', "A"},       {"A", true, 25, 'A', "Z"},     {"A", true, 26, 'A', "AA"},
      {"Z", true, 1, 'A', "AA"},      {"Z", true, 2, 'A', "AB"},     {"AAA", true, 1, 'A', "AAB"},
      {"AZ", true, 1, 'A', "BA"},     {"A", false, 1, 'A', "Z"},     {"Z", false, 1, 'A', "Y"},
      {"a", true, 1, 'a', "b"},       {"", true, 1, 'A', "A"},       {"", true, 0, 'A', "Z"},
      {"A", false, 2, 'A', "?"},
      // Beyond six letters the value no longer fits 32 bits; still exact.
      {"ZZZZZZZZZZZZZZZZZZZZ", true, 1, 'A', "AAAAAAAAAAAAAAAAAAAAA"},
      {"AAAAAAAAAAAAAAAAAAAAA", false, 1, 'A', "ZZZZZZZZZZZZZZZZZZZZ"},
      {"BAAAAAAAAAAAAAAAAAAAA", true, 26, 'A', "BAAAAAAAAAAAAAAAAAABA"},
  };
  // In the last row, adding 26 to a value ending in A keeps the last letter A and bumps the one
  // before it, so ...AAA becomes ...ABA.
  for (const auto& c : cases)
    EXPECT_EQ(ShiftLetters(c.text, c.up, c.step, c.base), c.expected)
        << c.text << (c.up ? " + " : " - ") << c.step;
  // Extreme steps and texts stay defined and short.
  EXPECT_FALSE(ShiftLetters("A", true, INT64_C(999999) * INT32_MAX, 'A').empty());
  EXPECT_EQ(ShiftLetters("B", false, INT64_C(999999) * INT32_MAX, 'A').size(), 1u);
  EXPECT_EQ(ShiftLetters(std::string(255, '\xFF'), true, 1, 'A').size() > 200, true);
}

TEST(Numbering, DigitTextsAreExactBeyondThirtyTwoBits) {
  // DigitNumberText gives the first argument plus the second times the third in 64-bit math: 0 + 2
  // × 2 = 4, INT32_MAX + 1 = 2147483648, and INT32_MIN + 99999 × −999999 = −2147483648 −
  // 99998900001 = −102146383649.
  EXPECT_EQ(DigitNumberText(0, 2, 2), "4");
  EXPECT_EQ(DigitNumberText(-5, 0, 1), "-5");
  EXPECT_EQ(DigitNumberText(INT32_MAX, 1, 1), "2147483648");
  EXPECT_EQ(DigitNumberText(INT32_MIN, 99999, -999999), "-102146383649");
}
