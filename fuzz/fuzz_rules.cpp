// Every rule with arbitrary names and options, extremes included.
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "text/Bytes.h"
#include "imcode/IMCode.h"
#include "imcode/PinyinWords.h"
#include "textfile/ContentReplace.h"
#include "rules/ChineseNumerals.h"
#include "rules/ChineseText.h"
#include "rules/Conversions.h"
#include "rules/InsertDeleteRules.h"
#include "rules/NameSplit.h"
#include "rules/Numbering.h"
#include "rules/ReplaceRule.h"

using namespace ulmaro;

namespace {
// The characters outside GBK (four bytes in GB18030), in order.
std::vector<std::string> FourByteChars(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = CharLength(s, i);
    if (n == 4) out.emplace_back(s.substr(i, n));
    i += n;
  }
  return out;
}
// Valid GB18030 without path separators or characters outside GBK: a text
// that cannot make or take part of such a character next to another.
bool Plain(std::string_view s) {
  return IsValidGb18030(s) && s.find_first_of("/\\:") == std::string_view::npos &&
         FourByteChars(s).empty();
}
// The one-byte characters, in order.
std::string SingleBytes(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += CharLength(s, i))
    if (CharLength(s, i) == 1) out += s[i];
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int32_t a = in.Int(), b = in.Int();
  const bool f1 = in.Flag(), f2 = in.Flag(), f3 = in.Flag();
  const std::string name = in.Text(), t1 = in.Text(), t2 = in.Text();

  const auto replaced = ReplaceInName(name, f1, StripInvalidChars(t1), StripInvalidChars(t2), f2, f3);
  // Each match takes at least one byte, so the growth is bounded.
  FUZZ_CHECK(replaced.size() <= name.size() * (t2.size() + 1) + name.size());
  FUZZ_CHECK(ChangeNameExt(name, t1).size() <= name.size() + t1.size() + 1);
  // Base and extension may overlap in names that are not valid GB18030 (a
  // dot as a second byte), so the bound counts the name twice.
  FUZZ_CHECK(InsertInName(name, t1, a, f1).size() <= 2 * name.size() + t1.size());
  FUZZ_CHECK(DeleteFromName(name, a, b, f1).size() <= name.size());
  const auto settled = ClampDeleteValues({name, t1}, a, b);
  FUZZ_CHECK(settled.count <= a && settled.position <= b);
  FUZZ_CHECK(NumberedName(name, t1, t2, f1, DigitNumberText(a, b, a), a).size() <=
             t1.size() + 256 + 24 + name.size() + t2.size());
  const auto letters = ShiftLetters(t1, f1, static_cast<int64_t>(a) * b, f2 ? 'a' : 'A');
  FUZZ_CHECK(letters.size() <= t1.size() + 16);
  (void)NumberToLetters(static_cast<int64_t>(a) * b, 'A');
  (void)IntPower(a, b & 0xFF);
  for (int c = 0; c <= static_cast<int>(Conversion::UpperWords); ++c)
    (void)ConvertName(static_cast<Conversion>(c), name, t1);
  // The Chinese text conversions leave the extension as it was.
  const Bytes nameExt = SplitNameExactly(name).ext;
  for (const ConversionLabel& l : kChineseTextConversions) {
    const Bytes out = ConvertName(l.conversion, name, "");
    FUZZ_CHECK(out.size() >= nameExt.size() &&
               out.compare(out.size() - nameExt.size(), nameExt.size(), nameExt) == 0);
  }
  double v = 0;
  (void)ChineseToNumber(name, v);
  (void)NumberToChinese(v);
  FUZZ_CHECK(imcode::GetPinyin(name, a, b).size() <= static_cast<size_t>(b < 0 ? 0 : b));
  // Reading by words: cut like GetPinyin, and the same as it without words.
  FUZZ_CHECK(imcode::ToPinyin(name, {true, f1, b}).size() <= static_cast<size_t>(b < 0 ? 0 : b));
  FUZZ_CHECK(imcode::ToPinyin(name, {false, f1, b}) == imcode::GetPinyin(name, f1 ? 0 : 1, b));

  // Rules that do not work by byte position keep every character outside
  // GBK whole and in order.
  if (IsValidGb18030(name) && name.find_first_of("/\\:") == std::string::npos) {
    const auto kept = FourByteChars(name);
    if (Plain(t1) && Plain(t2)) {
      FUZZ_CHECK(FourByteChars(ReplaceInName(name, f1, StripInvalidChars(t1), StripInvalidChars(t2), f2, f3)) == kept);
      FUZZ_CHECK(FourByteChars(NumberedName(name, t1, t2, true, DigitNumberText(a, b, a), a & 0xFF)) == kept);
    }
    // An insertion that says it keeps characters whole does.
    bool splits = true;
    const auto inserted = InsertInName(name, t1, a, f1, &splits);
    if (!splits && Plain(t1)) FUZZ_CHECK(FourByteChars(inserted) == kept);
    const auto ext = ChangeNameExt(name, "txt");
    FUZZ_CHECK(FourByteChars(ext) == FourByteChars(name.substr(0, name.size() - ExtractFileExt(name).size())));
    for (const Conversion c : {Conversion::DigitsToChinese, Conversion::ChineseToDigits,
                               Conversion::Upper, Conversion::Lower, Conversion::UpperFirst,
                               Conversion::Alternate, Conversion::Swap})
      FUZZ_CHECK(FourByteChars(ConvertName(c, name, "")) == kept);
    // Pinyin cuts its result at 255 bytes, a byte position: below that cut.
    const auto pinyin = ConvertName(Conversion::Pinyin, name, "");
    if (pinyin.size() < 255) FUZZ_CHECK(FourByteChars(pinyin) == kept);
    // The separator's first byte stands in for each space, as the rule
    // says: only a one-byte character can stand alone.
    if (Plain(t1) && (t1.empty() || static_cast<unsigned char>(t1[0]) < 0x80))
      FUZZ_CHECK(FourByteChars(ConvertName(Conversion::UpperWords, name, t1)) == kept);
    // Script conversions change Han characters only: the ASCII stays in order.
    for (const Conversion c : {Conversion::S2T, Conversion::T2S, Conversion::S2TWP,
                               Conversion::TW2SP, Conversion::S2HK, Conversion::HK2S})
      FUZZ_CHECK(SingleBytes(ConvertName(c, name, "")) == SingleBytes(name));
    // Widening then narrowing is narrowing alone.
    FUZZ_CHECK(ToHalfWidth(ToFullWidth(name)) == ToHalfWidth(name));
  }
  return 0;
}
