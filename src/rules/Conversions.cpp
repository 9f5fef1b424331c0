/*
 * Dispatches each Conversion to its rule and flags case changes that altered more than ASCII
 * letters. Numeral and case rules take the whole name, extension included. Script, width and NFC
 * conversions go through ConvertStem, so the extension keeps its bytes. ChangesNonLetter walks the
 * name by characters after UpperFirst, Alternate or Swap to find characters that changed without
 * being a one-byte letter.
 */
#include "rules/Conversions.h"

#include "imcode/IMCode.h"
#include "rules/CaseRules.h"
#include "rules/ChineseNumerals.h"
#include "rules/ChineseText.h"
#include "rules/NameSplit.h"

namespace ulmaro {

namespace {
// Converts the name before its extension; a directory's name is split like
// a file's, as every conversion of the group treats both alike.
template <typename F>
Bytes ConvertStem(std::string_view name, F&& convert) {
  // Only base goes through convert; ext is appended unchanged.
  NameSplit split = SplitNameExactly(name);
  return convert(split.base) + split.ext;
}
template <ChineseScript mode>
Bytes Script(std::string_view text) {
  return ConvertChineseScript(mode, text);
}
}  // namespace

Bytes ConvertName(Conversion c, std::string_view name, std::string_view separator,
                  const PinyinReading& pinyin) {
  switch (c) {
    case Conversion::DigitsToChinese: return DigitsToChinese(name);
    case Conversion::ChineseToDigits: return ChineseToDigits(name);
    case Conversion::Pinyin:
      // Only the part ExtractFileName gives is read, with the caller's word and initials choices.
      return imcode::ToPinyin(ExtractFileName(name), {pinyin.words, pinyin.initials, 255});
    case Conversion::Upper: return AnsiUpperCase(name);
    case Conversion::Lower: return AnsiLowerCase(name);
    case Conversion::UpperFirst: return UpperFirstLetter(name);
    case Conversion::Alternate: return AlternateCase(name);
    case Conversion::Swap: return SwapCase(name);
    case Conversion::UpperWords: return UpperEachWord(name, separator);
    case Conversion::S2T: return ConvertStem(name, Script<ChineseScript::S2T>);
    case Conversion::T2S: return ConvertStem(name, Script<ChineseScript::T2S>);
    case Conversion::S2TWP: return ConvertStem(name, Script<ChineseScript::S2TWP>);
    case Conversion::TW2SP: return ConvertStem(name, Script<ChineseScript::TW2SP>);
    case Conversion::S2HK: return ConvertStem(name, Script<ChineseScript::S2HK>);
    case Conversion::HK2S: return ConvertStem(name, Script<ChineseScript::HK2S>);
    case Conversion::HalfWidth: return ConvertStem(name, ToHalfWidth);
    case Conversion::FullWidth: return ConvertStem(name, ToFullWidth);
    case Conversion::Nfc: return ConvertStem(name, NormalizeNfc);
    // This conversion returns the name unchanged.
    case Conversion::GbkToUtf8: return Bytes(name);
  }
  // A value outside the listed enumerators also gets the name back unchanged.
  return Bytes(name);
}

bool ChangesNonLetter(Conversion c, std::string_view name, std::string_view converted) {
  // Only the three byte-wise case rules can touch the bytes inside a multi-byte character, since
  // they treat every byte in A-Z or a-z as a letter.
  if (c != Conversion::UpperFirst && c != Conversion::Alternate && c != Conversion::Swap) return false;
  if (name.size() != converted.size()) return false;  // these keep every length
  const auto letter = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); };
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = CharLength(name, i);
    // A differing character counts unless it is a single ASCII letter byte; a two-byte character
    // whose second byte lies in a-z and was flipped by SwapCase returns true.
    if (name.compare(i, n, converted, i, n) != 0 && !(n == 1 && letter(name[i]))) return true;
    i += n;
  }
  return false;
}

}  // namespace ulmaro
