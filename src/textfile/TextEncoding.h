#pragma once
// The encodings text files come in, the decision between them, and the
// character walk in either.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/Bytes.h"

namespace ulmaro {

enum class TextEncoding { Gb18030, Utf8 };

// Structurally valid GB18030: one-, two- and four-byte characters only.
bool IsValidGb18030(std::string_view bytes);

// UTF-8 when the bytes are valid UTF-8 and hold a non-ASCII character;
// otherwise the GB18030 byte rules apply. (A quick test for texts already
// in memory; files are decided by EncodingDecider.)
TextEncoding DetectEncoding(std::string_view bytes);

// Decides the encoding of one file from its lines, fed in order, for every
// operation on file contents:
//   - only ASCII: UTF-8, this system's text encoding;
//   - valid UTF-8 and not valid GB18030: UTF-8; not valid UTF-8: GB18030;
//   - valid in both: the one in which the `needles` (GB18030 texts the
//     operation looks for) occur; where that does not settle it, what the
//     uchardet detector says of the text (UTF-8 unless it names GB).
// The last case is a close call, worth telling the user about.
class EncodingDecider {
 public:
  explicit EncodingDecider(const std::vector<Bytes>& needles = {});
  ~EncodingDecider();
  EncodingDecider(const EncodingDecider&) = delete;
  EncodingDecider& operator=(const EncodingDecider&) = delete;
  void AddLine(std::string_view line);
  // A zero byte marks images, archives and office files, not text.
  bool SawZeroByte() const { return zero_; }
  struct Choice {
    TextEncoding encoding = TextEncoding::Utf8;
    bool closeCall = false;
  };
  Choice Decide();
  // Line counts by what they are valid as (lines with non-ASCII bytes only).
  std::size_t utf8Lines = 0, gbOnlyLines = 0;
  std::size_t firstInvalidUtf8Line = 0;  // 1-based; 0 when there is none

 private:
  std::vector<std::string> gb_, utf8_;
  bool zero_ = false, nonAscii_ = false, utf8Valid_ = true, gbValid_ = true;
  std::size_t gbHits_ = 0, utf8Hits_ = 0, lines_ = 0, detectorBytes_ = 0;
  void* detector_ = nullptr;
};

// Length of the character at byte offset i of `s` in encoding `enc`. For
// GB18030 this is CharLength; for UTF-8 the sequence's length, or 1 for a
// byte that starts none (the decision only says UTF-8 for valid text).
std::size_t CharLengthIn(std::string_view s, std::size_t i, TextEncoding enc);

}  // namespace ulmaro
