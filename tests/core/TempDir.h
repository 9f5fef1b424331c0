#pragma once
#include <string>

#include "text/NativePath.h"

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  ulmaro::NativePath native() const { return ulmaro::NativePath(path_); }
  ulmaro::NativePath operator/(const std::string& name) const { return ulmaro::NativePath(path_ + "/" + name); }

  void WriteFile(const std::string& name, const std::string& content, int mode = 0644) const;
  std::string ReadFile(const std::string& name) const;
  void MakeDir(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

// Limits the size of files this process writes (RLIMIT_FSIZE) while it
// lives; writes past the limit fail with EFBIG instead of a signal.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  unsigned long savedCur_, savedMax_;
  void (*savedHandler_)(int);
};
