#pragma once
// 提取改名: a file's new name taken from a line of its content.
//
// The line is 起始行数 (counted from the end with 从文件末); without it, the
// first line that gives a name (the last one with 从文件末), so blank lines
// and lines of nothing but invalid characters are passed over. From that
// line: characters 起始字符..终止字符 when ticked (as in the range edits);
// characters that cannot stand in a name removed (NUL and every other
// control character, U+FEFF, and / * \ ? < > " | :); spaces, tabs and
// full-width spaces trimmed at both ends; then cut, never inside a
// character, so that the name with its extension takes at most 255 bytes
// in UTF-8, the form it has on disk (the GB18030 form may be longer or
// shorter: a Chinese character is 2 bytes there and 3 in UTF-8, Ö is 4 and
// 2); then the extension of the file's current name.
//
// The result is GB18030; it is empty when no line gives a name, when the
// chosen line does not exist or gives nothing, or when the extension
// itself leaves no room.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "textfile/RangeEdit.h"
#include "textfile/ContentReplace.h"
#include "text/Bytes.h"

namespace ulmaro {

// The name one line gives (see above); `line` is in the file's encoding.
Bytes NameFromLine(std::string_view line, TextEncoding encoding, const ContentPageOptions& options,
                   std::string_view originalName);

// The extension 提取改名 keeps: that of ExtractFileExt, except that a name
// whose only dot is its first byte (".profile") has none.
Bytes KeptExtension(std::string_view originalName);

// True when the line is counted from the end, so the number of lines must
// be known before the first line is fed.
bool ExtractNeedsLineCount(const ContentPageOptions& options);

// Finds the name while lines stream past: feed them in order until Feed
// returns true (the name is decided) or the file ends, then take Name().
class NameLinePicker {
 public:
  NameLinePicker(const ContentPageOptions& options, TextEncoding encoding, std::string_view originalName,
                 std::size_t lineCount = 0);
  bool Feed(std::string_view line);
  const Bytes& Name() const { return name_; }

 private:
  ContentPageOptions options_;
  TextEncoding encoding_;
  Bytes originalName_;
  std::size_t target_ = 0;  // the chosen line (1-based); 0 when none was chosen
  bool chosen_ = false;     // 起始行数 ticked
  bool lastWins_ = false;   // no line chosen, counted from the end
  bool done_ = false;
  std::size_t line_ = 0;
  Bytes name_;
};

// True when the name may come from anywhere up to the file's last line (a
// line counted from the end, or the last line that gives a name), so the
// whole file is read.
bool ExtractReadsToEnd(const ContentPageOptions& options);

// The whole search over a file read as a stream, in bounded memory: a first
// pass decides the encoding (and counts the lines when they count from the
// end), a second feeds the lines to the picker. Done with `name` set (empty
// when no line gives one); NotText at a zero byte; TooLarge for a line over
// `maxLine`; Failed when reading fails.
FileStatus ExtractNameFromStream(RewriteIo& io, const ContentPageOptions& options,
                                 std::string_view originalName, Bytes& name,
                                 std::size_t maxLine = kMaxLineBytes);

// The whole search over a file held in memory.
Bytes ExtractName(std::string_view content, TextEncoding encoding, const ContentPageOptions& options,
                  std::string_view originalName);

}  // namespace ulmaro
