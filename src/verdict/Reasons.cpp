#include "verdict/Reasons.h"

#include "rules/NamePattern.h"
#include "text/Codec.h"
#include "text/Texts.h"

namespace ulmaro {

namespace {

struct ReasonTexts {
  const char* chinese;
  const char* english;
};

ReasonTexts VerdictTexts(RowVerdict v) {
  switch (v) {
    case RowVerdict::NotPreviewed:
    case RowVerdict::Unchanged:
    case RowVerdict::Ready: return {"", ""};
    case RowVerdict::Taken:
      return {"同一目录中已有其他项使用此新名",
              "another entry in the directory already has this name"};
    case RowVerdict::Duplicate:
      return {"与队列中前面一项的新名重复",
              "an earlier row gets the same new name in this directory"};
    case RowVerdict::Invalid:
      return {"新名无效：为空、为“.”或“..”、含“/”、无法转换或超过文件名长度上限",
              "the new name is invalid: empty, \".\" or \"..\", holds \"/\", cannot be converted, "
              "or is longer than a name may be"};
    case RowVerdict::Undecodable:
      return {"原名含无法解码的字节，此项不会改名",
              "the name on disk is not valid UTF-8; this row is never renamed"};
    case RowVerdict::Hidden:
      return {"新名以“.”开头，改名后成为隐藏项",
              "the new name starts with \".\": the entry becomes hidden"};
    case RowVerdict::BlockedByOrder:
      return {"新名是后面一项的原名，那一项须先改名",
              "the new name is the old name of a later row, which must go first"};
    case RowVerdict::Pending:
      return {"正在读取信息…", "the file's information is still being read"};
    case RowVerdict::MissingInfo:
      return {"缺少信息", "the file lacks information the new name needs"};
    case RowVerdict::TakenFromMtime:
      return {"无拍摄时间，已用修改时间", "no capture time; the modification time stood in"};
  }
  return {"", ""};
}

ReasonTexts StatusTexts(RenameStatus s) {
  switch (s) {
    case RenameStatus::Done: return {"", ""};
    case RenameStatus::TargetExists: return {"目标名已存在", "the new name exists already"};
    case RenameStatus::SourceMissing: return {"原项不存在", "the entry is gone"};
    case RenameStatus::InvalidName: return {"名称无效", "the name is invalid"};
    case RenameStatus::PermissionDenied: return {"没有权限", "permission denied"};
    case RenameStatus::NameTooLong: return {"名称太长", "the name is too long"};
    case RenameStatus::Failed: return {"其他错误", "other error"};
    case RenameStatus::Stranded:
      return {"改名未完成，该项留在临时名称下", "the rename stopped half-way; the entry has a temporary name"};
  }
  return {"", ""};
}

Bytes Chinese(const char* utf8) { return *utf8 ? GbText(utf8) : Bytes(); }

}  // namespace

Bytes VerdictReason(RowVerdict v) { return Chinese(VerdictTexts(v).chinese); }
const char* VerdictReasonEnglish(RowVerdict v) { return VerdictTexts(v).english; }

Bytes VerdictReason(const QueueItem& row) {
  if (row.Verdict == RowVerdict::MissingInfo && row.NoteField < kNameFieldCount)
    return MissingFieldMessage(static_cast<NameField>(row.NoteField));
  return VerdictReason(row.Verdict);
}
Bytes RenameReason(RenameStatus s) { return Chinese(StatusTexts(s).chinese); }
const char* RenameReasonEnglish(RenameStatus s) { return StatusTexts(s).english; }

Bytes ResultText(RowResult r) {
  switch (r) {
    case RowResult::None: return {};
    case RowResult::Succeeded: return texts::Success();
    case RowResult::Failed: return texts::Failure();
  }
  return {};
}

}  // namespace ulmaro
