#include "pages/ListRename.h"

#include <string_view>
#include <unordered_set>

#include "rules/ReplaceRule.h"
#include "run/Execution.h"
#include "text/Codec.h"
#include "text/Texts.h"

namespace ulmaro {

// ---- Rename by list ----

ListShortfall CheckListLengths(std::size_t oldLines, std::size_t newLines, std::size_t queueRows,
                               bool renameMode) {
  if (newLines < oldLines) return ListShortfall::NewList;
  if (renameMode && queueRows < oldLines) return ListShortfall::Queue;
  return ListShortfall::None;
}

Bytes ListRenameTarget(const Bytes& oldLine, const Bytes& newLine) {
  return newLine + ExtractFileExt(oldLine);
}

ListRenamePreview PreviewListRename(const RenameQueue& queue, const ListRenameOptions& o,
                                    FileSystem& fs) {
  ListRenamePreview p;
  if (queue.empty()) return p;
  const std::size_t n = std::min({o.oldList.size(), o.newList.size(), queue.size()});
  p.renames.reserve(n);
  // The old list names entries by hand, unlike the queue: one may be
  // missing, or listed twice (the first line renames it away).
  const auto dir = GbToNative(queue[0].Path);
  std::unordered_set<std::string_view> seen;
  for (std::size_t i = 0; i < n; ++i) {
    PlannedRename r{queue[0].Path, o.oldList[i], ListRenameTarget(o.oldList[i], o.newList[i]), false};
    const auto from = GbToNative(o.oldList[i]);
    // A name that is no plain name or does not convert is the judge's (Invalid).
    if (dir && from && IsPlainName(*from)) {
      if (!seen.insert(o.oldList[i]).second)
        r.settled = RowVerdict::RepeatedSource;
      else if (!fs.Exists(JoinPath(*dir, *from)))
        r.settled = RowVerdict::SourceMissing;
    }
    p.renames.push_back(std::move(r));
  }
  p.verdicts = JudgeRenames(p.renames, fs);
  return p;
}

}  // namespace ulmaro
