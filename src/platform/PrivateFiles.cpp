#include "platform/PrivateFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ulmaro {

namespace {

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

bool ReadAt(int fd, std::uint64_t offset, std::uint64_t length, std::string& out) {
  out.resize(static_cast<std::size_t>(length));
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + got, out.size() - got,
                              static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;  // shrank meanwhile
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return true;
}

}  // namespace

NativePath DefaultJournalDirectory() {
  // Relative values are invalid by the XDG rules and are ignored.
  const char* state = std::getenv("XDG_STATE_HOME");
  const std::string base =
      state && state[0] == '/' ? std::string(state) : HomeDirectory() + "/.local/state";
  return NativePath(base + "/ulmaro/journal");
}

bool MakePrivateDirectory(const NativePath& native, std::string* error) {
  const std::string& dir = native.bytes();
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      if (error) *error = part + ": " + std::strerror(errno);
      return false;
    }
    if (slash == std::string::npos) break;
  }
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = dir + ": " + std::strerror(ENOTDIR);
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    if (error) *error = dir + ": " + std::strerror(EPERM);
    return false;
  }
  if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
    if (error) *error = dir + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::unique_ptr<AppendOnlyFile> AppendOnlyFile::Create(const NativePath& path, int* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                        0600);
  if (fd < 0) {
    if (error) *error = errno;
    return nullptr;
  }
  return std::unique_ptr<AppendOnlyFile>(new AppendOnlyFile(fd));
}

AppendOnlyFile::~AppendOnlyFile() { ::close(fd_); }

bool AppendOnlyFile::Append(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    written_ += static_cast<std::uint64_t>(n);
  }
  // Writing back starts as the file grows, so that Sync has little left to
  // wait for; the system may decline (a hint only).
  if (written_ - kicked_ >= kKickEvery) {
    ::sync_file_range(fd_, static_cast<off_t>(kicked_), static_cast<off_t>(written_ - kicked_),
                      SYNC_FILE_RANGE_WRITE);
    kicked_ = written_;
  }
  return true;
}

bool AppendOnlyFile::Sync() { return ::fdatasync(fd_) == 0; }

std::optional<std::vector<NativeName>> ListRegularFiles(const NativePath& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::vector<NativeName> out;
  const int dfd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    struct stat st;
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      out.emplace_back(e->d_name);
  }
  ::closedir(d);
  return out;
}

std::optional<OwnFileText> ReadOwnFile(const NativePath& path, std::uint64_t headBytes,
                                       std::uint64_t tailBytes, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  auto fail = [&](const char* why) -> std::optional<OwnFileText> {
    if (error) *error = why;
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  };
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  if (st.st_uid != ::geteuid()) return fail("owned by another user");
  OwnFileText text;
  text.size = static_cast<std::uint64_t>(st.st_size);
  bool ok;
  if (text.size <= headBytes || text.size - headBytes <= tailBytes) {
    text.whole = true;
    ok = ReadAt(fd, 0, text.size, text.head);
  } else {
    ok = ReadAt(fd, 0, headBytes, text.head) &&
         ReadAt(fd, text.size - tailBytes, tailBytes, text.tail);
  }
  if (!ok) return fail(std::strerror(errno));
  ::close(fd);
  return text;
}

bool RemoveFile(const NativePath& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace ulmaro
