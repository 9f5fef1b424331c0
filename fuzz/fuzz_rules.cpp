// Every rule with arbitrary names and options, extremes included.
#include "FuzzInput.h"
#include "imcode/IMCode.h"
#include "rules/ChineseNumerals.h"
#include "rules/Conversions.h"
#include "rules/InsertDeleteRules.h"
#include "rules/Numbering.h"
#include "rules/ReplaceRule.h"

using namespace ulmaro;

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
  double v = 0;
  (void)ChineseToNumber(name, v);
  (void)NumberToChinese(v);
  FUZZ_CHECK(imcode::GetPinyin(name, a, b).size() <= static_cast<size_t>(b < 0 ? 0 : b));
  return 0;
}
