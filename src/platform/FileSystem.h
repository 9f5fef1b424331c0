#pragma once
// The one door to the file system. Paths and names here are native
// (NativePath: UTF-8 bytes on this platform); the core converts its GB18030
// texts at this edge (text/Codec.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/NativePath.h"

namespace ulmaro {

class NameSet;

struct DirEntry {
  NativeName name;
  bool isDirectory = false;
  std::uint64_t inode = 0;  // as the listing gives it (see ListingIdentity)
};

enum class EntryKind { Missing, File, Directory };

// What sorting asks of an entry, read without following a symbolic link.
struct EntryStat {
  enum Type : std::uint8_t { File, Directory, Link, Other } type = File;
  std::uint64_t device = 0, inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;              // nanoseconds since the epoch
  std::optional<std::int64_t> born;       // where the volume records a birth time
};

// Which entry a name stands for: a rename keeps all three, so the journal
// can tell later whether a name still holds the entry a run moved there.
// Inode numbers are reused at once after a delete; the birth time (when the
// volume records one) tells a new entry under an old number apart.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t birth = 0;  // nanoseconds since the epoch; 0 where unknown
  // For an identity read from a listing, which gives no birth time: a time
  // the entry was born no later than (nanoseconds; 0 where not known). An
  // entry under a reused number was born after its predecessor was gone.
  std::uint64_t bornBy = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// Whether the entry `now` (as Identify gives it) is the one `recorded`
// stood for: the same device and number, and the same birth time, or, where
// only a bound was recorded, born no later than it.
bool SameEntry(const FileId& recorded, const std::optional<FileId>& now);

enum class RenameStatus : std::uint8_t {
  Done,
  TargetExists,      // another entry holds the new name; both untouched
  SourceMissing,     // the entry to rename is gone
  InvalidName,       // a name the system (or the queue) cannot take
  PermissionDenied,  // also a read-only file system
  NameTooLong,
  Failed,            // any other refusal
  // A case-only rename went through CaseDetourPath(from) and could not get
  // out again: the entry now stands under that name.
  Stranded,
  // Not tried: the run's journal could not record it beforehand.
  NotJournaled,
  // Undo: another entry holds the name the run gave, so nothing is renamed back.
  Replaced,
};

// Where a case-only rename parks the entry on its way: "." + name +
// ".ulmaro-case" beside it.
NativePath CaseDetourPath(const NativePath& from);

// The outcome of copying or rewriting one file.
enum class FileStatus {
  Done,
  Unchanged,    // the transform kept the file as it was; nothing written
  Missing,      // no such file
  Directory,    // a directory, which is never copied or rewritten
  NotRegular,   // a FIFO, device, socket or a link where none is wanted;
                // for a copy's target: a name taken by anything but a file
  Exists,       // the target name holds a regular file already
  Denied,       // no permission (to write the file, or in its directory)
  NameTooLong,  // a name the volume cannot hold
  Changed,      // the path no longer names the file that was read
  TooLarge,     // a line too long to hold, or memory ran out
  NotText,      // holds a zero byte: images, archives, office files
  Failed,       // anything else (disk full, I/O error, ...)
};
// A short reason for the user, UTF-8.
const char* FileStatusText(FileStatus status);

// The file a rewrite works on, as FileSystem::RewriteFile hands it over.
class RewriteIo {
 public:
  virtual ~RewriteIo() = default;
  // The next bytes of the original: an empty view at its end, nullopt on a
  // read error. The view lives until the next call.
  virtual std::optional<std::string_view> Read() = 0;
  // Starts reading from the beginning again (for a second pass).
  virtual bool Rewind() = 0;
  // The new content is what Write and CopyOriginal append, in order.
  // CopyOriginal appends `length` bytes of the original from `offset`
  // without reading them through memory. Nothing is written, and the file
  // stays untouched, until one of the two is called.
  virtual bool Write(std::string_view bytes) = 0;
  virtual bool CopyOriginal(std::uint64_t offset, std::uint64_t length) = 0;
  virtual std::uint64_t Size() const = 0;
};
// A RewriteIo over bytes in memory, handing them out `chunk` bytes at a
// time: for texts that are not files, and for tests.
class StringRewriteIo final : public RewriteIo {
 public:
  explicit StringRewriteIo(std::string_view original, std::size_t chunk = 1 << 20)
      : original_(original), chunk_(chunk == 0 ? 1 : chunk) {}
  std::optional<std::string_view> Read() override;
  bool Rewind() override {
    pos_ = 0;
    return true;
  }
  bool Write(std::string_view bytes) override;
  bool CopyOriginal(std::uint64_t offset, std::uint64_t length) override;
  std::uint64_t Size() const override { return original_.size(); }
  bool started() const { return started_; }
  const std::string& output() const { return output_; }

