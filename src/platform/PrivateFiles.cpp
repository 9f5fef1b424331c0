/*
 * Opens the program's private state folders one path component at a time, appends records to files
 * it creates itself, and reads files back only when they are regular and owned by this user.
 * OpenPrivateDirectory underlies MakePrivateDirectory. ListRegularFiles and ReadOwnFile take a
 * path and hand it to the forms that take a folder descriptor and a name. AppendOnlyFile counts
 * what it has written so it can start writeback every mebibyte, and OwnFileLines keeps one growing
 * buffer from which it hands out lines as views.
 */
#include "platform/PrivateFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>

namespace ulmaro {

namespace {

// Falls back to "/" when neither HOME nor the password database gives a home.
std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// pread at explicit offsets leaves the descriptor's position alone, so the head and tail can be
// read in any order. If the file shrank after its size was taken, the loop ends early and `out`
// keeps only what was read, still returning true; it returns false only on an error other than
// EINTR.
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

int OpenPrivateDirectory(const NativePath& native, bool create, std::string* error,
                         bool* missing) {
  const std::string& dir = native.bytes();
  if (missing) *missing = false;
  // Each failure closes the descriptor held so far, so no exit from the walk leaves one open.
  auto fail = [&](const std::string& where, const std::string& why, int fd) {
    if (error) *error = where + ": " + why;
    if (fd >= 0) ::close(fd);
    return -1;
  };
  // An embedded NUL would cut the path short in the system calls, so it is refused along with
  // relative paths.
  if (dir.empty() || dir[0] != '/' || dir.find('\0') != std::string::npos)
    return fail(dir, "not an absolute path", -1);
  int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail("/", std::strerror(errno), -1);
  bool created = false;
  std::size_t pos = 1;
  // Walks down from "/". For "/home/u//.config/ulmaro/" the parts are home, u, an empty one
  // (skipped), .config and ulmaro, and ulmaro counts as last because only slashes follow it.
  while (pos < dir.size()) {
    std::size_t slash = dir.find('/', pos);
    if (slash == std::string::npos) slash = dir.size();
    const std::string part = dir.substr(pos, slash - pos);
    const std::string upTo = dir.substr(0, slash);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    // ".." is refused rather than resolved.
    if (part == "..") return fail(upTo, "a path through \"..\"", fd);
    const bool last = dir.find_first_not_of('/', slash) == std::string::npos;
    // Reset for each component so that only a folder made in this step gets its mode set below.
    created = false;
    int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      // EEXIST means someone made the folder in between; it is then opened like an existing one
      // but not marked as created.
      const bool made = ::mkdirat(fd, part.c_str(), 0700) == 0;
      if (!made && errno != EEXIST) return fail(upTo, std::strerror(errno), fd);
      created = made;
      next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    // With `missing` given, a component that still does not exist is reported there, without any
    // error text.
    if (next < 0 && errno == ENOENT && missing) {
      *missing = true;
      ::close(fd);
      return -1;
    }
    // O_NOFOLLOW with O_DIRECTORY fails on a link with ELOOP or ENOTDIR; fstatat tells a link from
    // a plain file, and a plain file is refused as not a folder.
    if (next < 0 && (errno == ELOOP || errno == ENOTDIR)) {
      struct stat link;
      if (::fstatat(fd, part.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode))
        return fail(upTo, std::strerror(ENOTDIR), fd);
      // A link someone else could have laid here is never followed, nor one
      // in place of the folder itself.
      if (last) return fail(upTo, "a symbolic link", fd);
      // An intermediate link is followed only when root or this user owns it; the reopen drops
      // O_NOFOLLOW for that one component.
      if (link.st_uid != 0 && link.st_uid != ::geteuid())
        return fail(upTo, "a symbolic link of another user", fd);
      next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (next < 0) return fail(upTo, std::strerror(errno), fd);
    ::close(fd);
    fd = next;
    // Made here: 0700 whatever the umask. Never another's folder.
    if (created && ::fchmod(fd, 0700) != 0) return fail(upTo, std::strerror(errno), fd);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(dir, std::strerror(errno), fd);
  // Only the final folder is checked for its owner and for the group and other write bits (022).
  if (st.st_uid != ::geteuid()) return fail(dir, "owned by another user", fd);
  if ((st.st_mode & 022) != 0) return fail(dir, "writable by other users", fd);
  return fd;
}

bool MakePrivateDirectory(const NativePath& dir, std::string* error) {
  const int fd = OpenPrivateDirectory(dir, true, error);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::unique_ptr<AppendOnlyFile> AppendOnlyFile::Create(const NativePath& path, int* error) {
  // O_EXCL with O_CREAT fails on any existing name, a link included, and O_APPEND puts every write
  // at the end of the file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                        0600);
  if (fd < 0) {
    if (error) *error = errno;
    return nullptr;
  }
  return std::unique_ptr<AppendOnlyFile>(new AppendOnlyFile(fd));
}

AppendOnlyFile::~AppendOnlyFile() { ::close(fd_); }

// Loops over partial writes; `written_` counts every byte the kernel took, even when a later write
// in the same call fails.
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
    // This runs once kKickEvery (1 MiB) or more has been appended since the last start. Appending
    // 1,048,576 bytes from zero starts writeback of bytes 0 to 1,048,575, and the next start waits
    // for another mebibyte.
    kicked_ = written_;
  }
  return true;
}

bool AppendOnlyFile::Sync() { return ::fdatasync(fd_) == 0; }

std::optional<std::vector<NativeName>> ListRegularFiles(const NativePath& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto names = ListRegularFilesAt(fd);
  ::close(fd);
  return names;
}

std::optional<std::vector<NativeName>> ListRegularFilesAt(int dirFd) {
  // closedir closes the descriptor fdopendir was given, so a close-on-exec duplicate is used and
  // the caller's `dirFd` stays open.
  const int own = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return std::nullopt;
  DIR* d = ::fdopendir(own);
  if (!d) {
    ::close(own);
    return std::nullopt;
  }
  std::vector<NativeName> out;
  const int dfd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    // Skips every name starting with a dot, "." and ".." included; fstatat without following links
    // keeps links out even when they point at regular files.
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
  // AT_FDCWD makes a relative path resolve against the current directory.
  return ReadOwnFileAt(AT_FDCWD, NativeName(path.bytes()), headBytes, tailBytes, error);
}

namespace {
// A regular file of this user, opened without following a link.
int OpenOwnFile(int dirFd, const NativeName& name, std::string* error) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the kind and owner are checked
  // on the opened descriptor.
  const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  const char* why = nullptr;
  struct stat st;
  if (fd < 0) why = std::strerror(errno);
  else if (::fstat(fd, &st) != 0) why = std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) why = "not a regular file";
  else if (st.st_uid != ::geteuid()) why = "owned by another user";
  if (!why) return fd;
  if (error) *error = why;
  if (fd >= 0) ::close(fd);
  return -1;
}
}  // namespace

std::unique_ptr<OwnFileLines> OwnFileLines::Open(int dirFd, const NativeName& name,
                                                 std::string* error) {
  const int fd = OpenOwnFile(dirFd, name, error);
  if (fd < 0) return nullptr;
  return std::unique_ptr<OwnFileLines>(new OwnFileLines(fd));
}

OwnFileLines::~OwnFileLines() { ::close(fd_); }

bool OwnFileLines::Next(std::string_view& line) {
  // `searched` skips bytes already known to hold no newline, so each byte is scanned about once.
  std::size_t searched = start_;
  while (true) {
    const std::size_t nl = buffer_.find('\n', searched);
    if (nl != std::string::npos) {
      // The view points into `buffer_`, which the next call may erase or reallocate.
      line = std::string_view(buffer_).substr(start_, nl - start_);
      start_ = nl + 1;
      return true;
    }
    if (atEnd_ || !error_.empty()) return false;
    // The lines handed out are done with: only the unfinished one stays.
    buffer_.erase(0, start_);
    start_ = 0;
    searched = buffer_.size();
    // The check applies to the unfinished line alone, so the buffer never holds more than
    // kLongestLine plus one kChunk.
    if (buffer_.size() > kLongestLine) {
      error_ = "a line longer than " + std::to_string(kLongestLine) + " bytes";
      return false;
    }
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kChunk);
    ssize_t n;
    // Only EINTR is retried.
    do n = ::read(fd_, buffer_.data() + had, kChunk);
    while (n < 0 && errno == EINTR);
    // Taken while the buffer is grown by a whole chunk, before it is cut to what was read.
    largest_ = std::max(largest_, buffer_.size());
    if (n < 0) {
      error_ = std::strerror(errno);
      buffer_.resize(had);
      return false;
    }
    buffer_.resize(had + static_cast<std::size_t>(n));
    // A zero read marks the end of the file; an unterminated last piece stays in the buffer and is
    // never returned.
    atEnd_ = n == 0;
  }
}

std::optional<OwnFileText> ReadOwnFileAt(int dirFd, const NativeName& name, std::uint64_t headBytes,
                                         std::uint64_t tailBytes, std::string* error) {
  const int fd = OpenOwnFile(dirFd, name, error);
  auto fail = [&](const char* why) -> std::optional<OwnFileText> {
    if (error) *error = why;
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  };
  // OpenOwnFile has already written the reason.
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
  OwnFileText text;
  text.size = static_cast<std::uint64_t>(st.st_size);
  bool ok;
  // The test avoids adding `headBytes` and `tailBytes`, which could overflow. With a head of 60
  // and a tail of 50, a 100-byte file has 40 bytes past the head, no more than 50, so it is read
  // whole; a 200-byte file gives bytes 0 to 59 and 150 to 199.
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

std::optional<FileStamp> StampOf(const NativePath& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // The time in nanoseconds: the seconds times 10^9, plus the nanosecond part.
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                       static_cast<std::uint64_t>(st.st_mtim.tv_nsec)};
}

bool RemoveFile(const NativePath& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace ulmaro
