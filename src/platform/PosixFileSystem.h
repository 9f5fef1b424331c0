#pragma once
#include "platform/FileSystem.h"

namespace ulmaro {

class PosixFileSystem : public FileSystem {
 public:
  std::optional<std::vector<DirEntry>> ListDirectory(const std::string& dir) override;
  bool IsFile(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  bool Exists(const std::string& path) override;
  EntryKind Kind(const std::string& path) override;
  std::string CurrentDirectory() override;
  bool SetCurrentDirectory(const std::string& dir) override;
  RenameStatus RenameNoReplace(const std::string& from, const std::string& to) override;
  bool CopyNoOverwrite(const std::string& from, const std::string& to) override;
  std::optional<std::string> ReadFile(const std::string& path) override;
  bool WriteFileAtomic(const std::string& path, const std::string& data) override;
};

}  // namespace ulmaro
