#pragma once
// GB18030 <-> UTF-8 at the edges (names on disk, typed text, display).
// Conversion never guesses: invalid or cut-off input gives nullopt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/NativePath.h"
#include "text/Bytes.h"

namespace ulmaro {

std::optional<Bytes> Utf8ToGb(std::string_view utf8);
std::optional<std::string> GbToUtf8(std::string_view gb);

// For display only: invalid stretches show as U+FFFD, so the user sees that
// the text is broken; never used for a name that goes to disk.
std::string GbToUtf8Lossy(std::string_view gb);
// For typed texts: every Unicode character has a GB18030 form; invalid UTF-8
// bytes (which a toolkit never hands over) become "?".
Bytes Utf8ToGbLossy(std::string_view utf8);

// Same for names read from disk that are not valid UTF-8.
std::string Utf8Lossy(std::string_view bytes);

// Names and paths between the core and the file system (NativePath). The
// native form is UTF-8 on this platform; conversion never guesses.
std::optional<NativePath> GbToNative(std::string_view gb);
std::optional<Bytes> NativeToGb(NativeView native);
// GbToNative into `out`, reusing its storage; false (and `out` unspecified)
// when `gb` does not convert.
bool GbToNativeInto(std::string_view gb, NativePath& out);
// An ASCII text is the same bytes in both encodings, so its native form is
// a view of the text itself (no conversion, no copy); nullopt otherwise.
std::optional<NativeZView> AsciiAsNative(const Bytes& gb);

// The GB18030 form of a native name; bytes that are not UTF-8 become marks
// and `exact` turns false.
Bytes NativeToGbMarked(NativeView native, bool& exact);

// How a name read from disk became a GB18030 text.
enum class DiskForm : std::uint8_t {
  Native,  // valid UTF-8 (this system's encoding), converted
  Gb,      // not UTF-8 but valid GB18030, as names unpacked from archives made
           // under a GBK locale are: its own bytes are the text
  Marked,  // neither: undecodable bytes became marks
};
// The text of a name read from disk and how it was read. UTF-8 wins when
// the bytes are valid in both encodings: names here are written in UTF-8.
Bytes ReadDiskName(NativeView native, DiskForm& form);
// The same for a path, one component at a time (a GBK folder may hold or
// sit under UTF-8 ones): Marked when any component is, else Gb when any
// component is, else Native.
Bytes ReadDiskPath(NativeView native, DiskForm& form);

// The GB18030 reading of a native name that is valid UTF-8 too, when that
// reading holds Chinese characters and the UTF-8 one holds no CJK
// ideograph but characters of U+0100..U+07FF (Latin Extended, Greek,
// Cyrillic...):
// a name most likely written in GBK that happens to be valid UTF-8. Never
// acted on, only shown.
std::optional<Bytes> GbReadingOfCloseCall(NativeView native);

// Length of the longest prefix that is valid UTF-8 (no overlong forms,
// surrogates or values past U+10FFFF).
std::size_t ValidUtf8Prefix(std::string_view bytes);
inline bool IsValidUtf8(std::string_view bytes) { return ValidUtf8Prefix(bytes) == bytes.size(); }

}  // namespace ulmaro
