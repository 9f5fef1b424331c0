/*
 * Builds a row for each PATH and later finds what each entry is. PathSplitter splits the PATHs and
 * rebuilds the absolute directory only when the directory part changes. MakeRows uses this to
 * convert each directory once, share the result among its rows, and record in directories_ where
 * each directory's run of rows starts. FindKinds then walks the entries alongside directories_ and
 * asks EntryKindReader about each one. EntryKindReader stats names until a run reaches kListAfter,
 * then answers from one listing, which may have been read ahead on a thread that MakeRows started.
 */
#include "cli/Paths.h"

#include <memory>
#include <system_error>

#include "text/Codec.h"

namespace ulmaro {

void PathEntry::Found(bool directory, const std::optional<FileId>& id) {
  isDirectory = directory;
  identified = id.has_value();
  if (id) {
    device = id->device;
    inode = id->inode;
    // The time holds the birth time when it is nonzero; otherwise it holds bornBy, with
    // timeIsBound set. id() splits it back into the same FileId field.
    time = id->birth != 0 ? id->birth : id->bornBy;
    timeIsBound = id->birth == 0;
  }
}

EntryKindReader::~EntryKindReader() {
  // Waits so that the read-ahead thread stops using this object's members before they are
  // destroyed.
  if (ahead_.valid()) ahead_.wait();
}

void EntryKindReader::Prefetch(const NativePath& dir) {
  // Only one read-ahead runs at a time, and only on a file system that allows concurrent calls.
  if (ahead_.valid() || !fs_.ConcurrentCalls()) return;
  aheadDir_ = dir;
  try {
    ahead_ = std::async(std::launch::async, [this] { return aheadListing_.Load(fs_, aheadDir_); });
  } catch (const std::system_error&) {
    // No thread to spare: the listing is read when it is needed.
  }
}

EntryKind EntryKindReader::Of(NativeView path, const NativePath& dir, NativeView name,
                              std::optional<FileId>& id) {
  if (dir != dir_) {
    dir_ = dir;
    run_ = 0;
    listed_.Clear();
    haveListing_ = false;
  }
  // The listing loads on exactly the 64th name of a directory run; the first 63 names are each
  // stat'ed. If loading fails, haveListing_ stays false and the rest of the run is stat'ed too.
  if (++run_ == kListAfter) haveListing_ = Load();
  if (haveListing_) {
    if (const DirEntry* e = listed_.Find(name)) {
      id = listed_.Identity(*e);
      return e->isDirectory ? EntryKind::Directory : EntryKind::File;
    }
  }
  // Also for a name the listing lacks: a volume that ignores case finds
  // it under another case, as it would rename it.
  return fs_.KindAndIdentity(NativePath(path), id);
}

bool EntryKindReader::Load() {
  // The read-ahead is used only when it is for this same directory. get() empties the future, so a
  // later Prefetch can start another.
  if (ahead_.valid() && aheadDir_ == dir_) {
    const bool ok = ahead_.get();
    std::swap(listed_, aheadListing_);
    return ok;
  }
  return listed_.Load(fs_, dir_);
}

std::pair<std::string_view, std::string_view> PathSplitter::Split(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // For example, "/a/b/" gives ("/a", "b"), "/x" gives ("/", "x"), "name" gives ("", "name"), and
  // "/" gives ("/", "").
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), path};
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

std::optional<NativeView> PathSplitter::Of(NativeView native) {
  const std::string_view path = native.bytes();
  const auto [dirPart, name] = Split(path);
  if (name.empty() || name == "." || name == "..") return std::nullopt;  // "", "/", "." or ".."
  // dirPart_ views the previous PATH's bytes, which stay alive with the caller's argument list;
  // the comparison is by content.
  if (!started_ || dirPart != dirPart_) {
    started_ = true;
    changed_ = true;
    dirPart_ = dirPart;
    const bool relative = dirPart.empty() || dirPart[0] != '/';
    if (relative && cwd_.empty()) cwd_ = fs_.CurrentDirectory();
    // The directory is the current directory for a bare name, the current directory joined with
    // the part for a relative one, and the part itself otherwise.
    dir_ = dirPart.empty() ? cwd_ : relative ? JoinPath(cwd_, NativeView(dirPart)) : NativePath(dirPart);
  }
  return NativeView(name);
}

