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

}  // namespace ulmaro
