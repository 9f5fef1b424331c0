#pragma once
// What an execution tells whoever records it (the run journal). Names are
// native bytes; `dir` is the directory both names live in.

#include <string>

#include "platform/FileSystem.h"

namespace ulmaro {

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // Called just before the rename is attempted. Returning false vetoes it:
  // the row fails and nothing on disk changes (a rename that could not be
  // recorded must not happen).
  virtual bool BeforeRename(const std::string& dir, const std::string& from,
                            const std::string& to) = 0;
  // The outcome of the rename announced last.
  virtual void AfterRename(RenameStatus status) = 0;
  // A backup copy was made (full native paths).
  virtual void BackupMade(const std::string& from, const std::string& to) = 0;
};

}  // namespace ulmaro