 private:
  std::string_view original_;
  std::size_t chunk_, pos_ = 0;
  bool started_ = false;
  std::string output_;
};

// Renames among the entries of one directory (FileSystem::RenamerIn).
class DirectoryRenamer {
 public:
  virtual ~DirectoryRenamer() = default;
  // RenameNoReplace for two plain names (no "/") of the directory. Views,
  // so that a run hands over the names it holds without a copy.
  virtual RenameStatus Rename(NativeZView from, NativeZView to) = 0;
};

// Returns Done to replace the file with what was written, Unchanged to keep
// it (whatever was written is dropped), or the reason the file fails.
using RewriteFn = std::function<FileStatus(RewriteIo& io)>;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Entries of a directory except "." and "..", or nullopt when it cannot be
  // read to its end (a listing cut short by a read error is no listing).
  virtual std::optional<std::vector<DirEntry>> ListDirectory(const NativePath& dir) = 0;
  // The names ListDirectory gives, as a set for many existence tests at
  // once (NameSet::foldsCase tells a case-insensitive directory), or null
  // when unreadable. An implementation may hand out the set of an earlier
  // call while it can tell the directory has not changed since.
  virtual std::shared_ptr<const NameSet> ListNames(const NativePath& dir);
  // Whether ListDirectory also keeps what it read for a later ListNames
  // (the default); a run that asks nothing twice spares that memory.
  virtual void KeepListings(bool keep) { (void)keep; }
  virtual bool IsFile(const NativePath& path) = 0;       // exists, not a directory
  virtual bool IsDirectory(const NativePath& path) = 0;  // follows symbolic links
  virtual bool Exists(const NativePath& path) = 0;       // any entry, links not followed
  // Both tests at once: Directory as IsDirectory says, else File when it Exists.
  virtual EntryKind Kind(const NativePath& path) {
    if (IsDirectory(path)) return EntryKind::Directory;
    return Exists(path) ? EntryKind::File : EntryKind::Missing;
  }

  // The entry under `path` itself (links not followed), or nullopt when there
  // is none. A file system that cannot tell answers nullopt, and undo then
  // refuses every row rather than guess.
  virtual std::optional<FileId> Identify(const NativePath& path) {
    (void)path;
    return std::nullopt;
  }

  // Size, times and type of the entry under `path` itself (links not
  // followed); nullopt when there is none or it cannot be read.
  virtual std::optional<EntryStat> Stat(const NativePath& path) {
    (void)path;
    return std::nullopt;
  }

  // The device and birth bound (see FileId::bornBy) that make the inode
  // numbers of a ListDirectory of `dir` taken just before into identities,
  // or nullopt when this volume's listings cannot be trusted for that
  // (numbers that differ from what Identify says). `sample` is one entry
  // of that listing. Renames that rely on it wait until the coarse clock
  // file times use has passed the bound (AwaitCoarseRealtimePast), so that
  // an entry born after them cannot pass for a listed one.
  virtual std::optional<FileId> ListingIdentity(const NativePath& dir, const DirEntry& sample) {
    (void)dir;
    (void)sample;
    return std::nullopt;
  }

  // Kind and Identify together (one look at the entry where the system
  // allows): `id` gets the entry's identity, nullopt when it has none.
  virtual EntryKind KindAndIdentity(const NativePath& path, std::optional<FileId>& id) {
    id = Identify(path);
    return Kind(path);
  }

  virtual NativePath CurrentDirectory() = 0;
  virtual bool SetCurrentDirectory(const NativePath& dir) = 0;

  // Never replaces an existing entry, also against a concurrent creator.
  // Renaming to the very same name succeeds when the source exists; a change
  // of letter case alone succeeds on case-insensitive volumes too.
  virtual RenameStatus RenameNoReplace(const NativePath& from, const NativePath& to) = 0;

  // Renames within `dir`, as RenameNoReplace does with the joined paths. A
  // run of renames in one directory uses one renamer, which may hold the
  // directory open and spare the system the path walk per rename (renames
  // then stay in the directory first opened, even if `dir` comes to name
  // another one meanwhile). Keep it no longer than the run.
  virtual std::unique_ptr<DirectoryRenamer> RenamerIn(const NativePath& dir);
  // Whether a renamer of it may rename on one thread while another thread
  // calls the file system (a run then renames on a thread of its own).
  virtual bool ConcurrentCalls() const { return false; }

