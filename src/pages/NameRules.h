#pragma once
// The preview layer: one call per rule over the queue, shared by the window
// and the command line. A front end gathers the options of a rule into its
// options struct, makes the one call, and shows the rows. Each call writes
// NewName of every row (nothing on an empty queue), then
// judges every row (QueueItem::Verdict) against the file system and the
// other rows. Texts are GB18030 like everywhere in the core; the calls strip
// or convert the typed texts exactly as the rule needs, so a front end hands
// them over as typed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "queue/QueueItem.h"
#include "rules/Conversions.h"
#include "rules/InsertDeleteRules.h"
#include "rules/RegexReplace.h"
#include "verdict/JudgeRows.h"

namespace ulmaro {

// ---- Directory test of the replace rule ----

// The window's reading: a directory of the row's bare name exists relative to
// the process's current directory (the directory the browser shows).
DirectoryTest DirectoryInCurrentDirectory(const RenameQueue& queue, FileSystem& fs);
// The row's own entry, Path + "/" + OriginalName, is a directory.
DirectoryTest DirectoryAtRowPath(const RenameQueue& queue, FileSystem& fs);

// ---- The rules ----

// 替换: find -> with in the base of each name (a directory's whole name).
// Both texts are stripped of the nine invalid characters.
struct ReplaceOptions {
  Bytes find;
  Bytes with;
  bool ignoreCase = false;
  bool all = false;
};
void PreviewReplace(RenameQueue& queue, const ReplaceOptions& o, const DirectoryTest& isDirectory,
                    FileSystem& fs, JudgeScope* judging = nullptr);

// 修改扩展名: every name gets "." + stripped extension.
struct ExtensionOptions {
  Bytes extension;
};
void PreviewExtension(RenameQueue& queue, const ExtensionOptions& o, FileSystem& fs,
                      JudgeScope* judging = nullptr);

// 插入: text at byte `position` of the base (1-based, clamped), or appended
// to the base when `append`.
struct InsertOptions {
  Bytes text;
  std::int32_t position = 1;
  bool append = false;
};
void PreviewInsert(RenameQueue& queue, const InsertOptions& o, FileSystem& fs,
                   JudgeScope* judging = nullptr);

// 删除: `count` bytes at byte `position`, or before the extension when
// `fromEnd`. Unless fromEnd, count and position are first settled against
// the shortest stem of the queue; the settled values are returned so that
// the window can show them (on an empty queue: the given values).
struct DeleteOptions {
  std::int32_t count = 0;
  std::int32_t position = 1;
  bool fromEnd = false;
};
DeleteValues PreviewDelete(RenameQueue& queue, const DeleteOptions& o, FileSystem& fs);

// 编号: row i gets prefix + number + (its name | suffix + its extension),
// the number being start + i × step as digits zero-padded to `width`, or
// the letters i × step above the start text. Digits: a start text that is
// not an integer throws UserError "'<text>' is not a valid integer value"
// before any row is written. Letters: the start text as typed; `lowerLetters`
// counts from "a" instead of "A" (the text is not case-changed here).
enum class NumberKind { Digits, Letters };
struct NumberingOptions {
  NumberKind kind = NumberKind::Digits;
  Bytes startText = "0";
  std::int32_t step = 1;
  std::int32_t width = 1;
  bool keepName = false;  // keep the old name after the number; suffix unused
  Bytes prefix;
  Bytes suffix;
  bool lowerLetters = false;
  // Counts each directory of the queue on its own: a row's number comes
  // from its place among the rows of its directory, in queue order.
  bool perDirectory = false;
};
void PreviewNumbering(RenameQueue& queue, const NumberingOptions& o, FileSystem& fs,
                      JudgeScope* judging = nullptr);

// The start text the up (direction > 0) or down arrow gives: digits move by
// step and never below 0 (nullopt: leave it), letters shift by step.
// Digits may throw UserError like PreviewNumbering.
std::optional<Bytes> SteppedStartText(const NumberingOptions& o, int direction);

// The conversion group: one conversion over every name. `separator` serves
// UpperWords only (pass it empty when its box is not ticked).
struct ConversionOptions {
  Conversion conversion = Conversion::Upper;
  Bytes separator;
  PinyinReading pinyin;  // Pinyin only
};
void PreviewConversion(RenameQueue& queue, const ConversionOptions& o, FileSystem& fs,
                       JudgeScope* judging = nullptr);

// 替换 with 正则表达式: `find` is a regular expression (PCRE2, matched on
// the decoded name, so "." is one Chinese character) and `with` may use
// $0..$9 and ${name}; the part searched is the plain replace's (a file's
// name before its extension, a directory's whole name). A pattern that
// does not compile writes nothing: every row keeps its name and loses its
// verdict, and the error comes back for the status line. A row whose
// matching runs past the limits keeps its name and is counted.
struct RegexPreview {
  std::optional<RegexCompileError> error;
  std::size_t stopped = 0;  // rows whose matching hit the limits
  std::vector<std::size_t> stoppedRows;  // which, in queue order
  Bytes problem;            // the first row's reason when a replacement could not be made
};
RegexPreview PreviewRegexReplace(RenameQueue& queue, const ReplaceOptions& o,
                                 const DirectoryTest& isDirectory, FileSystem& fs,
                                 JudgeScope* judging = nullptr);

}  // namespace ulmaro
