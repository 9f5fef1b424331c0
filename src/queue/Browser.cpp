#include "queue/Browser.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdint>

#include "text/Codec.h"

namespace ulmaro {

namespace {

std::vector<std::string> SplitMask(std::string_view mask) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= mask.size()) {
    std::size_t end = mask.find(';', start);
    if (end == std::string_view::npos) end = mask.size();
    std::string_view p = mask.substr(start, end - start);
    while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
    while (!p.empty() && p.back() == ' ') p.remove_suffix(1);
    if (!p.empty()) out.emplace_back(p);
    start = end + 1;
  }
  return out;
}

// Sorts without regard to letter case: ASCII letters folded, the rest by
// bytes (GB2312 orders its common characters by pinyin). Keys are made once;
// their first eight bytes, as one number, settle most comparisons.
// Sorts entries[first, last) in place and settles their `decodable`; the
// peak beside the entries is a folded copy of the texts and a key per entry.
void SortNoCase(std::vector<FileListEntry>& entries, std::size_t first, std::size_t last) {
  struct Key {
    std::uint64_t prefix;
    std::uint32_t index;
  };
  const std::size_t n = last - first;
  std::vector<Bytes> folded;
  std::vector<Key> keys;
  folded.reserve(n);
  keys.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The text converted for the key tells whether the name is decodable.
    FileListEntry& e = entries[first + i];
    DiskForm form;
    folded.push_back(AsciiLowerCase(e.Text(form)));
    e.decodable = form != DiskForm::Marked;  // UTF-8 or GB18030
    std::uint64_t prefix = 0;
    for (std::size_t k = 0; k < 8; ++k)
      prefix = (prefix << 8) |
               (k < folded.back().size() ? static_cast<unsigned char>(folded.back()[k]) : 0u);
    keys.push_back({prefix, static_cast<std::uint32_t>(i)});
  }
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return folded[a.index] < folded[b.index];
  });
  folded = {};
  // Place j takes the entry at keys[j].index: follow each cycle of that
  // permutation once, marking placed entries with their own index.
  for (std::size_t j = 0; j < n; ++j) {
    if (keys[j].index == j) continue;
    FileListEntry held = std::move(entries[first + j]);
    std::size_t k = j;
    while (keys[k].index != j) {
      const std::size_t from = keys[k].index;
      entries[first + k] = std::move(entries[first + from]);
      keys[k].index = static_cast<std::uint32_t>(k);
      k = from;
    }
    entries[first + k] = std::move(held);
    keys[k].index = static_cast<std::uint32_t>(k);
  }
}

// An entry as listed; whether its name is decodable is settled when it is
// sorted (SortNoCase), which converts it anyway ("." and ".." are).
FileListEntry MakeEntry(const NativeName& diskName, bool isDirectory) {
  FileListEntry e;
  e.diskName = diskName;
  e.isDirectory = isDirectory;
  return e;
}

}  // namespace

