#pragma once
// The file list of the browser and how its entries become queue rows.

#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "queue/QueueItem.h"

namespace ulmaro {

struct FileListEntry {
  Bytes text;            // as shown: "name" or "[name]" for a directory
  std::string diskName;  // native bytes; "." and ".." for [.] and [..]
  bool isDirectory = false;
  bool decodable = true;
};

// True when a name matches one of the ";"-separated patterns of a mask
// (wildcards * and ?, letter case ignored; "*.*" matches every name).
bool MatchesMask(std::string_view nameUtf8, std::string_view maskUtf8);

// The entries of a directory that match the mask: "[.]" and "[..]" (except
// at the root), then sub-directories, then files, each group sorted without
// regard to letter case; hidden entries (leading dot) are left out.
// nullopt when the directory cannot be read.
std::optional<std::vector<FileListEntry>> ReadFileList(FileSystem& fs, const std::string& dir,
                                                       std::string_view maskUtf8);
// The same from a listing already read.
std::vector<FileListEntry> BuildFileList(const std::vector<DirEntry>& listing, const std::string& dir,
                                         std::string_view maskUtf8);

bool IsRealEntry(std::string_view entry);

// The queue name of a file list entry: its name part, unchanged when a file
// of that name exists in the current directory, otherwise without its first
// and last byte (which turns "[docs]" into "docs").
Bytes QueueNameOfEntry(FileSystem& fs, std::string_view entry);

// The row for an entry shown in directory `dirUtf8`.
QueueItem MakeQueueItem(FileSystem& fs, const FileListEntry& entry, const std::string& dirUtf8);

}  // namespace ulmaro
