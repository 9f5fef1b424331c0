// The name pattern: any text parsed, and a valid pattern formatted with
// values drawn from the rest of the input.
#include <string>

#include "FuzzInput.h"
#include "rules/NamePattern.h"
#include "text/Codec.h"

using namespace ulmaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::string pattern = in.Text();
  const std::string text = in.Text();
  const int32_t number = in.Int();
  const LocalTime time{in.Int(), in.Int(), in.Int(), in.Int(), in.Int(), in.Int()};
  const int32_t missing = in.Int();
  const bool fallback = in.Flag();

  const ParsedPattern parsed = ParseNamePattern(pattern);
  if (!parsed.pattern) {
    FUZZ_CHECK(parsed.error.position >= 1 && parsed.error.position <= pattern.size() + 1);
    return 0;
  }
  const FieldProvider values = [&](NameField f) -> std::optional<FieldValue> {
    const auto bit = static_cast<int>(f);
    if ((missing >> bit) & 1) return std::nullopt;
    switch (f) {
      case NameField::Mtime: case NameField::Btime: case NameField::Taken: return time;
      case NameField::Counter: case NameField::Width: case NameField::Height:
      case NameField::Duration: case NameField::Track: case NameField::Year:
        return std::int64_t{number} * (bit % 3 == 0 ? INT64_C(4294967296) : 1);
      default: return text;
    }
  };
  const FormattedName made = parsed.pattern->Format(values, fallback);
  if (made.missing) FUZZ_CHECK(Has(parsed.pattern->Needs(fallback), *made.missing));
  // Nothing but the values and the pattern's stripped text goes in: from
  // valid text (all a window or a command line can type) no slash comes out.
  // In broken text a lead byte pairs with whatever follows, as everywhere in
  // the rules, so there the judging of the name is what stops it.
  if (GbToUtf8(pattern) && GbToUtf8(text)) FUZZ_CHECK(made.name.find('/') == std::string::npos);
  return 0;
}
