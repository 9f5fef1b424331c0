#include "queue/Preview.h"

#include "text/Texts.h"

namespace ulmaro {

bool IsFailing(RowVerdict v) {
  return v == RowVerdict::Taken || v == RowVerdict::Duplicate || v == RowVerdict::Invalid ||
         v == RowVerdict::Undecodable;
}

bool IsWarning(RowVerdict v) { return v == RowVerdict::Hidden || v == RowVerdict::BlockedByOrder; }

Bytes VerdictReason(RowVerdict) { return {}; }
const char* VerdictReasonEnglish(RowVerdict) { return ""; }
Bytes RenameReason(RenameStatus) { return {}; }
const char* RenameReasonEnglish(RenameStatus) { return ""; }

Bytes ResultText(RowResult r) {
  switch (r) {
    case RowResult::None: return {};
    case RowResult::Succeeded: return texts::Success();
    case RowResult::Failed: return texts::Failure();
  }
  return {};
}

std::vector<RowVerdict> JudgeRenames(const std::vector<PlannedRename>& renames, FileSystem&) {
  return std::vector<RowVerdict>(renames.size(), RowVerdict::NotPreviewed);
}
void JudgeQueue(RenameQueue&, FileSystem&) {}
void ClearVerdicts(RenameQueue& queue) {
  for (QueueItem& r : queue) r.Verdict = RowVerdict::NotPreviewed;
}
VerdictCounts CountVerdicts(const RenameQueue&) { return {}; }
DirectoryTest DirectoryInCurrentDirectory(const RenameQueue&, FileSystem&) {
  return [](std::size_t) { return false; };
}
DirectoryTest DirectoryAtRowPath(const RenameQueue&, FileSystem&) {
  return [](std::size_t) { return false; };
}
void PreviewReplace(RenameQueue&, const ReplaceOptions&, const DirectoryTest&, FileSystem&) {}
void PreviewExtension(RenameQueue&, const ExtensionOptions&, FileSystem&) {}
void PreviewInsert(RenameQueue&, const InsertOptions&, FileSystem&) {}
DeleteValues PreviewDelete(RenameQueue&, const DeleteOptions& o, FileSystem&) {
  return {o.count, o.position};
}
void PreviewNumbering(RenameQueue&, const NumberingOptions&, FileSystem&) {}
std::optional<Bytes> SteppedStartText(const NumberingOptions&, int) { return std::nullopt; }
void PreviewConversion(RenameQueue&, const ConversionOptions&, FileSystem&) {}
ListShortfall CheckListLengths(std::size_t, std::size_t, std::size_t, bool) {
  return ListShortfall::None;
}
ListRenamePreview PreviewListRename(const RenameQueue&, const ListRenameOptions&, FileSystem&) {
  return {};
}
ContentPreview PreviewContent(const RenameQueue&, const std::vector<Pair>&, const DirectoryTest&,
                              FileSystem&) {
  return {};
}

}  // namespace ulmaro
