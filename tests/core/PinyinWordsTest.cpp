#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <string>

#include "Gb.h"
#include "imcode/IMCode.h"
#include "imcode/PinyinWords.h"

using imcode::PinyinOptions;
using imcode::ToPinyin;

namespace {

const PinyinOptions kWords{true, false, 255};
const PinyinOptions kWordInitials{true, true, 255};
const PinyinOptions kInitials{false, true, 255};

}  // namespace

TEST(PinyinWords, WordsAndInitials) {
  struct Case {
    const char* text;
    const char* alone;
    const char* words;
    const char* initials;
  } cases[] = {
      {"重庆", "ZhongQing", "ChongQing", "CQ"},
      {"长沙", "ZhangSha", "ChangSha", "CS"},
      {"长城", "ZhangCheng", "ChangCheng", "CC"},
      {"乐器", "LeQi", "YueQi", "YQ"},
      {"厦门", "ShaMen", "XiaMen", "XM"},
      {"银行", "YinHang", "YinHang", "YH"},
      {"音乐", "YinLe", "YinYue", "YY"},
      {"地图", "DeTu", "DiTu", "DT"},
  };
  for (const auto& c : cases) {
    const auto text = G(c.text);
    EXPECT_EQ(ToPinyin(text), c.alone) << c.text;
    EXPECT_EQ(ToPinyin(text, kWords), c.words) << c.text;
    EXPECT_EQ(ToPinyin(text, kWordInitials), c.initials) << c.text;
  }
}

TEST(PinyinWords, LongestMatchAmidOtherText) {
  // 重庆市 is a word of its own; 长江 follows; 行 alone keeps its own reading.
  EXPECT_EQ(ToPinyin(G("重庆市长江行.txt"), kWords), "ChongQingShiChangJiangHang.txt");
  // Words next to ASCII, full-width letters, Greek and symbols without a
  // reading: everything else comes out as without words.
  EXPECT_EQ(ToPinyin(G("a长沙Ａ（１）α、音乐"), kWords), "aChangShaA1AYinYue");
  EXPECT_EQ(ToPinyin(G("a长沙Ａ（１）α、音乐"), kWordInitials), "aCSA1AYY");
  // 佛 and 给 have no reading alone, but do in words.
  EXPECT_EQ(ToPinyin(G("佛山给你"), kWords), "FoShanGeiNi");
  EXPECT_EQ(ToPinyin(G("佛山给你")), "ShanNi");
  // A lead byte at the end, and a lead byte before a word's character.
  EXPECT_EQ(ToPinyin(G("长沙") + "\xB3", kWords), "ChangSha\xB3");
  EXPECT_EQ(ToPinyin("\x81" + G("长沙"), kWords), ToPinyin("\x81" + G("长沙")));
}

TEST(PinyinWords, CutToMaxLength) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += G("重庆");
  const std::string full = ToPinyin(text, {true, false, 100000});
  ASSERT_EQ(full.size(), 30u * 9);
  EXPECT_EQ(ToPinyin(text, kWords), full.substr(0, 255));
  EXPECT_EQ(ToPinyin(text, {true, false, 0}), "");
  EXPECT_EQ(ToPinyin(text, {true, false, -1}), "");
}

// Without words the result is GetPinyin's, byte for byte, for any bytes.
TEST(PinyinWords, WithoutWordsAsGetPinyin) {
  const char* texts[] = {"中国.txt", "我的文档 2023", "重庆长江行", "佛山给你", "（１）ＡＢｃ",
                         "αβΘΩ",    "ⅰ⒉⑶④㈤Ⅵ",      "女绿略",     "、。《》",  "中︵"};
  for (const char* t : texts) {
    const auto text = G(t);
    EXPECT_EQ(ToPinyin(text), imcode::GetPinyin(text, 1, 255)) << t;
    EXPECT_EQ(ToPinyin(text, kInitials), imcode::GetPinyin(text, 0, 255)) << t;
  }
  EXPECT_EQ(ToPinyin(G("重庆长江行")), "ZhongQingZhangJiangHang");
  EXPECT_EQ(ToPinyin(G("中国.txt"), kInitials), "ZG.txt");
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>((i * 151 + 7) & 0xFF);
  EXPECT_EQ(ToPinyin(bytes), imcode::GetPinyin(bytes, 1, 255));
  // With words, odd bytes walk as without them.
  std::string reading;
  EXPECT_EQ(imcode::LongestWord(bytes, &reading), 0u);
}

TEST(PinyinWords, ReferenceList) {
  std::ifstream in(ULMARO_TEST_DATA "/pinyin_words.tsv");
  ASSERT_TRUE(in) << "tests/data/pinyin_words.tsv";
  int total = 0, byWords = 0, alone = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string word = line.substr(0, tab), want = line.substr(tab + 1);
    const auto text = G(word);
    const std::string got = ToPinyin(text, kWords);
    ++total;
    if (got == want) ++byWords;
    else std::cout << "  differs: " << word << " " << got << " (reference " << want << ")\n";
    if (ToPinyin(text) == want) ++alone;
  }
  ASSERT_GT(total, 0);
  std::cout << "  agreement: by words " << byWords << "/" << total << ", characters alone " << alone
            << "/" << total << "\n";
  EXPECT_GE(byWords * 100, total * 95);
}