  // Copies a regular file (through a link the path names) to a new file,
  // keeping its owner, group, mode and extended attributes where permitted;
  // set-ID bits only stay with the original owner and group. Never
  // overwrites; the copy is complete and on disk before it gets its name, so
  // a failure or a kill leaves no partial file under `to`. Anything but a
  // regular file is refused without being opened for reading.
  virtual FileStatus CopyNoOverwrite(const NativePath& from, const NativePath& to) = 0;

  // Removes a file a run made itself (a backup whose rename did not
  // happen); never a directory. False when it could not.
  virtual bool RemoveFile(const NativePath& path) {
    (void)path;
    return false;
  }

  // A whole regular file; nullopt for anything else or when unreadable.
  virtual std::optional<std::string> ReadFile(const NativePath& path) = 0;
  // A file the user named as input (a list): a regular file as ReadFile
  // reads it, or a pipe read to its end, such as the shell's <(...) gives.
  // Nothing else is opened. Nullopt when unreadable or over `maxBytes`.
  virtual std::optional<std::string> ReadInput(const NativePath& path, std::size_t maxBytes) {
    auto whole = ReadFile(path);
    if (whole && whole->size() > maxBytes) return std::nullopt;
    return whole;
  }
  // At most the first `maxBytes` of a regular file, read-only: a file the
  // user may only read is read all the same, and nothing but a regular file
  // is opened (no FIFO blocks, no device acts). `complete` tells whether
  // that was the whole file. nullopt for anything else or when unreadable.
  struct Prefix {
    std::string bytes;
    bool complete = false;
  };
  // (This fallback reads the whole file; the real one stops at maxBytes.)
  virtual std::optional<Prefix> ReadPrefix(const NativePath& path, std::size_t maxBytes) {
    auto whole = ReadFile(path);
    if (!whole) return std::nullopt;
    const bool complete = whole->size() <= maxBytes;
    if (!complete) whole->resize(maxBytes);
    return Prefix{std::move(*whole), complete};
  }
  // Creates or replaces a file as a whole: afterwards it holds either the
  // old or the new bytes, never a mix. An existing file is rewritten as
  // RewriteFile does.
  virtual bool WriteFileAtomic(const NativePath& path, const std::string& data) = 0;

  // Rewrites a regular file through `transform`, in bounded memory:
  //
  //   fs.RewriteFile(path, [&](RewriteIo& io) {
  //     while (auto chunk = io.Read()) { if (chunk->empty()) break; ... }
  //     io.Rewind();                        // a second pass, if one is needed
  //     ... io.CopyOriginal(0, unchangedPrefix); io.Write(newBytes); ...
  //     return FileStatus::Done;            // or Unchanged, or a failure
  //   });
  //
  // The file is opened once (a link the path names is followed, a link
  // swapped in later is not), and anything but a regular file is refused
  // before the transform runs. The new content goes into a temporary beside
  // the file (unnamed where the volume allows), which takes over the
  // original's owner, group, mode and extended attributes (ACLs included)
  // and replaces it by one rename after an fsync; the directory is synced
  // afterwards. A file the user may not write fails with Denied, and one
  // whose path names another file by then, or which changed meanwhile, fails
  // with Changed; either way it stays untouched and no temporary remains.
  virtual FileStatus RewriteFile(const NativePath& path, const RewriteFn& transform) = 0;

  // Runs `transform` over a regular file as RewriteFile does, in the same
  // bounded memory, but only reads: what the transform writes is dropped.
  // For previews that must decide as the run will. Returns the transform's
  // answer, or why the file cannot be read. (This fallback reads the whole
  // file.)
  virtual FileStatus ReadThrough(const NativePath& path, const RewriteFn& transform) {
    const auto whole = ReadFile(path);
    if (!whole) return FileStatus::Failed;
    StringRewriteIo io(*whole);
    return transform(io);
  }

  // Removes temporaries that earlier rewrites in `dir` left behind when they
  // were killed, as long as no process still holds them.
  virtual void RemoveStaleTemporaries(const NativePath& /*dir*/) {}
};

// The real one for this platform.
FileSystem& SystemFileSystem();

// The status of a rename the system refused with errno `e`.
RenameStatus RenameStatusOfErrno(int e);

}  // namespace ulmaro
