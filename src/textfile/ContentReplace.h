#pragma once
// Replacing strings inside text files, line by line, in their own encoding.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textfile/LineBuffer.h"
#include "textfile/TextEncoding.h"
#include "platform/FileSystem.h"
#include "text/Bytes.h"

namespace ulmaro {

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
