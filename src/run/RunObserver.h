#pragma once
// What an execution tells whoever records it (the run journal). `dir` is
// the directory both names live in.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace ulmaro {

// One rename a run is about to try.
struct RenameIntent {
  NativeView dir, from, to;
  // The entry under `from`, when the caller has read it already (nullopt
  // inside: there is none); otherwise the observer looks itself.
  std::optional<std::optional<FileId>> id;
};

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // Announces renames the run will try in this order, before any of them is
  // tried, so that a journal can record them all at once. Each one tried
  // then gets its AfterRename, in order, also when later renames were
  // announced meanwhile; a run that stops leaves the rest untried.
  // Returning false vetoes them all: they fail and nothing on disk changes
  // (a rename that could not be recorded must not happen).
  virtual bool BeforeRenames(std::span<const RenameIntent> intents) = 0;
  // One rename announced just before it is tried.
  bool BeforeRename(NativeView dir, NativeView from, NativeView to) {
    const RenameIntent intent{dir, from, to, std::nullopt};
    return BeforeRenames({&intent, 1});
  }
  // The outcome of the oldest announced rename not yet told.
  virtual void AfterRename(RenameStatus status) = 0;
  // A backup copy was made (full paths).
  virtual void BackupMade(const NativePath& from, const NativePath& to) = 0;
};

}  // namespace ulmaro
