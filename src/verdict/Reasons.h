#pragma once
// What a row's verdict and a failed rename mean, in Chinese (GB18030) and
// English, for the window's tooltips and the command line's reasons.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "queue/QueueItem.h"

namespace ulmaro {

// RowVerdict and RowResult are declared in queue/QueueItem.h:
//   RowVerdict: NotPreviewed, Unchanged, Ready, Taken, Duplicate, Invalid,
//               Undecodable, Hidden, BlockedByOrder, SourceMissing,
//               RepeatedSource, SplitsCharacter, ChangesNonLetter,
//               ReadyInOrder
//   RowResult:  None, Succeeded, Failed (+ QueueItem::Failure, a RenameStatus)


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
//   BlockedByOrder "新名是后面一项的原名，那一项须先改名，按队列顺序改名时此项会失败"
//                  "the new name is the old name of a later row, which must go
//                   first: renamed in queue order, this row fails"
//   SourceMissing  "原项不存在" / "no entry has the old name"
//   RepeatedSource "前面一项已将同一原项改名，此项改名时它已不在"
//                  "an earlier row renames the same entry: it is gone by this row"
//   SplitsCharacter  "位置落在字符中间，新名中的字符会被拆开"
//                    "the position falls inside a character: the new name breaks it"
//   ChangesNonLetter "大小写转换按字节进行，会改变非字母字符"
//                    "the case change works on bytes and alters characters that
//                     are no letters"
//   ReadyInOrder   "将按依赖顺序改名" (an information)
//                  "renamed in dependency order: the row holding this name goes first"
//   Pending        "正在读取信息…" / "the file's information is still being read"
//   MissingInfo    "缺少信息" / "the file lacks information the new name needs"
//   TakenFromMtime "无拍摄时间，已用修改时间"
//                  "no capture time; the modification time stood in"
Bytes VerdictReason(RowVerdict v);
const char* VerdictReasonEnglish(RowVerdict v);
// The row's own reason: a MissingInfo row names the field it lacks
// ("缺少信息：拍摄时间"); any other row as VerdictReason(row.Verdict).
Bytes VerdictReason(const QueueItem& row);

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

}  // namespace ulmaro
