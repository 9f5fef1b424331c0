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

#include "content/RangeEdit.h"
#include "lists/Replace.h"
#include "platform/FileSystem.h"
#include "queue/QueueItem.h"
#include "rules/Conversions.h"
#include "rules/InsertDeleteRules.h"

namespace ulmaro {

// ---- Verdicts and reasons ----

// RowVerdict and RowResult are declared in queue/QueueItem.h:
//   RowVerdict: NotPreviewed, Unchanged, Ready, Taken, Duplicate, Invalid,
//               Undecodable, Hidden, BlockedByOrder
//   RowResult:  None, Succeeded, Failed (+ QueueItem::Failure, a RenameStatus)

// Taken, Duplicate, Invalid and Undecodable: executing the row will fail.
bool IsFailing(RowVerdict v);
// Hidden and BlockedByOrder: the row may run, but the user should look.
bool IsWarning(RowVerdict v);

// Why a row carries its verdict, in Chinese (GB18030) and in English. Empty
// for NotPreviewed, Unchanged and Ready.
//   Taken          "同一目录中已有其他项使用此新名"
//                  "another entry in the directory already has this name"
//   Duplicate      "与队列中前面一项的新名重复"
//                  "an earlier row gets the same new name in this directory"
//   Invalid        "新名无效：为空、为“.”或“..”、含“/”、无法转换或超过文件名长度上限"
//                  "the new name is invalid: empty, \".\" or \"..\", holds \"/\",
//                   cannot be converted, or is longer than a name may be"
//   Undecodable    "原名含无法解码的字节，此项不会改名"
//                  "the name on disk is not valid UTF-8; this row is never renamed"
//   Hidden         "新名以“.”开头，改名后成为隐藏项"
//                  "the new name starts with \".\": the entry becomes hidden"
//   BlockedByOrder "新名是后面一项的原名，那一项须先改名"
//                  "the new name is the old name of a later row, which must go first"
Bytes VerdictReason(RowVerdict v);
const char* VerdictReasonEnglish(RowVerdict v);

// Why a rename failed (QueueItem::Failure when Result is Failed), in Chinese
// (GB18030) and English. Empty for Done.
//   TargetExists     "目标名已存在" / "the new name exists already"
//   SourceMissing    "原项不存在" / "the entry is gone"
//   InvalidName      "名称无效" / "the name is invalid"
//   PermissionDenied "没有权限" / "permission denied"
//   NameTooLong      "名称太长" / "the name is too long"
//   Failed           "其他错误" / "other error"
Bytes RenameReason(RenameStatus s);
const char* RenameReasonEnglish(RenameStatus s);

// 成功 for Succeeded, 失败 for Failed, empty for None: the 结果 column.
Bytes ResultText(RowResult r);

// The longest name in bytes (of the native UTF-8 form) a directory takes.
inline constexpr std::size_t kNameMax = 255;

// ---- Judging ----

// One rename as the judge sees it: inside `directory`, `from` becomes `to`.
struct PlannedRename {
  Bytes directory;
  Bytes from;
  Bytes to;
  bool undecodable = false;  // `from` was read with replacement marks
};

// The verdict of each rename, in order. Costs one hash of each old and new
// name (rows whose name stays cost a comparison), one flat table of them,
// and the disk: a directory with 64 or more renames is asked once for its
// names (FileSystem::ListNames, which may answer from a listing it kept),
// a directory with fewer, or one that ignores letter case, gets one
// existence test (lstat) per row the table does not settle. A change of
// letter case alone of a row's own name is Ready. Precedence when several
// apply: Undecodable, Invalid, Duplicate, BlockedByOrder, Taken, Hidden.
std::vector<RowVerdict> JudgeRenames(const std::vector<PlannedRename>& renames, FileSystem& fs);

// Judges every row of the queue by its current NewName and stores the
// verdicts in the rows. The rule calls below end with it; call it yourself
// after reordering rows or after the disk changed (a refresh), but only once
// a rule has written the new names: an empty NewName is Invalid.
void JudgeQueue(RenameQueue& queue, FileSystem& fs);

// The verdicts of rows [first, first + count) alone (clamped to the queue),
// exactly as JudgeQueue would give them now: one pass over the queue and
// no tables, for the rows on screen while the rest waits. A row freed by
// an earlier row needs that row's verdict, which may need another's: past
// a few such steps this gives up (nullopt) and the whole queue is judged.
std::optional<std::vector<RowVerdict>> JudgeRows(const RenameQueue& queue, std::size_t first,
                                                 std::size_t count, FileSystem& fs);

// How a rule call judges the rows it renamed (null: the whole queue, into
// the rows' Verdict fields). Given one, only rows [first, first + count)
// (clamped; the rows on screen) are judged, as JudgeRows does, into
// `verdicts`, in the same pass that writes the names; the rows' Verdict
// fields keep the verdicts of the old names until the caller judges the
// queue (JudgeQueue). With a count of 0 nothing is judged.
struct Judging {
  std::size_t first = 0, count = 0;
  std::optional<std::vector<RowVerdict>> verdicts;  // nullopt: JudgeRows gave up
};

// Sets every row's Verdict to NotPreviewed (execution does this: a result
// replaces the forecast).
void ClearVerdicts(RenameQueue& queue);

struct VerdictCounts {
  std::size_t failing = 0;
  std::size_t warnings = 0;
};
VerdictCounts CountVerdicts(const RenameQueue& queue);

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
                    FileSystem& fs, Judging* judging = nullptr);

