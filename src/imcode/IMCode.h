#pragma once
// Chinese (code page 936 / GBK bytes) to pinyin. Depends on nothing else.

#include <cstdint>
#include <string>
#include <string_view>

namespace imcode {

// Flags: bit 0 whole syllables (else first letters); bit 1 "?" for codes
// without a mapping (else nothing); bit 2 full-width symbols of row 0xA3
// give their ASCII counterpart (else only digits and letters do). A negative
// Flags gives an empty result. The result is cut to maxLength bytes.
std::string GetPinyin(std::string_view text, std::int32_t flags, std::int32_t maxLength);

// The tables, for tests: syllable 1..405 (0 gives ""), and the number of a code.
std::string_view Syllable(int number);
int SyllableNumber(unsigned char lead, unsigned char trail);

}  // namespace imcode
