#pragma once
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/FileSystem.h"

namespace ulmaro {

class PosixFileSystem : public FileSystem {
 public:
  // ListNames and ListDirectory keep the name sets of the last few
  // directories they listed, and ListNames hands one out again while the
  // directory's device, inode, modification and change times are the same:
  // adding, removing or renaming an entry sets both times, so a keystroke
  // costs one stat per directory. Times have a granularity (a clock tick;
  // two seconds on FAT), and a change within the tick of a listing would
  // leave them equal; so a listing taken less than `settleTime` after the
  // directory last changed is not kept. Not
  // covered: a clock set back, and file systems that leave a directory's
  // times alone (some network and FUSE ones, or NFS attribute caching).
  explicit PosixFileSystem(std::chrono::nanoseconds settleTime = std::chrono::seconds(3))
      : settleTime_(settleTime) {}

  std::shared_ptr<const NameSet> ListNames(const NativePath& dir) override;
  void KeepListings(bool keep) override { keepListings_ = keep; }
  std::optional<std::vector<DirEntry>> ListDirectory(const NativePath& dir) override;
  bool IsFile(const NativePath& path) override;
  bool IsDirectory(const NativePath& path) override;
  bool Exists(const NativePath& path) override;
  EntryKind Kind(const NativePath& path) override;
  std::optional<FileId> Identify(const NativePath& path) override;
  std::optional<EntryStat> Stat(const NativePath& path) override;
  EntryKind KindAndIdentity(const NativePath& path, std::optional<FileId>& id) override;
  std::optional<FileId> ListingIdentity(const NativePath& dir, const DirEntry& sample) override;
  NativePath CurrentDirectory() override;
  bool SetCurrentDirectory(const NativePath& dir) override;
  RenameStatus RenameNoReplace(const NativePath& from, const NativePath& to) override;
  std::unique_ptr<DirectoryRenamer> RenamerIn(const NativePath& dir) override;
  // Each call is its own system calls; the kept listings have their lock.
  bool ConcurrentCalls() const override { return concurrentCalls; }
  FileStatus CopyNoOverwrite(const NativePath& from, const NativePath& to) override;
  bool RemoveFile(const NativePath& path) override;
  std::optional<std::string> ReadFile(const NativePath& path) override;
  std::optional<std::string> ReadInput(const NativePath& path, std::size_t maxBytes) override;
  std::optional<Prefix> ReadPrefix(const NativePath& path, std::size_t maxBytes) override;
  bool WriteFileAtomic(const NativePath& path, const std::string& data) override;
  FileStatus RewriteFile(const NativePath& path, const RewriteFn& transform) override;
  FileStatus ReadThrough(const NativePath& path, const RewriteFn& transform) override;
  void RemoveStaleTemporaries(const NativePath& dir) override;

  // How ListDirectory reads one entry; tests put a failing one in its place.
  dirent* (*readEntry)(DIR*) = &::readdir;
  // Whether temporaries may be unnamed (O_TMPFILE); tests turn it off to
  // exercise the named fallback.
  bool unnamedTemporaries = true;
  // Whether runs may rename on a thread of their own; tests turn it off to
  // compare with a run on one thread.
  bool concurrentCalls = true;

 private:
  struct DirectoryStamp {
    dev_t device;
    ino_t inode;
    std::int64_t modified, changed;  // nanoseconds since the epoch
    bool operator==(const DirectoryStamp&) const = default;
  };
  struct KeptListing {
    DirectoryStamp stamp;
    std::shared_ptr<const NameSet> names;
  };
  static DirectoryStamp StampOf(const struct stat& st);
  // Keeps `names`, read after the time `readAfter`, unless the directory
  // changed too shortly before.
  void KeepListing(const DirectoryStamp& stamp, std::int64_t readAfter,
                   std::shared_ptr<const NameSet> names);

  std::chrono::nanoseconds settleTime_;
  bool keepListings_ = true;
  std::mutex listingsMutex_;
  std::vector<KeptListing> listings_;  // the most recently listed last
};

// Whether `name` is one of the named temporaries rewrites and copies make.
bool IsTemporaryName(std::string_view name);

}  // namespace ulmaro
