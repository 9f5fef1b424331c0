/*
 * Walks the given folders depth first with an explicit stack, keeping each walked folder and the
 * files that match the mask, each file naming its folder by index into `directories`. A popped
 * folder is skipped when its device and inode were seen already; otherwise it is listed, its files
 * are sorted and stored, and its real sub-folders are pushed so that the first in natural order
 * comes next. AppendRows turns that result into queue rows.
 */
#include "queue/FilesBelow.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "queue/Browser.h"
#include "queue/NaturalOrder.h"
#include "text/Codec.h"

namespace ulmaro {

namespace {

// Sorts names in natural order, keys made once per name.
void SortNatural(NaturalCollator& collator, std::vector<NativeName>& names) {
  std::vector<std::pair<std::string, NativeName>> keyed(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    collator.KeyOfUtf8(names[i].view(), keyed[i].first);
    keyed[i].second = std::move(names[i]);
  }
  std::sort(keyed.begin(), keyed.end());  // key, then the name's bytes
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

}  // namespace

FilesBelow ListFilesBelow(FileSystem& fs, std::span<const NativePath> folders,
                          std::string_view maskUtf8, std::size_t maxDepth) {
  FilesBelow found;
  NaturalCollator collator;
  const auto matches = MaskMatcher(maskUtf8);
  std::set<std::pair<std::uint64_t, std::uint64_t>> walked;  // device, inode
  const auto firstVisit = [&](const NativePath& folder) {
    const auto st = fs.Stat(folder);
    // A file system that cannot tell walks on; its tree ends anyway.
    return !st || walked.emplace(st->device, st->inode).second;
  };
  // Folders still to walk, the next one last.
  std::vector<std::pair<NativePath, std::size_t>> pending;
  // Pushed last to first, so the first given folder is popped first.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) pending.emplace_back(*it, 0);
  std::vector<NativeName> files, subfolders;
  while (!pending.empty()) {
    auto [folder, depth] = std::move(pending.back());
    pending.pop_back();
    if (!firstVisit(folder)) continue;
    auto listing = fs.ListDirectory(folder);
    if (!listing) {
      found.skipped.push_back({FilesBelow::Skipped::Unreadable, std::move(folder)});
      continue;
    }
    files.clear();
    subfolders.clear();
    for (DirEntry& e : *listing) {
      if (e.name.empty() || e.name.view() == "." || e.name.view() == "..") continue;
      if (!e.isDirectory) {
        if (matches(e.name)) files.push_back(std::move(e.name));
      } else if (!IsHiddenName(e.name) || matches(e.name)) {
        subfolders.push_back(std::move(e.name));
      }
    }
    // Frees the listing now that its names have been moved out.
    listing.reset();
    SortNatural(collator, files);
    // The folder's index-to-be: it is appended to `directories` only after its files, and
    // unreadable folders never are, so the indexes stay in step.
    const auto index = static_cast<std::uint32_t>(found.directories.size());
    for (NativeName& name : files) found.files.push_back({index, std::move(name)});
    SortNatural(collator, subfolders);
    // The listing follows links to tell directories; only real ones are entered.
    const std::size_t next = pending.size();
    for (const NativeName& name : subfolders) {
      NativePath path = SubdirectoryPath(folder, name);
      const auto st = fs.Stat(path);
      if (st && st->type != EntryStat::Directory) continue;
      // Given folders have depth 0, so with maxDepth 256 a folder at depth 256 is listed, but its
      // sub-folders are only recorded as TooDeep.
      if (depth >= maxDepth) {
        found.skipped.push_back({FilesBelow::Skipped::TooDeep, std::move(path)});
        continue;
      }
      pending.emplace_back(std::move(path), depth + 1);
    }
    // Reverses just this folder's sub-folders: pushed as a, b, c they become c, b, a, so a is
    // popped next and its whole tree comes before b.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(next), pending.end());
    found.directories.push_back(std::move(folder));
  }
  return found;
}

void AppendRows(const FilesBelow& found, RenameQueue& queue) {
  queue.reserve(queue.size() + found.files.size());
  std::vector<QueueDirectory> dirs;
  dirs.reserve(found.directories.size());
  // Each folder is converted once, and every row of that folder copies the result.
  for (const NativePath& d : found.directories) dirs.push_back(QueueDirectoryOf(d));
  for (const FilesBelow::File& f : found.files) {
    const QueueDirectory& dir = dirs[f.directory];
    QueueItem row;
    DiskForm form;
    row.OriginalName = ReadDiskName(f.name, form);
    row.NameInGb = form == DiskForm::Gb;
    row.Path = dir.text;
    row.NativeDir = dir.native;
    row.Undecodable = !dir.exact || form == DiskForm::Marked;
    queue.push_back(std::move(row));
  }
}

}  // namespace ulmaro
