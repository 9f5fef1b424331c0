/*
 * Finds the settings folder, then reads or replaces one file in it through a descriptor of the
 * folder opened without following a link, so each operation looks the folder up once. Reads check
 * the opened file itself (its kind, owner and size) before taking any bytes, and they stop one
 * byte past the limit. Replacements write a fresh temporary in the same folder and rename it over
 * the target, so readers see either the old bytes or the new ones.
 */
#include "platform/PrivateConfig.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/PrivateFiles.h"

namespace ulmaro {

namespace {

// Closes a descriptor when it goes.
struct Fd {
  // Owns `fd` when it is not negative; copies are deleted so that a descriptor is closed only
  // once.
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

int OpenFolder(const NativePath& dir) {
  return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool WriteAll(int fd, std::string_view data) {
  // write may take only part of the data, so the rest is written again; EINTR is retried, and any
  // other error gives false with errno set.
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

NativePath DefaultConfigDirectory() {
  // Relative values are invalid by the XDG rules and are ignored.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
    return NativePath(std::string(config) + "/ulmaro");
  // With no HOME and no password entry, `home` stays empty and the result is "/.config/ulmaro".
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  return NativePath(home + "/.config/ulmaro");
}

PrivateRead ReadPrivateFile(const NativePath& dir, std::string_view name, std::size_t maxBytes) {
  PrivateRead r;
  const auto fail = [&r](PrivateRead::Status status) {
    r.status = status;
    r.error = errno;
    r.data.clear();
    return std::move(r);
  };
  const auto failErrno = [&]() {
    if (errno == ENOENT || errno == ENOTDIR) return fail(PrivateRead::Missing);
    // O_NOFOLLOW on a link gives ELOOP.
    if (errno == ELOOP) return fail(PrivateRead::NotRegular);
    return fail(PrivateRead::Failed);
  };
  const Fd folder(OpenFolder(dir));
  if (folder.fd < 0) {
    // A link (or a file) in the folder's place says ENOTDIR, as a missing
    // parent does; only the former is a problem to report.
    struct stat st;
    // The result is NotRegular only when lstat finds something under the folder's own name; a
    // missing parent, or a parent that is not a folder, falls through to the errno mapping.
    if (errno == ENOTDIR && ::lstat(dir.c_str(), &st) == 0) return fail(PrivateRead::NotRegular);
    return failErrno();
  }
  // O_NONBLOCK keeps a FIFO in the file's place from blocking the open, and O_NOCTTY keeps a
  // terminal from becoming the controlling one; every check below is made on this descriptor.
  const Fd file(::openat(folder.fd, std::string(name).c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.fd < 0) return failErrno();
  struct stat st;
  if (::fstat(file.fd, &st) != 0) return fail(PrivateRead::Failed);
  if (!S_ISREG(st.st_mode)) return fail(PrivateRead::NotRegular);
  if (st.st_uid != ::geteuid()) return fail(PrivateRead::OtherOwner);
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return fail(PrivateRead::TooLarge);
  // The file may grow while it is read: one byte more than allowed tells.
  r.data.resize(maxBytes < static_cast<std::size_t>(st.st_size) + 1 ? maxBytes + 1
                                                                    : static_cast<std::size_t>(st.st_size) + 1);
  std::size_t got = 0;
  while (got < r.data.size()) {
    const ssize_t n = ::read(file.fd, r.data.data() + got, r.data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(PrivateRead::Failed);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    // A full buffer that is not yet past `maxBytes` doubles, capped at `maxBytes + 1`. For a
    // 10-byte file with a limit of 100, the first read asks for 11 bytes; if all 11 arrive, the
    // file grew and the buffer becomes 22. Reading then goes on to end of file or to 101 bytes,
    // which is TooLarge.
    if (got == r.data.size() && got <= maxBytes) r.data.resize(std::min(maxBytes + 1, got * 2));
  }
  if (got > maxBytes) return fail(PrivateRead::TooLarge);
  r.data.resize(got);
  r.status = PrivateRead::Done;
  return r;
}

bool ReplacePrivateFile(const NativePath& dir, std::string_view name, std::string_view data,
                        std::string* error) {
  const auto fail = [&](const std::string& what, int e) {
    if (error) *error = what + ": " + std::strerror(e);
    return false;
  };
  if (!MakePrivateDirectory(dir, error)) return false;
  const Fd folder(OpenFolder(dir));
  if (folder.fd < 0) return fail(dir.bytes(), errno);
  // The process id and a counter shared by all calls keep concurrent saves apart; O_EXCL refuses a
  // name already there, a link included, and after 100 taken names the save fails with EEXIST.
  static std::atomic<unsigned> counter{0};
  const std::string target(name);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = "." + target + "." + std::to_string(::getpid()) + "." +
                std::to_string(counter.fetch_add(1)) + ".tmp";
    fd = ::openat(folder.fd, temporary.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return fail(temporary, errno);
  }
  if (fd < 0) return fail(temporary, EEXIST);
  const Fd file(fd);
  // The data is synced before the rename and the folder after it, so both the bytes and the new
  // name reach the disk.
  if (!WriteAll(file.fd, data) || ::fsync(file.fd) != 0 ||
      ::renameat(folder.fd, temporary.c_str(), folder.fd, target.c_str()) != 0) {
    // errno is saved before unlinkat can change it; removing the temporary means a failed save
    // leaves no stray file.
    const int e = errno;
    ::unlinkat(folder.fd, temporary.c_str(), 0);
    return fail(target, e);
  }
  ::fsync(folder.fd);
  return true;
}

}  // namespace ulmaro
