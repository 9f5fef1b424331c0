#pragma once
// The conversions of the conversion group, as one choice.

#include "imcode/PinyinWords.h"
#include "text/Bytes.h"

namespace ulmaro {

enum class Conversion {
  DigitsToChinese,
  ChineseToDigits,
  Pinyin,
  Upper,
  Lower,
  UpperFirst,
  Alternate,
  Swap,
  UpperWords,
  // Chinese script, width and normalization: the name before its extension
  // changes, the extension stays.
  S2T,
  T2S,
  S2TWP,
  TW2SP,
  S2HK,
  HK2S,
  HalfWidth,
  FullWidth,
  Nfc,
  // Names stored on disk in GBK written anew in UTF-8: the text stays, the
  // bytes change (the rows know which names are in GBK).
  GbkToUtf8,
};

// How Pinyin reads: by words (多音字按词语) and/or initials only (首字母).
// The defaults read each character alone, as the conversion always has.
struct PinyinReading {
  bool words = false;
  bool initials = false;
};

// `separator` serves UpperWords only, `pinyin` Pinyin only.
Bytes ConvertName(Conversion c, std::string_view name, std::string_view separator,
                  const PinyinReading& pinyin = {});

// How the window and the command line name the Chinese text conversions:
// the command line's word and the caption (UTF-8), in the order shown.
struct ConversionLabel {
  Conversion conversion;
  std::string_view cliWord;
  std::string_view caption;
};
inline constexpr ConversionLabel kChineseTextConversions[] = {
    {Conversion::S2T, "s2t", "简体→繁体"},
    {Conversion::T2S, "t2s", "繁体→简体"},
    {Conversion::S2TWP, "s2twp", "简体→台湾正体"},
    {Conversion::TW2SP, "tw2sp", "台湾正体→简体"},
    {Conversion::S2HK, "s2hk", "简体→香港繁体"},
    {Conversion::HK2S, "hk2s", "香港繁体→简体"},
    {Conversion::HalfWidth, "halfwidth", "全角→半角"},
    {Conversion::FullWidth, "fullwidth", "半角→全角"},
    {Conversion::Nfc, "nfc", "组合字符规范化(NFC)"},
    {Conversion::GbkToUtf8, "gbk-to-utf8", "修复编码（GBK→UTF-8）"},
};

// Whether `converted` (ConvertName(c, name, ...)) altered a character of
// `name` that is no ASCII letter: the case changes that work on bytes
// (UpperFirst, Alternate, Swap) also change the second bytes of characters.
bool ChangesNonLetter(Conversion c, std::string_view name, std::string_view converted);

}  // namespace ulmaro
