#include "pages/ListRename.h"

#include "rules/ReplaceRule.h"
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
  for (std::size_t i = 0; i < n; ++i)
    p.renames.push_back(
        {queue[0].Path, o.oldList[i], ListRenameTarget(o.oldList[i], o.newList[i]), false});
  p.verdicts = JudgeRenames(p.renames, fs);
  return p;
}

}  // namespace ulmaro
