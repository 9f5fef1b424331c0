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

}  // namespace ulmaro
