#pragma once
#include <cstdint>

#include "text/Bytes.h"

namespace ulmaro {

// prefix + zeros + numberText + (name | suffix + extension of name), the
// typed texts (prefix, suffix, numberText) stripped of the nine characters;
// the name's own characters stay. Zeros fill up to `width`; they stop at 256
// bytes, past which no name fits on any volume (such a rename fails anyway).
Bytes NumberedName(std::string_view name, std::string_view prefix, std::string_view suffix,
                   bool keepName, std::string_view numberText, std::int32_t width);

// NumberedName(...) written into `out`, reusing its storage: no allocation
// for a name that fits it. `partsClean` must tell whether prefix, suffix and
// numberText all pass HasNoInvalidByte, which a caller numbering many names
// checks once (digits always pass).
void NumberedNameInto(Bytes& out, std::string_view name, std::string_view prefix,
                      std::string_view suffix, bool keepName, std::string_view numberText,
                      std::int32_t width, bool partsClean);

// base ** exponent for exponent >= 0, wrapping in 32 bits like the counter
// it serves (defined for every input).
std::int32_t IntPower(std::int32_t base, std::int32_t exponent);

// Bijective base-26 letters of a value: 1 A, 26 Z, 27 AA, 0 Z. A negative
// value gives the single character the same steps produce below the base
// letter (-1 with A gives "?").
Bytes NumberToLetters(std::int64_t value, char baseLetter);

// The letters `step` above (up) or below the letter value of `text`. Exact
// for texts of any length: the value is computed without overflow.
Bytes ShiftLetters(std::string_view text, bool up, std::int64_t step, char baseLetter);

// The number text of digit numbering: start + index * step, exact.
Bytes DigitNumberText(std::int32_t start, std::int64_t index, std::int32_t step);

// The same into `buffer` (room for any int64, 20 bytes); returns its text.
std::string_view DigitNumberText(std::int32_t start, std::int64_t index, std::int32_t step,
                                 char (&buffer)[24]);

}  // namespace ulmaro
