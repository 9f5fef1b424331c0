#pragma once
#include <dirent.h>

#include "platform/FileSystem.h"

namespace ulmaro {

class PosixFileSystem : public FileSystem {
 public:
  std::optional<std::vector<DirEntry>> ListDirectory(const std::string& dir) override;
  bool IsFile(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  bool Exists(const std::string& path) override;
  EntryKind Kind(const std::string& path) override;
  std::optional<FileId> Identify(const std::string& path) override;
  std::string CurrentDirectory() override;
  bool SetCurrentDirectory(const std::string& dir) override;
  RenameStatus RenameNoReplace(const std::string& from, const std::string& to) override;
  FileStatus CopyNoOverwrite(const std::string& from, const std::string& to) override;
  std::optional<std::string> ReadFile(const std::string& path) override;
  bool WriteFileAtomic(const std::string& path, const std::string& data) override;
  FileStatus RewriteFile(const std::string& path, const RewriteFn& transform) override;
  void RemoveStaleTemporaries(const std::string& dir) override;

  // How ListDirectory reads one entry; tests put a failing one in its place.
  dirent* (*readEntry)(DIR*) = &::readdir;
  // Whether temporaries may be unnamed (O_TMPFILE); tests turn it off to
  // exercise the named fallback.
  bool unnamedTemporaries = true;
};

// Whether `name` is one of the named temporaries rewrites and copies make.
bool IsTemporaryName(std::string_view name);

}  // namespace ulmaro
