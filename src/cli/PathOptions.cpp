/*
 * Checks the PATH options, replaces directory PATHs with the files below them under --recursive,
 * and sorts the rows under --sort. kSortKeys maps each --sort word to its SortKey and also
 * supplies the list shown when the word is unknown. SortRows dereferences the looked-up key
 * without testing it, so it relies on CheckPathOptions having accepted the options first.
 */
#include "cli/PathOptions.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/Output.h"
#include "pages/TakenOrder.h"
#include "queue/FilesBelow.h"
#include "queue/QueueSort.h"

namespace ulmaro {

namespace {

constexpr std::array<std::pair<std::string_view, SortKey>, 7> kSortKeys = {{
    {"natural", SortKey::Natural},
    {"name", SortKey::Name},
    {"ext", SortKey::Ext},
    {"mtime", SortKey::MTime},
    {"btime", SortKey::BTime},
    {"size", SortKey::Size},
    {"taken", SortKey::Taken},
}};

std::optional<SortKey> SortKeyNamed(std::string_view word) {
  for (const auto& [name, key] : kSortKeys)
    if (name == word) return key;
  return std::nullopt;
}

// A time as one number that orders like the time.

}  // namespace

std::string CheckPathOptions(const Options& o) {
  if (o.has("mask") && !o.has("recursive")) return "--mask goes with --recursive";
  if (o.has("reverse") && !o.has("sort")) return "--reverse goes with --sort";
  if (o.has("sort") && !SortKeyNamed(o.values.at("sort"))) {
    std::string keys;
    // Builds the message "--sort takes one of natural, name, ext, mtime, btime, size, taken".
    for (const auto& [name, key] : kSortKeys) keys += (keys.empty() ? "" : ", ") + std::string(name);
    return "--sort takes one of " + keys;
  }
  return {};
}

std::optional<int> AddFilesBelow(Options& o, FileSystem& fs, std::deque<std::string>& storage,
                                 std::ostream& err) {
  if (!o.has("recursive")) return std::nullopt;
  const std::string mask = o.has("mask") ? o.values.at("mask") : "*.*";
  // One walk over all the folders, so that a folder given twice or inside
  // another is walked once; its files take the place of the first folder.
  NativePath cwd;
  std::vector<NativePath> folders;
  std::vector<const char*> paths;
  std::size_t firstFolder = 0;
  for (const char* path : o.paths) {
    std::string_view p = path;
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    NativePath native{p};
    std::optional<FileId> id;
    // A PATH that is not a directory keeps its place as the original argument pointer.
    if (fs.KindAndIdentity(native, id) != EntryKind::Directory) {
      paths.push_back(path);  // a file, a link, or nothing: a PATH as before
      continue;
    }
    // Relative folders are made absolute. The current directory is read at most once, the first
    // time one needs it.
    if (p.empty() || p.front() != '/') {
      if (cwd.empty()) cwd = fs.CurrentDirectory();
      native = JoinPath(cwd, NativeView(p));
    }
    // Records how many non-folder PATHs came before the first folder. For "a.txt dir1 b.txt dir2",
    // firstFolder is 1, so every file found goes between a.txt and b.txt.
    if (folders.empty()) firstFolder = paths.size();
    folders.push_back(std::move(native));
  }
  const FilesBelow found = ListFilesBelow(fs, folders, mask);
  std::vector<const char*> files;
  files.reserve(found.files.size());
  for (const FilesBelow::File& f : found.files) {
    const NativePath full = JoinPath(found.directories[f.directory], f.name);
    // A deque never moves its earlier strings on emplace_back, so the c_str pointers kept in
    // `files` stay valid.
    files.push_back(storage.emplace_back(full.bytes()).c_str());
  }
  paths.insert(paths.begin() + static_cast<std::ptrdiff_t>(firstFolder), files.begin(), files.end());
  for (const FilesBelow::Skipped& s : found.skipped) {
    err << "ulmaro-rename: " << EscapeNative(s.folder)
        << (s.reason == FilesBelow::Skipped::TooDeep
                ? ": 文件夹层次太深，未列出其中的文件 (too deep; its files are left out)\n"
                : ": 无法读取文件夹，未列出其中的文件 (cannot be read; its files are left out)\n");
  }
  o.paths = std::move(paths);
  // For example, only folders were given and no file below them matched the mask; the run ends
  // with status 1.
  if (o.paths.empty()) {
    err << "ulmaro-rename: 没有符合条件的文件 (no file below the PATHs matches the mask)\n";
    return 1;
  }
  return std::nullopt;
}

void SortRows(const Options& o, PathRows& paths, FileSystem& fs) {
  if (!o.has("sort")) return;
  // Taken times are read only for the taken key; for any other key the vector stays empty.
  const SortKey key = *SortKeyNamed(o.values.at("sort"));
  std::vector<std::optional<std::int64_t>> taken;
  if (key == SortKey::Taken) taken = TakenKeys(paths.rows);
  // The entries are rearranged in the order the sort reports, so entries[i] still describes
  // rows[i].
  paths.FollowRowOrder(SortQueue(paths.rows, key, o.has("reverse"), fs, taken));
}

}  // namespace ulmaro
