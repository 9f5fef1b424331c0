#pragma once
// The PATHs of a run: a row each, and what each entry is.

#include <cstddef>
#include <cstdint>
#include <future>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "queue/QueueItem.h"
#include "run/ListedEntries.h"

namespace ulmaro {

// What the run keeps of each PATH once its row is made (a run may hold a
// million: kept small).
struct PathEntry {
  explicit PathEntry(NativeView p) : path(p) {}
  // What the entry is, once looked at.
  void Found(bool directory, const std::optional<FileId>& id);
  NativeView path;  // the PATH argument without trailing "/"
  std::uint64_t device = 0, inode = 0, time = 0;
  bool isDirectory = false, identified = false, timeIsBound = false;
  // The end of its PATH.
  NativeView name() const {
    const std::string_view p = path.bytes();
    return NativeView(p.substr(p.rfind('/') + 1));
  }
  // The entry's identity when it was read, if it was.
  std::optional<FileId> id() const {
    if (!identified) return std::nullopt;
    return FileId{device, inode, timeIsBound ? 0 : time, timeIsBound ? time : 0};
  }
};

// Tells what each PATH names: a stat each, until a run of PATHs in one
// directory grows long (a shell pattern); then one listing of it answers
// for the rest of the run, identities included where the volume's listings
// can give them. One listing may be read ahead (Prefetch) on a thread of
// its own while the PATHs are split.
class EntryKindReader {
 public:
  static constexpr std::size_t kListAfter = 64;
  explicit EntryKindReader(FileSystem& fs) : fs_(fs) {}
  ~EntryKindReader();
  // Starts listing `dir`, where the file system may be called from two threads.
  void Prefetch(const NativePath& dir);
  EntryKind Of(NativeView path, const NativePath& dir, NativeView name, std::optional<FileId>& id);
  // Frees the listing before the preview needs the memory.
  void Release() { listed_.Clear(); }
  // Whether a listing is being read ahead.
  bool Reading() const { return ahead_.valid(); }

 private:
  bool Load();

  FileSystem& fs_;
  NativePath dir_;
  std::size_t run_ = 0;
  ListedEntries listed_;
  bool haveListing_ = false;
  NativePath aheadDir_;
  ListedEntries aheadListing_;
  std::future<bool> ahead_;
};

// Splits PATHs into their directory (absolute) and name. PATHs mostly share
// a directory: it is made once per run of them.
class PathSplitter {
 public:
  explicit PathSplitter(FileSystem& fs) : fs_(fs) {}
  // A PATH without its trailing "/" split at its last "/": the directory
  // part as given ("" for a bare name) and the name.
  static std::pair<std::string_view, std::string_view> Split(std::string_view path);
  // The name inside the PATH, or nullopt for a PATH that can name no entry.
  std::optional<NativeView> Of(NativeView native);
  const NativePath& dir() const { return dir_; }
  // Whether the last PATH's directory differs from the one before.
  bool DirectoryChanged() {
    const bool c = changed_;
    changed_ = false;
    return c;
  }

 private:
  FileSystem& fs_;
  NativePath cwd_;  // read once, when a relative PATH needs it
  std::string_view dirPart_;
  NativePath dir_;
  bool started_ = false, changed_ = false;
};

// The rows of a run's PATHs and what their entries are. First the rows
// (MakeRows), while the listing of a long run of PATHs in one directory is
// read alongside; then what each entry is (FindKinds), which may run on
// another thread while the rows get their new names.
class PathRows {
 public:
  // `paths` outlive the object.
  PathRows(FileSystem& fs, const std::vector<const char*>& paths);
  // A row per PATH, up to the first that can name no entry.
  void MakeRows();
  // What each entry is, in order. Returns the index of the first PATH that
  // names no entry, or the number of PATHs. Looks once: a second call
  // gives the first answer.
  std::size_t FindKinds();
  bool KindsFound() const { return found_.has_value(); }
  // Puts the entries in the order the rows were sorted into (row i is the
  // one that was at order[i]), once their kinds are known.
  void FollowRowOrder(const std::vector<std::size_t>& order);
  // Whether a listing is being read ahead.
  bool ReadingAhead() const { return kinds_.Reading(); }
  // Frees the listings once the kinds are known.
  void ReleaseListing() { kinds_.Release(); }

  RenameQueue rows;
  std::vector<PathEntry> entries;  // one per row
  bool anyDirectory = false;

 private:
  FileSystem& fs_;
  const std::vector<const char*>& paths_;
  EntryKindReader kinds_;
  std::size_t firstNotAnEntry_;
  std::optional<std::size_t> found_;
  std::size_t FindKindsOnce();
  // Each directory with the first of its run of rows.
  std::vector<std::pair<std::size_t, NativePath>> directories_;
};

}  // namespace ulmaro
