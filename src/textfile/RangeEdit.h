#pragma once
// Range edits of file contents (the 删除 and 插入 operations of the content
// page) as pure functions over a file's lines in its own encoding.
//
// Lines: 起始行数 ticked starts the range at that line, else at the first;
// 终止行数 ticked ends it at that line, else at the last. Line numbers are
// 1-based, 0 or less counts as 1. With 从文件末 they count from the end (1 is
// the last line); a range whose start lies after its end is empty.
// Characters: positions inside each line, counted in characters of the
// file's encoding; 0 or less counts as 1, past the end means the end.
//
// 删除 works on each line of the range: a character range (起始字符 to
// 终止字符, either side open when unticked) is deleted, then 删除行首末空格
// strips spaces, tabs and full-width spaces at both ends, then 删除全部空行
// drops the line when it is empty or blank. With none of these the lines of
// the range themselves go. 插入 puts the lines of its text before the first
// line of the range (after the last line when that lies past the end); with
// 起始字符 it puts its one-line text before that character of each line of
// the range instead.
//
// Every line keeps its own break. Inserted lines take the break of the line
// they stand before (appended ones that of the last line with a break; LF
// in a file without any). The result ends with a break exactly when the
// file did; lines inserted into an empty file end with one. A byte order
// mark stays in front and is never counted as a character of the first line.
// (Removing the lines between a line that ends in a lone CR and an empty
// line that ends in LF leaves CR LF, which reads back as one break: mixed
// breaks that rare are written as they come.)

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textfile/TextLines.h"
#include "textfile/ContentReplace.h"
#include "text/Bytes.h"

namespace ulmaro {

enum class ContentOperation { None, Delete, Insert, Extract };

// The options of the content page as the window shows them; the caller
// passes an option as ticked only while it is also enabled.
struct ContentPageOptions {
  ContentOperation operation = ContentOperation::None;
  bool fromLine = false;     // 起始行数
  std::int64_t fromLineValue = 0;
  bool toLine = false;       // 终止行数
  std::int64_t toLineValue = 0;
  bool fromChar = false;     // 起始字符
  std::int64_t fromCharValue = 0;
  bool toChar = false;       // 终止字符
  std::int64_t toCharValue = 0;
  bool trim = false;         // 删除行首末空格
  bool dropBlank = false;    // 删除全部空行
  bool fromHead = false;     // 从文件头
  bool fromEnd = false;      // 从文件末
  Bytes text;                // 插入内容 (GB18030)
};

enum class ContentOptionsError {
  None,
  NoOperation,        // no operation chosen
  BothEnds,           // 从文件头 and 从文件末 both ticked
  NothingToDelete,    // 删除 without any range or trimming option
  EmptyText,          // 插入 without a text
  MultiLineAtChar,    // 插入 at a character position with a text of several lines
  UndecodableText,    // the text is not valid GB18030
};

// Checks the options once, before any file is touched.
ContentOptionsError CheckContentOptions(const ContentPageOptions& options);
// The message the window and the command line show for an error (GB18030).
Bytes ContentOptionsErrorText(ContentOptionsError error);

// True when a range edit must know the number of lines before the first
// line is fed: line numbers counted from the end.
bool RangeEditNeedsLineCount(const ContentPageOptions& options);

// Edits one file's lines as they stream past. Feed each line in order, then
// call Finish; the edited bytes are appended to `out` as they become known,
// so the caller may drain it between calls. `lineCount` is read only when
// RangeEditNeedsLineCount says so. The options must have passed
// CheckContentOptions with operation Delete or Insert.
class RangeEditor {
 public:
  RangeEditor(const ContentPageOptions& options, TextEncoding encoding, std::size_t lineCount = 0);

  void Feed(std::string_view text, std::string_view lineBreak, std::string& out);
  void Finish(std::string& out);
  // Whether the output differs from the input.
  bool Changed() const { return changed_; }

 private:
  bool InRange(std::size_t line) const { return line >= first_ && line <= last_; }
  void Emit(std::string_view text, std::string_view lineBreak, std::string& out);
  void EmitInsertedLines(std::string_view lineBreak, std::string& out);
  std::string_view DefaultBreak() const { return lastBreak_.empty() ? std::string_view("\n") : lastBreak_; }

  // The edited line (a view of `text` or of scratch_), or nullopt when it goes.
  std::optional<std::string_view> EditLine(std::string_view text);

  ContentPageOptions options_;
  TextEncoding encoding_;
  std::vector<std::string> insertLines_;  // the text, in the file's encoding
  std::size_t first_ = 1;                 // range of lines, 1-based, inclusive
  std::size_t last_ = SIZE_MAX;
  std::size_t insertBefore_ = 0;          // 0: no insertion of lines
  std::size_t line_ = 0;                  // lines fed so far
  bool inserted_ = false;
  bool emittedAny_ = false;
  bool endedWithBreak_ = true;  // an empty file gets whole lines
  bool changed_ = false;
  std::string pendingBreak_;  // the break owed after the last emitted line
  std::string lastBreak_;     // the last break seen in the file
  std::string scratch_;
};

// Deletes characters from..to (1-based, inclusive) of `line`.
std::string DeleteCharRange(std::string_view line, std::int64_t from, std::int64_t to,
                            TextEncoding encoding);
// Inserts `text` before character `position` of `line` (past the end: at its end).
std::string InsertAtChar(std::string_view line, std::int64_t position, std::string_view text,
                         TextEncoding encoding);

// The whole edit over a file held in memory.
std::string EditContent(std::string_view content, const ContentPageOptions& options, TextEncoding encoding);

}  // namespace ulmaro
