#pragma once
#include "text/Bytes.h"

namespace ulmaro {

// Byte-wise case changes: every byte A-Z / a-z counts as a letter, also the
// second byte of a two-byte character. Empty or blank names (bytes 0x00 to
// 0x20 only) come back unchanged.
Bytes UpperFirstLetter(std::string_view name);
Bytes AlternateCase(std::string_view name);  // 1st, 3rd, ... letter upper, others lower
Bytes SwapCase(std::string_view name);

// Lower-cases the name by characters, then upper-cases its first byte and
// the byte after each space; every space after the first byte becomes the
// separator's first byte when there is one.
Bytes UpperEachWord(std::string_view name, std::string_view separator);

}  // namespace ulmaro

