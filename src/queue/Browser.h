#pragma once
// The file list of the browser and how its entries become queue rows.

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "queue/QueueItem.h"
#include "text/Codec.h"

namespace ulmaro {

struct FileListEntry {
  NativeName diskName;  // "." and ".." for [.] and [..]
  bool isDirectory = false;
  bool decodable = true;  // diskName converts exactly

  // As shown, in GB18030: "name" or "[name]" for a directory. Made when
  // asked (a view asks for the rows on screen): a list of a million entries
  // keeps only their names on disk.
  Bytes Text() const;
  // The same, telling whether the name converted exactly.
  Bytes Text(bool& exact) const;
  Bytes Text(DiskForm& form) const;
};

// True when a name matches one of the ";"-separated patterns of a mask
// (wildcards * and ?, letter case ignored; "*.*" matches every name). As in
// shell globbing, a name starting with "." matches only patterns that start
// with "." (".*", ".cfg").
bool MatchesMask(std::string_view nameUtf8, std::string_view maskUtf8);
// The same test for many names, the mask split once.
std::function<bool(const NativeName& name)> MaskMatcher(std::string_view maskUtf8);

// The entries of a directory that match the mask: "[.]" and "[..]" (except
// at the root), then sub-directories, then files, each group sorted without
// regard to letter case. Hidden entries (leading dot) show only when a
// pattern of the mask starts with a dot, or when `shownHidden` names them
// (then they match the mask as any other name).
// nullopt when the directory cannot be read.
std::optional<std::vector<FileListEntry>> ReadFileList(FileSystem& fs, const NativePath& dir,
                                                       std::string_view maskUtf8);
// The same from a listing already read.
std::vector<FileListEntry> BuildFileList(const std::vector<DirEntry>& listing, const NativePath& dir,
                                         std::string_view maskUtf8,
                                         const std::set<NativeName>& shownHidden = {});

bool IsRealEntry(std::string_view entry);

// The queue name of a file list entry: its name part, unchanged when a file
// of that name exists in the current directory, otherwise without its first
// and last byte (which turns "[docs]" into "docs").
Bytes QueueNameOfEntry(FileSystem& fs, std::string_view entry);

// A directory as queue rows hold it: converted once, shared by its rows.
struct QueueDirectory {
  SharedBytes text;    // GB18030, with replacement marks where not exact
  bool exact = false;  // the native name converts exactly
  std::shared_ptr<const NativePath> native;  // kept when a component is in GB18030
};
QueueDirectory QueueDirectoryOf(const NativePath& dir);

// The row for an entry shown in directory `dir`.
QueueItem MakeQueueItem(FileSystem& fs, const FileListEntry& entry, const QueueDirectory& dir);

// --- Paths of the directory list and the drive box ---

// A name the browser leaves out: it starts with a dot.
bool IsHiddenName(NativeView name);

// The directory that holds `dir`; "/" for the root and for a bare name.
NativePath ParentDirectory(const NativePath& dir);

// The directories from the root down to `dir` itself, root first.
std::vector<NativePath> DirectoryChain(const NativePath& dir);

// The last component of `dir` as the directory list shows it ("/" for the root).
NativeName DirectoryShownName(const NativePath& dir);

// The path of sub-directory `name` of `dir` (no doubled "/" at the root).
NativePath SubdirectoryPath(const NativePath& dir, const NativeName& name);

// The sub-directories a listing shows, in listing order: hidden ones only
// when a dot pattern of the mask matches them or `shownHidden` names them.
std::vector<NativeName> VisibleSubdirectories(const std::vector<DirEntry>& listing,
                                              std::string_view maskUtf8 = {},
                                              const std::set<NativeName>& shownHidden = {});

struct MountPoint {
  NativePath root;         // the mount point
  std::string fileSystem;  // type, such as "ext4" or "proc"
  bool valid = true;
  bool isDirectory = true;  // containers bind-mount single files (/etc/hosts)
};

// The mount points worth offering as drives: "/" first, then real volumes
// sorted by path, without kernel pseudo file systems, anything under /proc,
// /sys or /dev, mounted files and repeats.
std::vector<NativePath> ChooseDrives(const std::vector<MountPoint>& mounts);

// The index of the drive that holds `dir`: the longest mount point that is
// `dir` or one of its ancestors ("/" holds everything). 0 when none does.
std::size_t DriveOfDirectory(const std::vector<NativePath>& drives, const NativePath& dir);

}  // namespace ulmaro
