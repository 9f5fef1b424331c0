/*
 * Checks imcode's GB pinyin conversion in two ways: GetPinyin's output under several values of its
 * second argument, with a byte cap as its third, and the integrity of the syllable tables that
 * SyllableNumber and Syllable read from. Inputs go through G, so each case is written in UTF-8 but
 * passed in as GB18030 bytes. Raw byte strings test malformed input and characters at the edges of
 * rows directly.
 */
#include <gtest/gtest.h>

#include <set>

#include "Gb.h"
#include "imcode/IMCode.h"

using imcode::GetPinyin;

TEST(GetPinyin, CallersFlags) {
  struct Case {
    const char* text;
    const char* pinyin;
  } cases[] = {
      {"中国.txt", "ZhongGuo.txt"},
      {"我的文档 2023", "WoDeWenDang 2023"},
      {"重庆长江行", "ZhongQingZhangJiangHang"},
      {"佛山给你", "ShanNi"},
      {"（１）ＡＢｃ", "1ABc"},
      {"αβΘΩ", "ABTHO"},
      {"ⅰ⒉⑶④㈤Ⅵ", "123456"},
      {"女绿略", "NvLvLue"},
      {"、。《》", ""},
      {"中︵", "Zhong"},
      {"說都几乐", "YueDouJiLe"},
  };
  // Under 1, each known character becomes its capitalised syllable. Characters with no syllable,
  // such as 佛 and 给, vanish, and so does CJK punctuation, while fullwidth letters and digits turn
  // into ASCII.
  for (const auto& c : cases) EXPECT_EQ(GetPinyin(G(c.text), 1, 255), c.pinyin) << c.text;
}

// Compared with 1, a value of 0 keeps only initials, 3 puts ? for a character without a syllable,
// 5 keeps fullwidth brackets as ASCII, and -1 yields nothing.
TEST(GetPinyin, OtherFlagsCutAndOddBytes) {
  EXPECT_EQ(GetPinyin(G("中国.txt"), 0, 255), "ZG.txt");
  EXPECT_EQ(GetPinyin(G("佛山给你"), 3, 255), "?Shan?Ni");
  EXPECT_EQ(GetPinyin(G("、。《》"), 3, 255), "????");
  EXPECT_EQ(GetPinyin(G("（１）ＡＢｃ"), 5, 255), "(1)ABc");
  EXPECT_EQ(GetPinyin(G("中"), -1, 255), "");
  std::string zhuang;
  for (int i = 0; i < 50; ++i) zhuang += G("庄");
  std::string expected;
  for (int i = 0; i < 42; ++i) expected += "Zhuang";
  // The cap counts output bytes: 42 Zhuang make 252, and three bytes of the 43rd fill 255, so .txt
  // never appears.
  EXPECT_EQ(GetPinyin(zhuang + ".txt", 1, 255), expected + "Zhu");
  EXPECT_EQ(GetPinyin("a\xD6", 1, 255), "a\xD6");  // a lone lead byte at the end
  EXPECT_EQ(GetPinyin("\xD6" "1", 1, 255), "\xD6" "1");  // second byte below 0x40
  // Row edges: 0xA2 below 0xA1, 0xA3 0xA1 and 0xFE, 0xA6 past the Greek letters.
  EXPECT_EQ(GetPinyin("\xA2\xA0", 3, 255), "?");
  EXPECT_EQ(GetPinyin("\xA2\xFF", 3, 255), "?");  // past the table: no code there
  EXPECT_EQ(GetPinyin("\xA2\xFE\xA2\xAB", 3, 255), "");
  EXPECT_EQ(GetPinyin("\xA3\xA1\xA3\xFE", 4, 255), "!~");
  EXPECT_EQ(GetPinyin("\xA3\xA1\xA3\xFE", 1, 255), "");
  EXPECT_EQ(GetPinyin("\xA6\xB8\xA6\xB9\xA6\xC1\xA6\xD9", 3, 255), "O?A?");
  EXPECT_EQ(GetPinyin("abc", 1, 2), "ab");
  EXPECT_EQ(GetPinyin("abc", 1, -5), "");
}

TEST(IMCodeTables, IntegrityAndTellingEntries) {
  EXPECT_EQ(imcode::Syllable(1), "a");
  EXPECT_EQ(imcode::Syllable(405), "nv");
  EXPECT_EQ(imcode::Syllable(394), "");
  std::set<int> used;
  int filled = 0;
  // Walks every two-byte cell from 0x81–0xFE by 0x40–0xFE. A number of 0 means no syllable, and
  // filled cells must avoid rows A1–A9, row FE and trail byte 0x7F.
  for (int a = 0x81; a <= 0xFE; ++a)
    for (int b = 0x40; b <= 0xFE; ++b) {
      const int n = imcode::SyllableNumber(static_cast<unsigned char>(a), static_cast<unsigned char>(b));
      ASSERT_GE(n, 0);
      ASSERT_LE(n, 405);
      if (n) {
        used.insert(n);
        ++filled;
        EXPECT_FALSE((a >= 0xA1 && a <= 0xA9) || a == 0xFE || b == 0x7F) << a << " " << b;
      }
    }
  EXPECT_GT(filled, 20700);
  for (int unused : {165, 394, 401, 402, 403}) EXPECT_FALSE(used.count(unused)) << unused;
  EXPECT_TRUE(used.count(398));  // dia
  struct Entry {
    const char* ch;
    int number;
  } telling[] = {{"中", 376}, {"国", 104}, {"重", 376}, {"行", 108}, {"长", 370}, {"乐", 161},
                 {"都", 69},  {"几", 92},  {"桥", 127}, {"要", 220}, {"女", 405}, {"绿", 404},
                 {"略", 177}, {"诶", 395}, {"說", 356}, {"佛", 0},   {"给", 0},   {"髟", 0}};
  for (const auto& e : telling) {
    const auto code = G(e.ch);
    EXPECT_EQ(imcode::SyllableNumber(static_cast<unsigned char>(code[0]), static_cast<unsigned char>(code[1])),
              e.number)
        << e.ch;
  }
  // Every other character of the basic simplified set has a syllable.
  int none = 0;
  for (int a = 0xB0; a <= 0xF7; ++a)
    for (int b = 0xA1; b <= 0xFE; ++b)
      if (!(a == 0xD7 && b > 0xF9) &&
          imcode::SyllableNumber(static_cast<unsigned char>(a), static_cast<unsigned char>(b)) == 0)
        ++none;
  EXPECT_EQ(none, 3);
}
