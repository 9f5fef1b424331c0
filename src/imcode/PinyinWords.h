#pragma once
// Pinyin that may read by words (重庆 → ChongQing, not ZhongQing) and may give
// initials only, over code page 936 bytes. Depends on nothing but IMCode.

#include <cstdint>
#include <string>
#include <string_view>

namespace imcode {

struct PinyinOptions {
  // At each Chinese character, the longest known word starting there is read
  // as a whole; other characters are read alone, as GetPinyin does.
  bool words = false;
  // The first letter of each syllable only (中国 → ZG).
  bool initials = false;
  // The result is cut to this many bytes.
  std::int32_t maxLength = 255;
};

// With neither words nor initials this is GetPinyin(text, 1, maxLength);
// with initials alone, GetPinyin(text, 0, maxLength). Everything that is not
// a Chinese character comes out as GetPinyin gives it.
std::string ToPinyin(std::string_view text, const PinyinOptions& options = {});

// For tests: the byte length of the longest known word at the start of text
// (0 for none), and its reading, each syllable with a capital first letter.
std::size_t LongestWord(std::string_view text, std::string* reading);

}  // namespace imcode
