#pragma once
// The program's own state files (the run journal): private to the user,
// created exclusively, appended to with plain write(2) so that every record
// is in the kernel before the caller goes on.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/NativePath.h"

namespace ulmaro {

// $XDG_STATE_HOME/ulmaro/journal when XDG_STATE_HOME is an absolute path,
// else $HOME/.local/state/ulmaro/journal (HOME from the password database
// when unset).
NativePath DefaultJournalDirectory();

// Opens the private folder `dir` (an absolute path) one component at a
// time without following links, so that whoever controls a parent cannot
// point it elsewhere: a link is followed only when root or this user owns
// it, and never as the last component. With `create`, missing folders are
// made with mode 0700; the mode of an existing folder is never changed. The
// folder itself must belong to this user and be writable by nobody else.
// Returns an open descriptor of it, or -1 with a reason; `missing` (when
// given, and not creating) is set instead when a component does not exist.
int OpenPrivateDirectory(const NativePath& dir, bool create, std::string* error,
                         bool* missing = nullptr);

// OpenPrivateDirectory with `create`, closing what it opened. False with a
// reason when the folder cannot be made or is not private.
bool MakePrivateDirectory(const NativePath& dir, std::string* error);

// What tells whether a file changed since: which entry, its size and its
// modification time (nanoseconds).
struct FileStamp {
  std::uint64_t device = 0, inode = 0, size = 0, modified = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of a regular file (links not followed); nullopt for anything else.
std::optional<FileStamp> StampOf(const NativePath& path);

class AppendOnlyFile {
 public:
  // A new file with mode 0600; never opens an existing one. Returns null and
  // sets `error` (an errno value) when the file cannot be created.
  static std::unique_ptr<AppendOnlyFile> Create(const NativePath& path, int* error);
  ~AppendOnlyFile();
  AppendOnlyFile(const AppendOnlyFile&) = delete;
  AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

  // Hands `data` to the kernel (write(2), no user-space buffer).
  bool Append(std::string_view data);
  bool Sync();  // fdatasync

 private:
  explicit AppendOnlyFile(int fd) : fd_(fd) {}
  static constexpr std::uint64_t kKickEvery = 1 << 20;
  int fd_;
  std::uint64_t written_ = 0, kicked_ = 0;  // bytes appended; those whose writing back was started
};

// Names of the regular files in `dir`, nullopt when it cannot be read.
std::optional<std::vector<NativeName>> ListRegularFiles(const NativePath& dir);
// The same for an open folder (the descriptor stays open).
std::optional<std::vector<NativeName>> ListRegularFilesAt(int dirFd);

// A regular file of this user, read whole or by its two ends.
struct OwnFileText {
  std::uint64_t size = 0;
  std::string head;  // the whole file when `whole`
  std::string tail;  // the last bytes, empty when `whole`
  bool whole = false;
};
// Reads at most `headBytes` from the start and `tailBytes` from the end;
// the whole file when it is no longer than both together. Refuses (nullopt,
// with a reason) anything that is not a regular file owned by this user.
std::optional<OwnFileText> ReadOwnFile(const NativePath& path, std::uint64_t headBytes,
                                       std::uint64_t tailBytes, std::string* error);

// The same for `name` in the open folder `dirFd` (AT_FDCWD: a path).
std::optional<OwnFileText> ReadOwnFileAt(int dirFd, const NativeName& name, std::uint64_t headBytes,
                                         std::uint64_t tailBytes, std::string* error);

// A regular file of this user read one line at a time through a buffer of
// bounded size, so that a file of any length can be checked.
class OwnFileLines {
 public:
  static constexpr std::size_t kChunk = 64 * 1024;
  static constexpr std::size_t kLongestLine = 1 << 20;  // longer: an error

  // Null with a reason when the file cannot be opened or is not this user's.
  static std::unique_ptr<OwnFileLines> Open(int dirFd, const NativeName& name, std::string* error);
  ~OwnFileLines();
  OwnFileLines(const OwnFileLines&) = delete;
  OwnFileLines& operator=(const OwnFileLines&) = delete;

  // The next line without its newline, valid until the next call. False at
  // the end, where a last piece without its newline is left out (a kill cut
  // it short), or on an error (then error() is not empty).
  bool Next(std::string_view& line);
  const std::string& error() const { return error_; }
  // The most bytes the buffer ever held, for checking the bound.
  std::size_t LargestBuffer() const { return largest_; }

 private:
  explicit OwnFileLines(int fd) : fd_(fd) {}
  int fd_;
  std::string buffer_;
  std::size_t start_ = 0;  // the first unread byte of `buffer_`
  std::size_t largest_ = 0;
  bool atEnd_ = false;
  std::string error_;
};

bool RemoveFile(const NativePath& path);

}  // namespace ulmaro