namespace {

// A mask split once, for matching many names. As in shell globbing, a name
// with a leading dot matches only a pattern that starts with a dot; `shown`
// lifts that for a name, which then matches as any other.
class Mask {
 public:
  explicit Mask(std::string_view mask) : patterns_(SplitMask(mask)) {
    for (const auto& p : patterns_)
      if (p == "*.*" || p == "*") all_ = true;
  }
  bool Matches(const NativeName& name, bool shown = false) const {
    const bool hidden = IsHiddenName(name) && !shown;
    if (all_ && !hidden) return true;
    for (const std::string& pattern : patterns_)
      if ((!hidden || pattern.front() == '.') &&
          ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
        return true;
    return false;
  }

 private:
  std::vector<std::string> patterns_;
  bool all_ = false;
};

}  // namespace

bool MatchesMask(std::string_view nameUtf8, std::string_view maskUtf8) {
  return Mask(maskUtf8).Matches(NativeName(nameUtf8));
}

std::function<bool(const NativeName& name)> MaskMatcher(std::string_view maskUtf8) {
  return [mask = Mask(maskUtf8)](const NativeName& name) { return mask.Matches(name); };
}

std::optional<std::vector<FileListEntry>> ReadFileList(FileSystem& fs, const NativePath& dir,
                                                       std::string_view maskUtf8) {
  auto listing = fs.ListDirectory(dir);
  if (!listing) return std::nullopt;
  return BuildFileList(*listing, dir, maskUtf8);
}

std::vector<FileListEntry> BuildFileList(const std::vector<DirEntry>& listing, const NativePath& dir,
                                         std::string_view maskUtf8,
                                         const std::set<NativeName>& shownHidden) {
  const Mask mask(maskUtf8);
  // One vector, directories then files, each group sorted where it stands.
  std::vector<FileListEntry> out;
  out.reserve(listing.size() + 2);
  if (dir.view() != "/") {
    out.push_back(MakeEntry(NativeName("."), true));
    out.push_back(MakeEntry(NativeName(".."), true));
  }
  for (const bool directories : {true, false}) {
    const std::size_t first = out.size();
    for (const DirEntry& d : listing) {
      if (d.isDirectory != directories || d.name.empty() || d.name.view() == "." || d.name.view() == "..")
        continue;
      if (!mask.Matches(d.name, shownHidden.count(d.name) > 0)) continue;
      out.push_back(MakeEntry(d.name, d.isDirectory));
    }
    SortNoCase(out, first, out.size());
  }
  return out;
}

Bytes FileListEntry::Text() const {
  bool exact;
  return Text(exact);
}

Bytes FileListEntry::Text(bool& exact) const {
  DiskForm form;
  Bytes gb = Text(form);
  exact = form != DiskForm::Marked;
  return gb;
}

Bytes FileListEntry::Text(DiskForm& form) const {
  Bytes gb = ReadDiskName(diskName, form);
  if (!isDirectory) return gb;
  gb.insert(gb.begin(), '[');
  gb.push_back(']');
  return gb;
}

bool IsRealEntry(std::string_view entry) { return entry != "[.]" && entry != "[..]"; }

Bytes QueueNameOfEntry(FileSystem& fs, std::string_view entry) {
  Bytes name = ExtractFileName(entry);
  const std::optional<NativePath> native = GbToNative(name);
  if (native && !native->empty() && fs.IsFile(*native)) return name;
  if (!name.empty()) name.erase(0, 1);
  if (!name.empty()) name.pop_back();
  return name;
}

QueueDirectory QueueDirectoryOf(const NativePath& dir) {
  QueueDirectory d;
  DiskForm form;
  d.text = ReadDiskPath(dir, form);
  d.exact = form != DiskForm::Marked;
  if (form == DiskForm::Gb) d.native = std::make_shared<const NativePath>(dir);
  return d;
}

QueueItem MakeQueueItem(FileSystem& fs, const FileListEntry& entry, const QueueDirectory& dir) {
  QueueItem item;
  item.Path = dir.text;
  item.NativeDir = dir.native;
  item.Undecodable = !dir.exact || !entry.decodable;
  // Whether the name is stored in GB18030 is read again here: a view keeps
  // only the names and their flags, and only the rows queued need it.
  DiskForm form = DiskForm::Native;
  if (entry.decodable) ReadDiskName(entry.diskName, form);
  if (form == DiskForm::Gb) {
    // The name's own bytes are its text; no "[...]" to strip.
    item.OriginalName = Bytes(entry.diskName.view());
    item.NameInGb = true;
  } else if (entry.decodable) {
    item.OriginalName = QueueNameOfEntry(fs, entry.Text());
  } else {
    // The shown text carries replacement marks and names no file; take the
    // name from the entry itself.
    bool exact;
    item.OriginalName = NativeToGbMarked(entry.diskName, exact);
  }
  return item;
}

bool IsHiddenName(NativeView name) { return !name.empty() && name.bytes().front() == '.'; }

NativePath ParentDirectory(const NativePath& dir) {
  const auto slash = dir.view().rfind('/');
  if (slash == std::string_view::npos || slash == 0) return NativePath("/");
  return NativePath(dir.view().substr(0, slash));
}

std::vector<NativePath> DirectoryChain(const NativePath& dir) {
  std::vector<NativePath> chain;
  for (NativePath d = dir;; d = ParentDirectory(d)) {
    chain.push_back(d);
    if (d.view() == "/") break;
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

NativeName DirectoryShownName(const NativePath& dir) {
  if (dir.view() == "/") return NativeName("/");
  return NativeName(dir.view().substr(dir.view().rfind('/') + 1));
}

NativePath SubdirectoryPath(const NativePath& dir, const NativeName& name) {
  return JoinPath(dir.view() == "/" ? NativeView() : NativeView(dir), name);
}

std::vector<NativeName> VisibleSubdirectories(const std::vector<DirEntry>& listing,
                                              std::string_view maskUtf8,
                                              const std::set<NativeName>& shownHidden) {
  const Mask mask(maskUtf8);
  std::vector<NativeName> out;
  for (const DirEntry& e : listing)
    if (e.isDirectory && e.name.view() != "." && e.name.view() != ".." &&
        (!IsHiddenName(e.name) || shownHidden.count(e.name) || mask.Matches(e.name)))
      out.push_back(e.name);
  return out;
}

std::vector<NativePath> ChooseDrives(const std::vector<MountPoint>& mounts) {
  static const std::string_view pseudo[] = {
      "proc",     "sysfs",   "cgroup",  "cgroup2",   "devpts",   "mqueue",      "securityfs",
      "debugfs",  "tracefs", "pstore",  "bpf",       "autofs",   "configfs",    "fusectl",
      "hugetlbfs", "devtmpfs", "binfmt_misc", "efivarfs", "nsfs", "rpc_pipefs"};
  const auto under = [](const NativePath& root, std::string_view top) {
    return root.view().starts_with(top);  // as a prefix, so "/device" is left out too
  };
  std::vector<NativePath> out = {NativePath("/")};
  for (const MountPoint& m : mounts) {
    const bool isPseudo =
        std::find(std::begin(pseudo), std::end(pseudo), m.fileSystem) != std::end(pseudo);
    if (isPseudo || !m.valid || !m.isDirectory || m.root.view() == "/" || under(m.root, "/proc") ||
        under(m.root, "/sys") || under(m.root, "/dev"))
      continue;
    if (std::find(out.begin(), out.end(), m.root) == out.end()) out.push_back(m.root);
  }
  std::sort(out.begin() + 1, out.end());
  return out;
}

std::size_t DriveOfDirectory(const std::vector<NativePath>& drives, const NativePath& nativeDir) {
  const std::string_view dir = nativeDir.view();
  std::size_t best = 0, bestLength = 0;
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const std::string_view root = drives[i].view();
    const bool holds = root == "/" || dir == root ||
                       (dir.starts_with(root) && dir.size() > root.size() && dir[root.size()] == '/');
    if (holds && root.size() > bestLength) {
      best = i;
      bestLength = root.size();
    }
  }
  return best;
}

}  // namespace ulmaro
