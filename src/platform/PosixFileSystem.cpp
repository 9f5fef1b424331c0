#include "platform/PosixFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <random>

namespace ulmaro {

namespace {

// Closes a descriptor on every path out.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads fd to its end, handing each chunk to `take`; false on a read error
// or when `take` refuses a chunk.
template <typename Take>
bool ReadChunks(int fd, Take&& take) {
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!take(buffer, static_cast<std::size_t>(n))) return false;
  }
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A name beside `path` that nobody else uses, for a temporary entry.
std::string TemporaryBeside(const std::string& path) {
  static std::mt19937_64 rng{std::random_device{}()};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".ulmaro-%016llx",
                static_cast<unsigned long long>(rng()));
  return DirectoryOf(path) + "/" + suffix;
}

int RawRenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // Volumes without RENAME_NOREPLACE: a hard link is created atomically and
  // fails when the target exists; directories cannot take this path.
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EINVAL;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    const int e = errno;
    ::unlink(to.c_str());
    return e;
  }
  return 0;
}

}  // namespace

std::optional<std::vector<DirEntry>> PosixFileSystem::ListDirectory(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::vector<DirEntry> out;
  const int dfd = ::dirfd(d);
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    DirEntry entry{e->d_name, false};
    if (e->d_type == DT_DIR) {
      entry.isDirectory = true;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      entry.isDirectory = ::fstatat(dfd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  return out;
}

bool PosixFileSystem::IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PosixFileSystem::IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixFileSystem::Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

EntryKind PosixFileSystem::Kind(const std::string& path) {
  // One stat for nearly every entry; lstat only for a link that leads nowhere.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? EntryKind::Directory : EntryKind::File;
  return ::lstat(path.c_str(), &st) == 0 ? EntryKind::File : EntryKind::Missing;
}

std::string PosixFileSystem::CurrentDirectory() {
  std::string buf(256, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

bool PosixFileSystem::SetCurrentDirectory(const std::string& dir) {
  return ::chdir(dir.c_str()) == 0;
}

RenameStatus PosixFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  struct stat src;
  if (from == to) return ::lstat(from.c_str(), &src) == 0 ? RenameStatus::Done : RenameStatus::SourceMissing;

  const int e = RawRenameNoReplace(from, to);
  if (e == 0) return RenameStatus::Done;
  if (e != EEXIST) return RenameStatusOfErrno(e);

  // The target "exists": on a case-insensitive volume it may be the source
  // itself under another case. Then go through a temporary name.
  struct stat dst;
  if (::lstat(from.c_str(), &src) != 0) return RenameStatus::SourceMissing;
  if (::lstat(to.c_str(), &dst) != 0 || dst.st_dev != src.st_dev || dst.st_ino != src.st_ino)
    return RenameStatus::TargetExists;
  const std::string temp = TemporaryBeside(from);
  if (RawRenameNoReplace(from, temp) != 0) return RenameStatus::Failed;
  if (RawRenameNoReplace(temp, to) != 0) {
    RawRenameNoReplace(temp, from);
    return RenameStatus::Failed;
  }
  return RenameStatus::Done;
}

bool PosixFileSystem::CopyNoOverwrite(const std::string& from, const std::string& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return false;
  struct stat st;
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.fd < 0) return false;

  bool ok = ReadChunks(in.fd, [&](const char* chunk, std::size_t n) {
    return WriteAll(out.fd, chunk, n);
  });
  ok = ok && ::fchmod(out.fd, st.st_mode & 07777) == 0;
  if (::close(out.fd) != 0) ok = false;
  out.fd = -1;
  if (!ok) ::unlink(to.c_str());
  return ok;
}

std::optional<std::string> PosixFileSystem::ReadFile(const std::string& path) {
  Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(in.fd, &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  std::string data;
  if (st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
  const bool ok = ReadChunks(in.fd, [&](const char* chunk, std::size_t n) {
    data.append(chunk, n);
    return true;
  });
  if (!ok) return std::nullopt;
  return data;
}

bool PosixFileSystem::WriteFileAtomic(const std::string& path, const std::string& data) {
  // Write through a symbolic link: the link stays, its target is replaced.
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat st;
  const bool existed = ::stat(target.c_str(), &st) == 0;
  const std::string temp = TemporaryBeside(target);
  Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.fd < 0) return false;
  bool ok = WriteAll(out.fd, data.data(), data.size());
  ok = ok && ::fchmod(out.fd, existed ? (st.st_mode & 07777) : 0644) == 0;
  ok = ok && ::fsync(out.fd) == 0;
  if (::close(out.fd) != 0) ok = false;
  out.fd = -1;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

FileSystem& SystemFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace ulmaro
