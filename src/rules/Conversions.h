#pragma once
// The conversions of the conversion group, as one choice.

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
};

// `separator` serves UpperWords only.
Bytes ConvertName(Conversion c, std::string_view name, std::string_view separator);

// Whether `converted` (ConvertName(c, name, ...)) altered a character of
// `name` that is no ASCII letter: the case changes that work on bytes
// (UpperFirst, Alternate, Swap) also change the second bytes of characters.
bool ChangesNonLetter(Conversion c, std::string_view name, std::string_view converted);

}  // namespace ulmaro
