#include <gtest/gtest.h>

#include "text/Codec.h"

using namespace ulmaro;

TEST(Codec, RoundTripsEveryPlaneThroughGb18030) {
  const std::string samples[] = {"plain.txt", "我的文件.bmp", "Öl und 한국어 😀", "€ ・ ￥", ""};
  for (const auto& s : samples) {
    const auto gb = Utf8ToGb(s);
    ASSERT_TRUE(gb) << s;
    EXPECT_EQ(GbToUtf8(*gb), s);
  }
  EXPECT_EQ(*Utf8ToGb("中"), "\xD6\xD0");
}

TEST(Codec, RefusesInvalidAndCutOffInput) {
  EXPECT_FALSE(Utf8ToGb("a\xFF" "b"));
  EXPECT_FALSE(Utf8ToGb("\xE4\xB8"));          // cut-off character
  EXPECT_FALSE(Utf8ToGb("\xED\xA0\x80"));      // a surrogate
  EXPECT_FALSE(GbToUtf8("\xD6"));              // lone lead byte
  EXPECT_FALSE(GbToUtf8("\x81\x30\x8B"));      // cut-off four-byte character
  EXPECT_FALSE(GbToUtf8("\x81\x7F"));
}

TEST(Codec, LossyFormsMarkEveryBadByte) {
  EXPECT_EQ(GbToUtf8Lossy("a\xD6"), "a\xEF\xBF\xBD");
  EXPECT_EQ(Utf8Lossy("a\xFF\xFE" "b"), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
  EXPECT_EQ(Utf8Lossy("正常"), "正常");
}
