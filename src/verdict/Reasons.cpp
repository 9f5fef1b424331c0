/*
 * Maps each row verdict and each rename status to a pair of reason texts, the Chinese one as a
 * UTF-8 literal and the English one beside it. Two switch functions hold the pairs, and the public
 * functions each take one half. The English half goes back as the literal's pointer. The Chinese
 * half is converted to GB18030 bytes by GbText, except that an empty literal yields empty Bytes
 * with no conversion. A MissingInfo row gets a message naming its field instead of the shared
 * text.
 */
#include "verdict/Reasons.h"

#include "rules/NamePattern.h"
#include "text/Codec.h"
#include "text/Texts.h"

namespace ulmaro {

namespace {

// Both members point to string literals, so the English pointers handed out by the public
// functions stay valid for the whole run.
struct ReasonTexts {
  const char* chinese;
  const char* english;
};

// NotPreviewed, Unchanged and Ready share the empty pair, which callers read as no reason to show.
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
      return {"新名是后面一项的原名，那一项须先改名，按队列顺序改名时此项会失败",
              "the new name is the old name of a later row, which must go first: "
              "renamed in queue order, this row fails"};
    case RowVerdict::SourceMissing:
      return {"原项不存在", "no entry has the old name"};
    case RowVerdict::RepeatedSource:
      return {"前面一项已将同一原项改名，此项改名时它已不在",
              "an earlier row renames the same entry: it is gone by this row"};
    case RowVerdict::SplitsCharacter:
      return {"位置落在字符中间，新名中的字符会被拆开",
              "the position falls inside a character: the new name breaks it"};
    case RowVerdict::ChangesNonLetter:
      return {"大小写转换按字节进行，会改变非字母字符",
              "the case change works on bytes and alters characters that are no letters"};
    case RowVerdict::ReadyInOrder:
      return {"将按依赖顺序改名", "renamed in dependency order: the row holding this name goes first"};
    case RowVerdict::Pending:
      return {"正在读取信息…", "the file's information is still being read"};
    case RowVerdict::MissingInfo:
      return {"缺少信息", "the file lacks information the new name needs"};
    case RowVerdict::TakenFromMtime:
      return {"无拍摄时间，已用修改时间", "no capture time; the modification time stood in"};
  }
  // Reached only by a value outside the listed enumerators, such as an integer cast in; it gives
  // the empty pair instead of running off the end.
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
    case RenameStatus::NotJournaled:
      return {"无法写入日志，此项未改名", "the run journal could not be written; this entry was not renamed"};
  }
  // Same fallback as for verdicts: an unlisted status has no reason text.
  return {"", ""};
}

// Only the first byte is tested, so the empty texts of Ready or Done never reach the codec.
Bytes Chinese(const char* utf8) { return *utf8 ? GbText(utf8) : Bytes(); }

}  // namespace

Bytes VerdictReason(RowVerdict v) { return Chinese(VerdictTexts(v).chinese); }
const char* VerdictReasonEnglish(RowVerdict v) { return VerdictTexts(v).english; }

// The field-specific message is used only when NoteField is a valid field index; a NoteField equal
// to kNameFieldCount or above falls back to the generic MissingInfo text.
Bytes VerdictReason(const QueueItem& row) {
  if (row.Verdict == RowVerdict::MissingInfo && row.NoteField < kNameFieldCount)
    return MissingFieldMessage(static_cast<NameField>(row.NoteField));
  return VerdictReason(row.Verdict);
}
Bytes RenameReason(RenameStatus s) { return Chinese(StatusTexts(s).chinese); }
const char* RenameReasonEnglish(RenameStatus s) { return StatusTexts(s).english; }

// Succeeded and Failed use the shared column texts, and None stays blank.
Bytes ResultText(RowResult r) {
  switch (r) {
    case RowResult::None: return {};
    case RowResult::Succeeded: return texts::Success();
    case RowResult::Failed: return texts::Failure();
  }
  return {};
}

}  // namespace ulmaro
