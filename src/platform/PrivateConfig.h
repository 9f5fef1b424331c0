#pragma once
// The program's settings files: one private folder, files in it read and
// replaced whole without following symbolic links, so that nothing placed
// there can turn a save into a write elsewhere or a read into a hang.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/NativePath.h"

namespace ulmaro {

// $XDG_CONFIG_HOME/ulmaro when XDG_CONFIG_HOME is an absolute path, else
// $HOME/.config/ulmaro (HOME from the password database when unset).
NativePath DefaultConfigDirectory();

struct PrivateRead {
  enum Status : std::uint8_t {
    Done,
    Missing,     // no such file (or no such folder)
    NotRegular,  // a link, FIFO, device, directory; or the folder is a link
    OtherOwner,  // the file belongs to another user
    TooLarge,    // more than the bytes asked for
    Failed,      // any other error; `error` holds errno
  } status = Failed;
  std::string data;
  int error = 0;
};

// File `name` of folder `dir`, at most `maxBytes` of it: only a regular file
// of this user, opened without following a link (the folder's own name
// included) and without blocking.
PrivateRead ReadPrivateFile(const NativePath& dir, std::string_view name, std::size_t maxBytes);

// Creates `dir` private (MakePrivateDirectory), opens it without following
// a link, and replaces its file `name` by `data` as a whole: written under a
// temporary name with mode 0600, synced, renamed over the old one (a link
// there is replaced, never followed), the folder synced. Afterwards the file
// holds either the old or the new bytes. False with the reason in `error`.
bool ReplacePrivateFile(const NativePath& dir, std::string_view name, std::string_view data,
                        std::string* error);

}  // namespace ulmaro
