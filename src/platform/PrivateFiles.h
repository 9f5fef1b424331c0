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

// Creates `dir` and its missing parents with mode 0700 and narrows `dir`
// itself to 0700. False with a reason when it cannot.
bool MakePrivateDirectory(const NativePath& dir, std::string* error);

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

bool RemoveFile(const NativePath& path);

}  // namespace ulmaro
