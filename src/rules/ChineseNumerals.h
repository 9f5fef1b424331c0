#pragma once
// Arabic digits <-> Chinese numerals in names.

#include "text/Bytes.h"

namespace ulmaro {

// Every run of ASCII digits becomes Chinese numerals («第10集» -> «第十集»).
// A run whose value is 10^15 or more has no plain number text; it is copied
// as it stands.
Bytes DigitsToChinese(std::string_view name);

// Every run of numeral characters becomes Arabic digits («第十二集» -> «第12集»).
Bytes ChineseToDigits(std::string_view name);

Bytes NumberToChinese(double value);
// False when a pair of bytes is not a numeral character; a single last
// byte is never looked at ("a" gives true and 0).
bool ChineseToNumber(std::string_view text, double& value);

Bytes ReverseText(std::string_view text);
double PowerOfTen(int count);

// The shortest general decimal text with 15 significant digits: plain while
// the integer part has at most 15 digits and the value is not below 0.00001.
std::string NumberText(double value);

}  // namespace ulmaro
