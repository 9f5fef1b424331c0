#pragma once
// The one door to the file system. Paths and names here are native bytes
// (UTF-8 on this platform); the core converts at this edge.

#include <optional>
#include <string>
#include <vector>

namespace ulmaro {

struct DirEntry {
  std::string name;  // native bytes
  bool isDirectory = false;
};

enum class EntryKind { Missing, File, Directory };

enum class RenameStatus {
  Done,
  TargetExists,      // another entry holds the new name; both untouched
  SourceMissing,     // the entry to rename is gone
  InvalidName,       // a name the system (or the queue) cannot take
  PermissionDenied,  // also a read-only file system
  NameTooLong,
  Failed,            // any other refusal
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Entries of a directory except "." and "..", or nullopt when unreadable.
  virtual std::optional<std::vector<DirEntry>> ListDirectory(const std::string& dir) = 0;
  virtual bool IsFile(const std::string& path) = 0;       // exists, not a directory
  virtual bool IsDirectory(const std::string& path) = 0;  // follows symbolic links
  virtual bool Exists(const std::string& path) = 0;       // any entry, links not followed
  // Both tests at once: Directory as IsDirectory says, else File when it Exists.
  virtual EntryKind Kind(const std::string& path) {
    if (IsDirectory(path)) return EntryKind::Directory;
    return Exists(path) ? EntryKind::File : EntryKind::Missing;
  }

  virtual std::string CurrentDirectory() = 0;
  virtual bool SetCurrentDirectory(const std::string& dir) = 0;

  // Never replaces an existing entry, also against a concurrent creator.
  // Renaming to the very same name succeeds when the source exists; a change
  // of letter case alone succeeds on case-insensitive volumes too.
  virtual RenameStatus RenameNoReplace(const std::string& from, const std::string& to) = 0;

  // Copies a regular file to a new file, keeping its permission bits; never
  // overwrites and leaves no partial file behind when it fails.
  virtual bool CopyNoOverwrite(const std::string& from, const std::string& to) = 0;

  virtual std::optional<std::string> ReadFile(const std::string& path) = 0;
  // Replaces a file's contents as a whole: afterwards it holds either the old
  // or the new bytes, never a mix. Keeps the mode; writes through a link.
  virtual bool WriteFileAtomic(const std::string& path, const std::string& data) = 0;
};

// The real one for this platform.
FileSystem& SystemFileSystem();

// The status of a rename the system refused with errno `e`.
RenameStatus RenameStatusOfErrno(int e);

// Joins a directory and a name with one "/" ("/" + name at the root gives
// "//name", which the system accepts).
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace ulmaro
