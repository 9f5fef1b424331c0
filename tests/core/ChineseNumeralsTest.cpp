/*
 * Tests conversion between numbers and Chinese numeral text in both directions, both for whole
 * values (NumberToChinese, ChineseToNumber) and for the runs found inside file names
 * (DigitsToChinese, ChineseToDigits), plus the helpers ReverseText, PowerOfTen and NumberText.
 * Every Chinese literal, input or expected, goes through G before it is compared, so both sides
 * are in the same byte form. Each table loop streams its input on failure, so a broken row names
 * itself.
 */
#include <gtest/gtest.h>

#include "Gb.h"
#include "rules/ChineseNumerals.h"

using namespace ulmaro;

// The values sit where a zero must be written or dropped: 10 is 十 with no leading 一, 101 needs 零
// for the empty tens, and 10001, 100000001 and 1000000000001 put one 零 across a whole empty group.
// 1e12 giving 一兆 fixes 兆 at twelve zeros here.
TEST(ChineseNumerals, NumberToChineseAroundEveryGroupBoundary) {
  struct Case {
    // A double, so fractions and signs go through the same call: 12.5 gives 十二点五 and -3 gives 负三.
    double value;
    const char* text;
  } cases[] = {
      {0, "零"},          {10, "十"},           {15, "十五"},          {101, "一百零一"},
      {110, "一百一十"},  {1010, "一千零一十"}, {10000, "一万"},       {10001, "一万零一"},
      {100010, "十万零一十"}, {1000100, "一百万零一百"}, {10100000, "一千零一十万"},
      {100000000, "一亿"}, {100000001, "一亿零一"}, {100001000, "一亿零一千"},
      {1000000010, "十亿零一十"}, {123456789, "一亿二千三百四十五万六千七百八十九"},
      {1e12, "一兆"},     {1000000000001, "一兆零一"}, {999999999999999, "九百九十九兆九千九百九十九亿九千九百九十九万九千九百九十九"},
      {12.5, "十二点五"}, {0.5, "零点五"},      {-3, "负三"},          {2, "二"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberToChinese(c.value), G(c.text)) << c.value;
}

TEST(ChineseNumerals, ChineseToNumberTable) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"一百二十三", 123}, {"十五", 15},         {"二十", 20},        {"一千零一", 1001},
      {"一万零五", 10005}, {"十万", 100000},     {"一亿二千万", 120000000},
      {"三点一四", 3.14},  {"点五", 0.5},        {"负五", -5},        {"九九八十一", 91},
      {"二零二三", 2},     {"零", 0},            {"万", 0},           {"一千万亿", 10000000},
  };
  for (const auto& c : cases) {
    // Preset to -1, so a call that returns true without writing its result cannot pass as 0.
    double v = -1;
    EXPECT_TRUE(ChineseToNumber(G(c.text), v)) << c.text;
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  }
  double v;
  // 两 is outside the accepted numerals, so the whole parse fails rather than stopping at it.
  EXPECT_FALSE(ChineseToNumber(G("两百"), v));
  // A single last byte is never looked at; a pair starting below 0x7F fails.
  EXPECT_TRUE(ChineseToNumber("a", v));
  // The one byte is skipped, yet the call still writes 0 into v.
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(ChineseToNumber("ab", v));
  // A Latin byte between numerals fails the whole text, not just the part after it.
  EXPECT_FALSE(ChineseToNumber(G("一a二"), v));
  // 司 (CB BE) + 欢 (BB B6): a byte search of the set would find BE BB.
  EXPECT_FALSE(ChineseToNumber("\xBE\xBB", v));
  EXPECT_TRUE(ChineseToNumber(G("三") + "\xD6", v));  // a single last byte is ignored
  // 三 is read and the lone trailing byte dropped, leaving 3.
  EXPECT_EQ(v, 3);
}

// Only the numeral runs change and the rest of the name is copied: in "a1.5" the dot is not a
// decimal point, so 1 and 5 convert on their own.
TEST(ChineseNumerals, NameConversions) {
  struct Case {
    const char* name;
    const char* toChinese;
  } toChinese[] = {
      {"song01.mp3", "song一.mp三"}, {"IMG007.jpg", "IMG七.jpg"}, {"2023年", "二千零二十三年"},
      {"100000", "十万"},            {"0", "零"},                 {"a1.5", "a一.五"},
      {"无数字", "无数字"},          {"１２", "１２"},             // full-width digits stay
      {"id1234567890123456.txt", "id1234567890123456.txt"},      // 10^15 or more: copied
      {"id999999999999999", "id九百九十九兆九千九百九十九亿九千九百九十九万九千九百九十九"},
      // Four-byte characters hold digit bytes, yet no digits: never torn.
      {"Ö.txt", "Ö.txt"}, {"song😀3.mp3", "song😀三.mp三"}, {"한국1.txt", "한국一.txt"},
  };
  for (const auto& c : toChinese) EXPECT_EQ(DigitsToChinese(G(c.name)), G(c.toChinese)) << c.name;

  // These agree with ChineseToNumber: a lone 万 gives 0 and 二零二三 gives 2, while 两 is not a numeral
  // and stays, so only 百 becomes 100.
  struct Case2 {
    const char* name;
    const char* toDigits;
  } toDigits[] = {
      {"第十二集.mp4", "第12集.mp4"}, {"三点一四", "3点1"},     {"两百", "两100"},
      {"万达", "0达"},                {"二零二三年", "2年"},    {"百分之十", "100分之10"},
      {"一兆", "1兆"},                {"plain.txt", "plain.txt"}, {"负五", "负5"},
  };
  for (const auto& c : toDigits) EXPECT_EQ(ChineseToDigits(G(c.name)), G(c.toDigits)) << c.name;
  // A four-byte character is one character: its tail never pairs into a numeral.
  EXPECT_EQ(ChineseToDigits(G("Ö十")), G("Ö10"));
}

TEST(ChineseNumerals, HelpersAndNumberText) {
  EXPECT_EQ(ReverseText("abc"), "cba");
  EXPECT_EQ(PowerOfTen(0), 1.0);
  EXPECT_EQ(PowerOfTen(3), 1000.0);
  EXPECT_EQ(NumberText(123), "123");
  EXPECT_EQ(NumberText(3.14), "3.14");
  EXPECT_EQ(NumberText(0.00001), "0.00001");
  // 999999999999999 is still written out in full, but 1e15 switches to exponent form; that is the
  // point at which DigitsToChinese copies a run unchanged.
  EXPECT_EQ(NumberText(999999999999999), "999999999999999");
  EXPECT_EQ(NumberText(1e15), "1E15");
  EXPECT_EQ(NumberText(-0.5), "-0.5");
}
