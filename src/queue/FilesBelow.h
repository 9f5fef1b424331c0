#pragma once
// Adding folders with everything below them: the files of each folder and of
// its sub-folders, as rows of the queue.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "queue/QueueItem.h"

namespace ulmaro {

struct FilesBelow {
  struct File {
    std::uint32_t directory;  // index into `directories`
    NativeName name;
  };
  struct Skipped {
    enum Reason : std::uint8_t { Unreadable, TooDeep } reason;
    NativePath folder;
  };
  std::vector<NativePath> directories;  // each folder walked, in walk order
  std::vector<File> files;
  // Folders left out, for one message; everything else was listed.
  std::vector<Skipped> skipped;
};

// How many levels below a given folder the walk goes before it calls a
// folder too deep: past any real tree, short of exhausting the stack of a
// caller that recurses over the result.
inline constexpr std::size_t kMaxFolderDepth = 256;

// The files below `folders` whose names match the mask (the browser's
// syntax: patterns split on ";"; hidden names only where a pattern starts
// with a dot), folder by folder: a folder's files in natural order, then
// each of its sub-folders, in natural order, with everything below it.
// Hidden sub-folders are entered only when a dot pattern matches them.
// Links to directories are neither followed nor listed, a folder reached
// twice (given twice, given inside another, or a mount loop) is walked once.
FilesBelow ListFilesBelow(FileSystem& fs, std::span<const NativePath> folders,
                          std::string_view maskUtf8, std::size_t maxDepth = kMaxFolderDepth);

// Appends a row for every file found, in walk order.
void AppendRows(const FilesBelow& found, RenameQueue& queue);

}  // namespace ulmaro
