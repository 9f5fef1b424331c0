#include <gtest/gtest.h>

#include "Gb.h"
#include "rules/ChineseText.h"
#include "rules/Conversions.h"

using namespace ulmaro;

TEST(ChineseText, ScriptConversionsWorkByPhrase) {
  struct Case {
    Conversion conversion;
    std::string from, to;  // UTF-8
  } cases[] = {
      {Conversion::S2T, "头发.txt", "頭髮.txt"},  // not 頭發: the phrase decides
      {Conversion::S2T, "干燥剂", "乾燥劑"},
      {Conversion::T2S, "頭髮 發財.doc", "头发 发财.doc"},
      {Conversion::S2TWP, "软件说明", "軟體說明"},
      {Conversion::S2TWP, "鼠标", "滑鼠"},
      {Conversion::TW2SP, "軟體與滑鼠", "软件与鼠标"},
      {Conversion::S2HK, "为什么", "為什麼"},
      {Conversion::S2T, "为什么", "爲什麼"},
      {Conversion::HK2S, "發財了", "发财了"},
      // Everything that is not Han keeps its bytes: Latin, digits,
      // punctuation, full-width forms, emoji and Hangul outside GBK.
      {Conversion::S2T, "Ver2_头发(终版)😀한！", "Ver2_頭髮(終版)😀한！"},
      {Conversion::T2S, "ABC 123", "ABC 123"},
      // The extension stays; a name whose only dot leads has none.
      {Conversion::T2S, "頭髮.頭髮", "头发.頭髮"},
      {Conversion::T2S, ".頭髮", ".头发"},
      {Conversion::S2T, "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConvertName(c.conversion, G(c.from), ""), G(c.to)) << c.from;
}

TEST(ChineseText, UndecodableTextComesBackUnchanged) {
  const Bytes broken = G("头发") + "\x81";  // a lead byte with nothing after it
  EXPECT_EQ(ConvertChineseScript(ChineseScript::S2T, broken), broken);
  EXPECT_EQ(ToFullWidth(broken), broken);
  EXPECT_EQ(ToHalfWidth(broken), broken);
  EXPECT_EQ(NormalizeNfc(broken), broken);
  EXPECT_EQ(ConvertName(Conversion::S2T, broken + ".txt", ""), broken + ".txt");
}

TEST(ChineseText, WidthAndNormalization) {
  struct Case {
    Conversion conversion;
    std::string from, to;  // UTF-8
  } cases[] = {
      // The full-width dot is no extension dot: all of it converts.
      {Conversion::HalfWidth, "ＡＢＣ１２３．ｔｘｔ", "ABC123.txt"},
      {Conversion::HalfWidth, "我的　文件（一）.txt", "我的 文件(一).txt"},
      // Half-width katakana and Chinese punctuation are not full-width ASCII.
      {Conversion::HalfWidth, "ﾃｽﾄＡ。", "ﾃｽﾄA。"},
      {Conversion::FullWidth, "A1.txt", "Ａ１.txt"},
      {Conversion::FullWidth, "a b~中文", "ａ　ｂ～中文"},
      {Conversion::FullWidth, "ﾃｽﾄ", "ﾃｽﾄ"},
      {Conversion::Nfc, "cafe\u0301.txt", "café.txt"},
      {Conversion::Nfc, "café 中文.txt", "café 中文.txt"},
      {Conversion::Nfc, "e\u0301.e\u0301", "é.e\u0301"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConvertName(c.conversion, G(c.from), ""), G(c.to)) << c.from;
}

TEST(ChineseText, EveryNewConversionHasOneLabel) {
  for (Conversion c : {Conversion::S2T, Conversion::T2S, Conversion::S2TWP, Conversion::TW2SP,
                       Conversion::S2HK, Conversion::HK2S, Conversion::HalfWidth,
                       Conversion::FullWidth, Conversion::Nfc}) {
    int found = 0;
    for (const ConversionLabel& l : kChineseTextConversions) found += l.conversion == c;
    EXPECT_EQ(found, 1) << static_cast<int>(c);
  }
}
