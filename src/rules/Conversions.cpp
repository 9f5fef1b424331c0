#include "rules/Conversions.h"

#include "imcode/IMCode.h"
#include "rules/CaseRules.h"
#include "rules/ChineseNumerals.h"

namespace ulmaro {

Bytes ConvertName(Conversion c, std::string_view name, std::string_view separator) {
  switch (c) {
    case Conversion::DigitsToChinese: return DigitsToChinese(name);
    case Conversion::ChineseToDigits: return ChineseToDigits(name);
    case Conversion::Pinyin: return imcode::GetPinyin(ExtractFileName(name), 1, 255);
    case Conversion::Upper: return AnsiUpperCase(name);
    case Conversion::Lower: return AnsiLowerCase(name);
    case Conversion::UpperFirst: return UpperFirstLetter(name);
    case Conversion::Alternate: return AlternateCase(name);
    case Conversion::Swap: return SwapCase(name);
    case Conversion::UpperWords: return UpperEachWord(name, separator);
  }
  return Bytes(name);
}

bool ChangesNonLetter(Conversion c, std::string_view name, std::string_view converted) {
  if (c != Conversion::UpperFirst && c != Conversion::Alternate && c != Conversion::Swap) return false;
  if (name.size() != converted.size()) return false;  // these keep every length
  const auto letter = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); };
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = CharLength(name, i);
    if (name.compare(i, n, converted, i, n) != 0 && !(n == 1 && letter(name[i]))) return true;
    i += n;
  }
  return false;
}

}  // namespace ulmaro
