#pragma once
// Gathering and ordering the PATHs before a rule: folders replaced by the
// files below them (--recursive, --mask) and the rows sorted (--sort,
// --reverse).

#include <deque>
#include <optional>
#include <ostream>
#include <string>

#include "cli/Arguments.h"
#include "cli/Paths.h"
#include "platform/FileSystem.h"

namespace ulmaro {

// What is wrong with the PATH options, or "".
std::string CheckPathOptions(const Options& o);

// With --recursive, each PATH that is a directory gives way to the files
// below it that match the mask, in walk order; other PATHs stay. The new
// PATHs live in `storage`. Folders that could not be read are listed once
// on `err`. Returns an exit status when the run is over before it starts.
std::optional<int> AddFilesBelow(Options& o, FileSystem& fs, std::deque<std::string>& storage,
                                 std::ostream& err);

// With --sort, puts the rows (and what is known of their entries) in order.
// The entries' kinds must be known.
void SortRows(const Options& o, PathRows& paths, FileSystem& fs);

}  // namespace ulmaro
