#pragma once
// Lines of a text file in its own encoding, each with the break it had, and
// the character walk inside a line that the content edits share.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "textfile/LineBuffer.h"  // ForEachTextLine
#include "textfile/TextEncoding.h"

namespace ulmaro {

// One line and the break that ended it: "\n", "\r\n", "\r", or empty for a
// last line without a break.
struct TextLine {
  std::string text;
  std::string lineBreak;
  bool operator==(const TextLine&) const = default;
};

std::vector<TextLine> SplitTextLines(std::string_view bytes);
std::string JoinTextLines(const std::vector<TextLine>& lines);
std::size_t CountTextLines(std::string_view bytes);

// Byte offset where character `position` (1-based) of `s` begins; positions
// of 0 or less count as 1, positions past the end give s.size().
std::size_t CharOffset(std::string_view s, long long position, TextEncoding enc);

// Length of the byte order mark `s` begins with in encoding `enc`, or 0.
std::size_t ByteOrderMarkLength(std::string_view s, TextEncoding enc);

// Length of the space, tab or full-width space (U+3000) at offset i, or 0.
std::size_t SpaceLengthAt(std::string_view s, std::size_t i, TextEncoding enc);

// `s` without spaces, tabs and full-width spaces at either end.
std::string_view TrimSpaces(std::string_view s, TextEncoding enc);

// Empty, or nothing but spaces, tabs and full-width spaces.
inline bool IsBlankLine(std::string_view s, TextEncoding enc) { return TrimSpaces(s, enc).empty(); }

}  // namespace ulmaro
