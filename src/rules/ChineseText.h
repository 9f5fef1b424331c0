#pragma once
// Script and width conversions of Chinese text, over GB18030 byte strings.
// Each works on a text as given (the caller picks the part of a name); a
// text that does not decode comes back unchanged.

#include "text/Bytes.h"

namespace ulmaro {

// The OpenCC conversions, each at phrase level.
enum class ChineseScript {
  S2T,    // 简体→繁体
  T2S,    // 繁体→简体
  S2TWP,  // 简体→台湾正体, with Taiwan phrases
  TW2SP,  // 台湾正体→简体, with mainland phrases
  S2HK,   // 简体→香港繁体
  HK2S,   // 香港繁体→简体
};

// Converts every run of Han characters; all other characters (punctuation,
// Latin, other scripts, emoji) keep their bytes.
Bytes ConvertChineseScript(ChineseScript mode, std::string_view text);

// Full-width ASCII (U+FF01..U+FF5E) and the ideographic space to ASCII.
Bytes ToHalfWidth(std::string_view text);
// Printable ASCII, space included, to full width.
Bytes ToFullWidth(std::string_view text);
// Unicode normalization form C (composes e + U+0301 into é).
Bytes NormalizeNfc(std::string_view text);

}  // namespace ulmaro
