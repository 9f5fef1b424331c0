#pragma once
// Replacing strings inside texts, and the text encodings files come in.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/Bytes.h"

namespace ulmaro {

enum class TextEncoding { Gb18030, Utf8 };

// UTF-8 when the bytes are valid UTF-8 and hold a non-ASCII character;
// otherwise the GB18030 byte rules apply.
TextEncoding DetectEncoding(std::string_view bytes);

// Every occurrence of `from` that begins on a character boundary (of the
// line's encoding) becomes `to`; the scan goes on behind each occurrence.
// An empty `from` matches nothing.
std::string ReplaceAllInLine(std::string_view line, std::string_view from, std::string_view to,
                             TextEncoding enc);

using Pair = std::pair<Bytes, Bytes>;  // old string, new string (GB18030)

// A file's new content: its lines with CR LF breaks (ending with a break
// exactly when the file did), each pair applied to each line in order.
// For UTF-8 content the pairs are converted; a pair with no UTF-8 form
// matches nothing there.
std::string ReplaceInContent(std::string_view content, const std::vector<Pair>& pairs);

}  // namespace ulmaro
