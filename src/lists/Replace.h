#pragma once
// Replacing strings inside texts, and the text encodings files come in.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lists/LineBuffer.h"
#include "platform/FileSystem.h"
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

// Every occurrence of `from` that begins on a character boundary (of the
// line's encoding) becomes `to`; the scan goes on behind each occurrence.
// An empty `from` matches nothing. `matches`, when given, is increased by
// the number of occurrences replaced.
std::string ReplaceAllInLine(std::string_view line, std::string_view from, std::string_view to,
                             TextEncoding enc, std::size_t* matches = nullptr);

using Pair = std::pair<Bytes, Bytes>;  // old string, new string (GB18030)

// The longest line content replacement holds in memory.
constexpr std::size_t kMaxLineBytes = std::size_t{256} << 20;

// The status of a rewrite whose line reader stopped before the end:
// NotText at a zero byte, TooLarge for a line over the limit, else Failed.
FileStatus ReadFailure(LineReader::Step step);

// The first pass of a two-pass rewrite: every line goes to `decider`
// (counted into *lines when given; a zero byte ends it with NotText), the
// decision is kept in `decided` (and `choice`), then `beforeWrite` runs (the
// backup; anything but Done ends the file with that status) and the file
// is rewound. Done when the second pass may start.
FileStatus DecideEncoding(RewriteIo& io, EncodingDecider& decider, std::size_t maxLine,
                          const std::function<FileStatus()>& beforeWrite,
                          EncodingDecider::Choice& decided, EncodingDecider::Choice* choice,
                          std::size_t* lines = nullptr);

// Content replacement of one file, as a RewriteFn body: a first pass
// decides the encoding (EncodingDecider; a file with a zero byte is
// NotText), `beforeWrite` runs (the backup; anything but Done ends the file
// with that status), a second pass applies each pair to each line in order
// and writes only from the first line that changes. Every line keeps its
// own break. Unchanged when no line changes. `choice` receives the decision,
// `replacements` the number of occurrences replaced.
FileStatus ReplaceInFile(RewriteIo& io, const std::vector<Pair>& pairs,
                         const std::function<FileStatus()>& beforeWrite,
                         EncodingDecider::Choice* choice = nullptr,
                         std::size_t maxLine = kMaxLineBytes, std::size_t* replacements = nullptr);

// The same over a text in memory: its new content, or the text itself when
// nothing changes (or it is not text).
std::string ReplaceInContent(std::string_view content, const std::vector<Pair>& pairs);

}  // namespace ulmaro