// 修改扩展名: every name gets "." + stripped extension.
struct ExtensionOptions {
  Bytes extension;
};
void PreviewExtension(RenameQueue& queue, const ExtensionOptions& o, FileSystem& fs,
                      Judging* judging = nullptr);

// 插入: text at byte `position` of the base (1-based, clamped), or appended
// to the base when `append`.
struct InsertOptions {
  Bytes text;
  std::int32_t position = 1;
  bool append = false;
};
void PreviewInsert(RenameQueue& queue, const InsertOptions& o, FileSystem& fs,
                   Judging* judging = nullptr);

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
};
void PreviewNumbering(RenameQueue& queue, const NumberingOptions& o, FileSystem& fs,
                      Judging* judging = nullptr);

// The start text the up (direction > 0) or down arrow gives: digits move by
// step and never below 0 (nullopt: leave it), letters shift by step.
// Digits may throw UserError like PreviewNumbering.
std::optional<Bytes> SteppedStartText(const NumberingOptions& o, int direction);

// The conversion group: one conversion over every name. `separator` serves
// UpperWords only (pass it empty when its box is not ticked).
struct ConversionOptions {
  Conversion conversion = Conversion::Upper;
  Bytes separator;
};
void PreviewConversion(RenameQueue& queue, const ConversionOptions& o, FileSystem& fs,
                       Judging* judging = nullptr);

// 提取改名: each queued regular file is named after a line of its content
// (content/ExtractName.h). Rows whose content gives no name keep their name
// (Unchanged), and each one but a directory gets a note saying why: a
// special file, a file that cannot be read, a binary (a zero byte) or
// Office file, or no line that gives a name. Reads only as much of a file
// as the name needs (its start, unless lines count from the end); the
// encoding is decided from what was read. The options must have passed
// CheckContentOptions with operation Extract.
struct ExtractNote {
  std::size_t row = 0;
  Bytes text;  // GB18030, naming the file
};
std::vector<ExtractNote> PreviewExtractName(RenameQueue& queue, const ContentPageOptions& o,
                                            FileSystem& fs);

// ---- Rename by list ----

// old[i] becomes new[i] + extension of old[i], in the directory of the first
// queue row, for every line of the old list. The entries renamed are the
// ones the old list names, whatever the queue rows are; row i only receives
// the outcome.
struct ListRenameOptions {
  std::vector<Bytes> oldList;
  std::vector<Bytes> newList;
};

// new + extension of old: the name an old-list line is renamed to.
Bytes ListRenameTarget(const Bytes& oldLine, const Bytes& newLine);

// What keeps the lists from running: a list shorter than the old list.
enum class ListShortfall { None, NewList, Queue };
// Queue counts only in rename mode (the content mode rewrites every row).
ListShortfall CheckListLengths(std::size_t oldLines, std::size_t newLines, std::size_t queueRows,
                               bool renameMode);

// The renames the lists ask for, judged (empty on an empty queue).
struct ListRenamePreview {
  std::vector<PlannedRename> renames;
  std::vector<RowVerdict> verdicts;  // parallel to renames
};
ListRenamePreview PreviewListRename(const RenameQueue& queue, const ListRenameOptions& o,
                                    FileSystem& fs);

// ---- Replacement inside files ----

// A queued file that the pairs would change, with the number of
// replacements (a file can change with none: its line breaks become CR LF).
struct ContentChange {
  std::size_t row = 0;
  std::size_t replacements = 0;
};
struct ContentPreview {
  std::vector<ContentChange> changes;
  std::optional<Bytes> error;  // "无法读取文件 ..." ends the preview there
};
// Reads every queued file that is not a directory and holds no zero byte, as
// the execution would, and writes nothing.
ContentPreview PreviewContent(const RenameQueue& queue, const std::vector<Pair>& pairs,
                              const DirectoryTest& isDirectory, FileSystem& fs);

}  // namespace ulmaro