PathRows::PathRows(FileSystem& fs, const std::vector<const char*>& paths)
    : fs_(fs), paths_(paths), kinds_(fs), firstNotAnEntry_(paths.size()) {}

void PathRows::MakeRows() {
  entries.reserve(paths_.size());
  rows.reserve(paths_.size());
  // PATHs mostly share a directory: it is converted once per run of them,
  // and its rows share that copy.
  SharedBytes dirGb;
  bool dirExact = true;
  std::shared_ptr<const NativePath> dirNative;  // a directory with a component in GBK
  PathSplitter splitter(fs_);
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    const std::string_view p = paths_[i];  // a PATH is native as given
    const auto name = splitter.Of(NativeView(p));
    // The first PATH that can name no entry ends the rows; no PATH after it gets a row.
    if (!name) {
      firstNotAnEntry_ = i;
      break;
    }
    if (splitter.DirectoryChanged()) {
      DiskForm dirForm;
      dirGb = SharedBytes(ReadDiskPath(splitter.dir(), dirForm));
      // When the directory's disk form is Marked, every row in that directory is Undecodable.
      dirExact = dirForm != DiskForm::Marked;
      dirNative = dirForm == DiskForm::Gb ? std::make_shared<const NativePath>(splitter.dir()) : nullptr;
      directories_.emplace_back(rows.size(), splitter.dir());
      // A run of PATHs in one directory long enough to be listed: the
      // listing starts with its first PATH.
      if (i + EntryKindReader::kListAfter <= paths_.size()) {
        const std::string_view dirPart = PathSplitter::Split(p).first;
        bool sameDirectory = true;
        for (std::size_t k = 1; k < EntryKindReader::kListAfter && sameDirectory; ++k)
          sameDirectory = PathSplitter::Split(paths_[i + k]).first == dirPart;
        if (sameDirectory) kinds_.Prefetch(splitter.dir());
      }
    }
    QueueItem& item = rows.emplace_back();
    DiskForm nameForm;
    item.Path = dirGb;
    item.NativeDir = dirNative;
    item.OriginalName = ReadDiskName(*name, nameForm);
    item.NameInGb = nameForm == DiskForm::Gb;
    item.Undecodable = !dirExact || nameForm == DiskForm::Marked;
    // The name is the end of its PATH, past any trailing "/".
    const std::string_view n = name->bytes();
    // The name views the bytes of `p`, so the pointer difference cuts `p` at the name's end;
    // "dir/a/" gives "dir/a".
    entries.emplace_back(NativeView(p.substr(0, n.data() + n.size() - p.data())));
  }
}

std::size_t PathRows::FindKinds() {
  // Later calls return the cached first answer.
  if (found_) return *found_;
  found_ = FindKindsOnce();
  return *found_;
}

void PathRows::FollowRowOrder(const std::vector<std::size_t>& order) {
  std::vector<PathEntry> sorted;
  sorted.reserve(entries.size());
  // order[i] is the old index of the row that is now at position i.
  for (const std::size_t from : order) sorted.push_back(entries[from]);
  entries = std::move(sorted);
}

std::size_t PathRows::FindKindsOnce() {
  std::size_t directory = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // directories_ is in row order, so one pass moves to the next directory when i reaches its
    // first row.
    if (directory + 1 < directories_.size() && directories_[directory + 1].first == i) ++directory;
    PathEntry& e = entries[i];
    std::optional<FileId> id;
    const EntryKind kind = kinds_.Of(e.path, directories_[directory].second, e.name(), id);
    // Stops at a missing entry and returns its index for the caller to report. Entries after it
    // are not looked at.
    if (kind == EntryKind::Missing) return i;
    e.Found(kind == EntryKind::Directory, id);
    anyDirectory |= e.isDirectory;
  }
  // This equals the number of PATHs when every PATH got a row.
  return firstNotAnEntry_;
}

}  // namespace ulmaro
