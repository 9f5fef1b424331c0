#include "platform/PosixFileSystem.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <cctype>
#include <memory>
#include <new>
#include <random>
#include <string_view>

#include "platform/CoarseClock.h"
#include "platform/NameSet.h"

namespace ulmaro {

namespace {

// Closes a descriptor on every path out.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void Reset(int f = -1) {
    if (fd >= 0) ::close(fd);
    fd = f;
  }
};

FileStatus FromErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR: return FileStatus::Missing;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return FileStatus::Denied;
    case ENAMETOOLONG: return FileStatus::NameTooLong;
    case EEXIST: return FileStatus::Exists;
    case ELOOP:
    case ENXIO:
    case ENODEV: return FileStatus::NotRegular;
    case EISDIR: return FileStatus::Directory;
    case ENOMEM: return FileStatus::TooLarge;
    default: return FileStatus::Failed;
  }
}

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

// Appends `length` bytes of `in` from `offset` to `out`: in the kernel where
// it can (sharing extents on volumes that allow it), else through a buffer.
bool CopyRange(int in, std::uint64_t offset, std::uint64_t length, int out) {
  auto off = static_cast<off64_t>(offset);
  while (length > 0) {
    const ssize_t n = ::copy_file_range(in, &off, out, nullptr, length, 0);
    if (n > 0) {
      length -= static_cast<std::uint64_t>(n);
      continue;
    }
    if (n == 0) {  // the original got shorter meanwhile
      errno = EIO;
      return false;
    }
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    static thread_local char buffer[1 << 16];
    while (length > 0) {
      const std::size_t want = length < sizeof buffer ? static_cast<std::size_t>(length) : sizeof buffer;
      const ssize_t r = ::pread(in, buffer, want, off);
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) errno = EIO;  // the original got shorter meanwhile
      if (r <= 0) return false;
      if (!WriteAll(out, buffer, static_cast<std::size_t>(r))) return false;
      off += r;
      length -= static_cast<std::uint64_t>(r);
    }
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomSuffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s(6, '0');
  std::uint64_t v = rng();
  for (char& c : s) {
    c = digits[v % 62];
    v /= 62;
  }
  return s;
}

constexpr std::string_view kTempMark = ".ulmaro-tmp-";

// ".NAME.ulmaro-tmp-XXXXXX", or ".ulmaro-tmp-XXXXXX" where that is too long
// for the volume: a leftover says what it is and whose it was.
std::string TemporaryName(const std::string& forName, bool shortForm) {
  return (shortForm ? std::string() : "." + forName) + std::string(kTempMark) + RandomSuffix();
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool ProcFdUsable() {
  static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
  return usable;
}

// A regular file opened for reading, with the directory that holds it.
struct Opened {
  Fd dir, file;
  std::string dirPath, name;
  std::string userPath;  // as given; a link here is followed once
  bool throughLink = false;
  struct stat st {};
};

// Opens `path` without blocking on a FIFO and without following a link
// that was not there when the path was resolved. Anything but a regular
// file is refused before it is opened (opening a device may act on it).
FileStatus OpenRegular(const std::string& path, Opened& o) {
  o.userPath = path;
  struct stat lst;
  if (::lstat(path.c_str(), &lst) != 0) return FromErrno(errno);
  std::string target = path;
  if (S_ISLNK(lst.st_mode)) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return FromErrno(errno);
    target = real;
    std::free(real);
    o.throughLink = true;
  }
  o.dirPath = DirectoryOf(target);
  o.name = NameOf(target);
  o.dir.Reset(::open(o.dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (o.dir.fd < 0) return FromErrno(errno);
  struct stat before;
  if (::fstatat(o.dir.fd, o.name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) return FromErrno(errno);
  if (S_ISDIR(before.st_mode)) return FileStatus::Directory;
  if (!S_ISREG(before.st_mode)) return FileStatus::NotRegular;
  o.file.Reset(::openat(o.dir.fd, o.name.c_str(),
                        O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (o.file.fd < 0) return FromErrno(errno);
  if (::fstat(o.file.fd, &o.st) != 0) return FromErrno(errno);
  if (!S_ISREG(o.st.st_mode) || !SameFile(o.st, before)) return FileStatus::NotRegular;
  return FileStatus::Done;
}

// A new file beside the one it will become, locked while this process
// holds it so that a clean-up never takes it. Unnamed where the volume
// allows: a kill then leaves nothing behind.
struct Temporary {
  int dir = -1;
  Fd fd;
  std::string name;  // empty while unnamed
  ~Temporary() { Drop(); }
  void Drop() {
    if (!name.empty()) ::unlinkat(dir, name.c_str(), 0);
    name.clear();
    fd.Reset();
  }
  // The name is the caller's now.
  void Keep() { name.clear(); }
};

// Tries fresh temporary names for `forName` until `take` (which sets errno
// when it returns false) gets one, which goes to `taken`; a name taken
// already is tried again under another, one too long for the volume in
// the short form.
template <class Take>
FileStatus TakeTemporaryName(const std::string& forName, std::string& taken, const Take& take) {
  bool shortForm = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(forName, shortForm);
    if (take(name)) {
      taken = std::move(name);
      return FileStatus::Done;
    }
    if (errno == ENAMETOOLONG && !shortForm) {
      shortForm = true;
      continue;
    }
    if (errno != EEXIST) return FromErrno(errno);
  }
  return FileStatus::Failed;
}

FileStatus MakeTemporary(int dir, const std::string& forName, bool unnamed, Temporary& t) {
  t.dir = dir;
  if (unnamed && ProcFdUsable()) {
    const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      t.fd.Reset(fd);
      ::flock(fd, LOCK_EX);
      return FileStatus::Done;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
      return FromErrno(errno);
  }
  return TakeTemporaryName(forName, t.name, [&](const std::string& name) {
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    t.fd.Reset(fd);
    ::flock(fd, LOCK_EX);
    return true;
  });
}

// Gives an unnamed temporary a name of its own.
FileStatus NameTemporary(Temporary& t, const std::string& forName) {
  if (!t.name.empty()) return FileStatus::Done;
  const std::string self = "/proc/self/fd/" + std::to_string(t.fd.fd);
  return TakeTemporaryName(forName, t.name, [&](const std::string& name) {
    return ::linkat(AT_FDCWD, self.c_str(), t.dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  });
}

bool SkippableAttribute(const char* key) {
  // Namespaces only the administrator may set: an ordinary user's copy goes
  // on without them, as cp -p does.
  return std::strncmp(key, "trusted.", 8) == 0 || std::strncmp(key, "security.", 9) == 0;
}

constexpr const char* kAccessAcl = "system.posix_acl_access";

// Owner, group, mode and extended attributes of `st`/`from` onto `to`.
// Set-ID bits stay only when owner and group do.
FileStatus CopyAttributes(int from, const struct stat& st, int to) {
  mode_t mode = st.st_mode & 07777;
  if (::fchown(to, st.st_uid, st.st_gid) != 0) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  if (::fchmod(to, mode) != 0) return FromErrno(errno);

  ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size < 0) return errno == ENOTSUP ? FileStatus::Done : FromErrno(errno);
  std::string keys(static_cast<std::size_t>(size), '\0');
  size = ::flistxattr(from, keys.data(), keys.size());
  if (size < 0) return FromErrno(errno);
  keys.resize(static_cast<std::size_t>(size));
  std::string value;
  for (std::size_t at = 0; at < keys.size(); at += std::strlen(keys.c_str() + at) + 1) {
    const char* key = keys.c_str() + at;
    const ssize_t n = ::fgetxattr(from, key, nullptr, 0);
    if (n < 0) {
      if (SkippableAttribute(key)) continue;
      return FromErrno(errno);
    }
    value.resize(static_cast<std::size_t>(n));
    const ssize_t got = ::fgetxattr(from, key, value.data(), value.size());
    if (got < 0) return FromErrno(errno);
    if (::fsetxattr(to, key, value.data(), static_cast<std::size_t>(got), 0) != 0 &&
        !SkippableAttribute(key))
      return FromErrno(errno);
  }
  // A new file in a directory with a default ACL got that directory's
  // entries: without an ACL of its own, the original's access is its mode
  // alone, and so must the copy's be.
  bool resetMode = (mode & (S_ISUID | S_ISGID)) != 0;
  if (::fgetxattr(from, kAccessAcl, nullptr, 0) < 0) {
    if (errno != ENODATA && errno != ENOTSUP) return FromErrno(errno);
    if (::fremovexattr(to, kAccessAcl) == 0)
      resetMode = true;
    else if (errno != ENODATA && errno != ENOTSUP)
      return FromErrno(errno);
  }
  // Setting or removing an ACL may have changed the permission bits or
  // cleared set-ID bits the mode asks for.
  if (resetMode && ::fchmod(to, mode) != 0) return FromErrno(errno);
  return FileStatus::Done;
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

// Code points of a UTF-8 text folded to lower case; nullopt when it is not
// valid UTF-8 or the system has no UTF-8 locale.
std::optional<std::u32string> FoldedCodePoints(std::string_view s) {
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (!utf8) return std::nullopt;
  std::u32string out;
  std::mbstate_t state{};
  const char* p = s.data();
  const char* end = p + s.size();
  const locale_t old = ::uselocale(utf8);
  bool ok = true;
  while (p < end) {
    wchar_t wc;
    const std::size_t n = std::mbrtowc(&wc, p, static_cast<std::size_t>(end - p), &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
      ok = false;
      break;
    }
    out.push_back(static_cast<char32_t>(::towlower_l(static_cast<wint_t>(wc), utf8)));
    p += n;
  }
  ::uselocale(old);
  if (!ok) return std::nullopt;
  return out;
}

// Two names of one directory that differ in letter case alone.
bool DifferInCaseAlone(const std::string& from, const std::string& to) {
  if (from == to || DirectoryOf(from) != DirectoryOf(to)) return false;
  const std::string a = NameOf(from), b = NameOf(to);
  const auto fa = FoldedCodePoints(a), fb = FoldedCodePoints(b);
  if (fa && fb) return *fa == *fb;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Whether the directory of `path` lists an entry of exactly that name (a
// case-insensitive volume lists only the name it was created under).
bool ListsExactName(const std::string& path) {
  DIR* d = ::opendir(DirectoryOf(path).c_str());
  if (!d) return true;
  const std::string name = NameOf(path);
  bool found = false;
  while (dirent* e = ::readdir(d))
    if (name == e->d_name) {
      found = true;
      break;
    }
  ::closedir(d);
  return found;
}

// The rewrite's side of RewriteIo: reads the original by chunks, collects
// the new content in a temporary made on the first write.
class PosixRewriteIo final : public RewriteIo {
 public:
  PosixRewriteIo(Opened& o, bool unnamed) : o_(o), unnamed_(unnamed) {}

  std::optional<std::string_view> Read() override {
    if (in_.empty()) in_.resize(kChunk);
    while (true) {
      const ssize_t n = ::read(o_.file.fd, in_.data(), in_.size());
      if (n >= 0) return std::string_view(in_.data(), static_cast<std::size_t>(n));
      if (errno != EINTR) return std::nullopt;
    }
  }
  bool Rewind() override { return ::lseek(o_.file.fd, 0, SEEK_SET) == 0; }
  bool Write(std::string_view bytes) override {
    if (!Start()) return false;
    out_.append(bytes);
    return out_.size() < kChunk || Flush();
  }
  bool CopyOriginal(std::uint64_t offset, std::uint64_t length) override {
    if (!Start() || !Flush()) return false;
    if (!CopyRange(o_.file.fd, offset, length, temp_.fd.fd)) return Fail(FromErrno(errno));
    return true;
  }
  std::uint64_t Size() const override { return static_cast<std::uint64_t>(o_.st.st_size); }

  bool started() const { return started_; }
  FileStatus status() const { return status_; }
  Temporary& temporary() { return temp_; }
  bool Flush() {
    if (status_ != FileStatus::Done) return false;
    if (!out_.empty() && !WriteAll(temp_.fd.fd, out_.data(), out_.size())) return Fail(FromErrno(errno));
    out_.clear();
    return true;
  }

 private:
  static constexpr std::size_t kChunk = 1 << 20;

  bool Fail(FileStatus s) {
    if (status_ == FileStatus::Done) status_ = s == FileStatus::Done ? FileStatus::Failed : s;
    return false;
  }
  // The first write: the file must be one the user may write (a rename
  // over it would need only the directory), then the temporary is made.
  bool Start() {
    if (status_ != FileStatus::Done) return false;
    if (started_) return true;
    started_ = true;
    if (::faccessat(o_.dir.fd, o_.name.c_str(), W_OK, AT_EACCESS) != 0) return Fail(FromErrno(errno));
    const FileStatus s = MakeTemporary(o_.dir.fd, o_.name, unnamed_, temp_);
    if (s != FileStatus::Done) return Fail(s);
    return true;
  }

  Opened& o_;
  bool unnamed_;
  bool started_ = false;
  FileStatus status_ = FileStatus::Done;
  std::string in_, out_;
  Temporary temp_;
};

// Whether the path still leads to the file and directory that were read.
bool StillTheSame(const Opened& o) {
  struct stat now, dirNow, dirThen, fileNow;
  if (::fstatat(o.dir.fd, o.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(now, o.st))
    return false;
  if (::stat(o.dirPath.c_str(), &dirNow) != 0 || ::fstat(o.dir.fd, &dirThen) != 0 ||
      !SameFile(dirNow, dirThen))
    return false;
  if (o.throughLink && (::stat(o.userPath.c_str(), &now) != 0 || !SameFile(now, o.st))) return false;
  // Written to meanwhile: the new content would drop those changes.
  if (::fstat(o.file.fd, &fileNow) != 0 || fileNow.st_size != o.st.st_size ||
      fileNow.st_mtim.tv_sec != o.st.st_mtim.tv_sec || fileNow.st_mtim.tv_nsec != o.st.st_mtim.tv_nsec)
    return false;
  return true;
}

}  // namespace

bool IsTemporaryName(std::string_view name) {
  if (name.empty() || name.front() != '.' || name.size() < kTempMark.size() + 6) return false;
  const std::size_t mark = name.size() - 6 - kTempMark.size();
  if (name.substr(mark, kTempMark.size()) != kTempMark) return false;
  for (const char c : name.substr(name.size() - 6))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

namespace {

std::int64_t Now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

// Indexes a listing's names and tells whether its directory finds `probe`,
// a name of it in another letter case, as well.
void FinishNames(NameSet& names, int dirFd, const NativeName& probe) {
  names.Index();
  struct stat st;
  names.foldsCase = !probe.empty() && !names.Contains(probe) &&
                    ::fstatat(dirFd, probe.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

PosixFileSystem::DirectoryStamp PosixFileSystem::StampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

void PosixFileSystem::KeepListing(const DirectoryStamp& stamp, std::int64_t readAfter,
                                  std::shared_ptr<const NameSet> names) {
  const bool settled = std::max(stamp.modified, stamp.changed) + settleTime_.count() <= readAfter;
  const std::lock_guard<std::mutex> lock(listingsMutex_);
  // Whatever was kept of this directory is out of date now.
  std::erase_if(listings_, [&](const KeptListing& kept) {
    return kept.stamp.device == stamp.device && kept.stamp.inode == stamp.inode;
  });
  if (!settled) return;
  constexpr std::size_t kKeptListings = 4;
  if (listings_.size() >= kKeptListings) listings_.erase(listings_.begin());
  listings_.push_back({stamp, std::move(names)});
}

std::optional<std::vector<DirEntry>> PosixFileSystem::ListDirectory(const NativePath& nativeDir) {
  const std::string& dir = nativeDir.bytes();
  // The names are kept for ListNames too: the browser lists the directory
  // whose entries are then renamed, so the first preview finds them.
  const std::int64_t now = Now();
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::vector<DirEntry> out;
  const int dfd = ::dirfd(d);
  struct stat dirStat;
  const bool statted = ::fstat(dfd, &dirStat) == 0;
  const bool stamped = keepListings_ && statted;
  // A directory's size is about 16 to 40 bytes per entry on the usual
  // volumes: room made at once spares copies and a peak of two vectors
  // (what is not filled is never touched).
  if (statted && dirStat.st_size > 0)
    out.reserve(static_cast<std::size_t>(std::min<std::int64_t>(dirStat.st_size / 16, 1 << 22)));
  auto names = stamped ? std::make_shared<NameSet>() : nullptr;
  NativeName probe;
  while (true) {
    errno = 0;
    dirent* e = readEntry(d);
    if (!e) break;
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    DirEntry entry{NativeName(e->d_name), false, static_cast<std::uint64_t>(e->d_ino)};
    if (e->d_type == DT_DIR) {
      entry.isDirectory = true;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      entry.isDirectory = ::fstatat(dfd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    if (names) {
      names->Append(entry.name);
      if (probe.empty()) probe = SwapAsciiCase(entry.name);
    }
    out.push_back(std::move(entry));
  }
  // readdir ends with a null both at the end and on an error; only errno
  // tells them apart.
  const int error = errno;
  if (error != 0) {
    ::closedir(d);
    return std::nullopt;
  }
  if (stamped) FinishNames(*names, dfd, probe);
  ::closedir(d);
  if (stamped) KeepListing(StampOf(dirStat), now, std::move(names));
  return out;
}

std::shared_ptr<const NameSet> PosixFileSystem::ListNames(const NativePath& nativeDir) {
  const std::string& dir = nativeDir.bytes();
  // The clock is read before the stat: a change after this moment stamps the
  // directory with a later time, so a listing from well after its last
  // change stays right for as long as the stamp does.
  const std::int64_t now = Now();
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0) return nullptr;
  const DirectoryStamp stamp = StampOf(st);
  {
    const std::lock_guard<std::mutex> lock(listingsMutex_);
    for (const KeptListing& kept : listings_)
      if (kept.stamp == stamp) return kept.names;
  }

  std::unique_ptr<DIR, int (*)(DIR*)> d(::fdopendir(fd.fd), ::closedir);
  if (!d) return nullptr;
  fd.fd = -1;  // closed with d
  auto names = std::make_shared<NameSet>();
  NativeName probe;
  while (true) {
    errno = 0;
    const dirent* e = readEntry(d.get());
    if (!e) {
      if (errno != 0) return nullptr;
      break;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    names->Append(NativeView(name));
    if (probe.empty()) probe = SwapAsciiCase(NativeView(name));
  }
  FinishNames(*names, ::dirfd(d.get()), probe);
  KeepListing(stamp, now, names);
  return names;
}

bool PosixFileSystem::IsFile(const NativePath& nativePath) {
  const std::string& path = nativePath.bytes();
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PosixFileSystem::IsDirectory(const NativePath& nativePath) {
  const std::string& path = nativePath.bytes();
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixFileSystem::Exists(const NativePath& nativePath) {
  const std::string& path = nativePath.bytes();
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

EntryKind PosixFileSystem::Kind(const NativePath& nativePath) {
  const std::string& path = nativePath.bytes();
  // One stat for nearly every entry; lstat only for a link that leads nowhere.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? EntryKind::Directory : EntryKind::File;
  return ::lstat(path.c_str(), &st) == 0 ? EntryKind::File : EntryKind::Missing;
}

std::optional<FileId> PosixFileSystem::Identify(const NativePath& nativePath) {
  const std::string& path = nativePath.bytes();
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_INO | STATX_BTIME, &sx) == 0) {
    FileId id{::makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino, 0};
    if (sx.stx_mask & STATX_BTIME)
      id.birth = static_cast<std::uint64_t>(sx.stx_btime.tv_sec) * 1000000000u +
                 sx.stx_btime.tv_nsec;
    return id;
  }
  if (errno != ENOSYS) return std::nullopt;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
}

std::optional<EntryStat> PosixFileSystem::Stat(const NativePath& path) {
  const auto nanos = [](const struct statx_timestamp& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
  };
  const auto typeOf = [](unsigned mode) {
    return S_ISREG(mode)   ? EntryStat::File
           : S_ISDIR(mode) ? EntryStat::Directory
           : S_ISLNK(mode) ? EntryStat::Link
                           : EntryStat::Other;
  };
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) == 0) {
    EntryStat st;
    st.type = typeOf(sx.stx_mode);
    st.device = ::makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.inode = sx.stx_ino;
    st.size = sx.stx_size;
    st.modified = nanos(sx.stx_mtime);
    if (sx.stx_mask & STATX_BTIME) st.born = nanos(sx.stx_btime);
    return st;
  }
  if (errno != ENOSYS) return std::nullopt;
  struct stat plain;
  if (::lstat(path.c_str(), &plain) != 0) return std::nullopt;
  EntryStat st;
  st.type = typeOf(plain.st_mode);
  st.device = static_cast<std::uint64_t>(plain.st_dev);
  st.inode = static_cast<std::uint64_t>(plain.st_ino);
  st.size = static_cast<std::uint64_t>(plain.st_size);
  st.modified = static_cast<std::int64_t>(plain.st_mtim.tv_sec) * 1000000000 + plain.st_mtim.tv_nsec;
  return st;
}

std::optional<FileId> PosixFileSystem::ListingIdentity(const NativePath& nativeDir, const DirEntry& sample) {
  const std::string& dir = nativeDir.bytes();
  // Only volumes whose listings give the numbers stat gives: an overlay, for
  // one, lists the upper layer's numbers and stats the lower one's.
  struct statfs fs;
  if (::statfs(dir.c_str(), &fs) != 0) return std::nullopt;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case TMPFS_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC: break;
    default: return std::nullopt;
  }
  const auto id = Identify(JoinPath(nativeDir, sample.name));
  if (!id || id->inode != sample.inode) return std::nullopt;
  // Every entry listed was born before this moment. An entry born after it
  // gets a later birth time, even from the coarse clock file times use,
  // once that clock has passed it (a tick at most): the run waits for that
  // before its renames, by when it has mostly passed.
  return FileId{id->device, 0, 0, static_cast<std::uint64_t>(Now())};
}

EntryKind PosixFileSystem::KindAndIdentity(const NativePath& nativePath, std::optional<FileId>& id) {
  const std::string& path = nativePath.bytes();
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0) {
    if (errno == ENOSYS) return FileSystem::KindAndIdentity(nativePath, id);
    id.reset();
    return EntryKind::Missing;
  }
  id = FileId{::makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino, 0};
  if (sx.stx_mask & STATX_BTIME)
    id->birth = static_cast<std::uint64_t>(sx.stx_btime.tv_sec) * 1000000000u + sx.stx_btime.tv_nsec;
  if (S_ISDIR(sx.stx_mode)) return EntryKind::Directory;
  if (!S_ISLNK(sx.stx_mode)) return EntryKind::File;
  // A link counts as what it leads to, as in Kind.
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? EntryKind::Directory : EntryKind::File;
}

NativePath PosixFileSystem::CurrentDirectory() {
  std::string buf(256, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::strlen(buf.c_str()));
  return NativePath(std::move(buf));
}

bool PosixFileSystem::SetCurrentDirectory(const NativePath& nativeDir) {
  const std::string& dir = nativeDir.bytes();
  return ::chdir(dir.c_str()) == 0;
}

RenameStatus PosixFileSystem::RenameNoReplace(const NativePath& nativeFrom, const NativePath& nativeTo) {
  const std::string& from = nativeFrom.bytes();
  const std::string& to = nativeTo.bytes();
  struct stat src;
  if (from == to) return ::lstat(from.c_str(), &src) == 0 ? RenameStatus::Done : RenameStatus::SourceMissing;

  const int e = RawRenameNoReplace(from, to);
  if (e == 0) return RenameStatus::Done;
  if (e != EEXIST) return RenameStatusOfErrno(e);

  // The target "exists": on a case-insensitive volume it may be the source
  // itself under another case. Only then go through a detour name; a hard
  // link under another name is a taken target like any other.
  struct stat dst;
  if (::lstat(from.c_str(), &src) != 0) return RenameStatus::SourceMissing;
  if (!DifferInCaseAlone(from, to) || ::lstat(to.c_str(), &dst) != 0 || !SameFile(dst, src))
    return RenameStatus::TargetExists;
  if (src.st_nlink > 1 && ListsExactName(to)) return RenameStatus::TargetExists;
  const std::string detour = CaseDetourPath(nativeFrom).bytes();
  if (RawRenameNoReplace(from, detour) != 0) return RenameStatus::Failed;
  if (RawRenameNoReplace(detour, to) == 0) return RenameStatus::Done;
  if (RawRenameNoReplace(detour, from) == 0) return RenameStatus::Failed;
  return RenameStatus::Stranded;
}

namespace {
// Renames relative to the directory held open. Only the plain success and
// the plain refusals take this path; the rest (same name, a taken target
// that may be a case-only rename, volumes without RENAME_NOREPLACE) go the
// full way through RenameNoReplace.
class HandleRenamer final : public DirectoryRenamer {
 public:
  HandleRenamer(PosixFileSystem& fs, NativePath dir)
      : fs_(fs), dir_(std::move(dir)), fd_(::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  RenameStatus Rename(NativeZView from, NativeZView to) override {
    if (fd_.fd >= 0 && from != to) {
      if (::renameat2(fd_.fd, from.c_str(), fd_.fd, to.c_str(), RENAME_NOREPLACE) == 0)
        return RenameStatus::Done;
      const int e = errno;
      if (e != EEXIST && e != EINVAL && e != ENOSYS) return RenameStatusOfErrno(e);
    }
    return fs_.RenameNoReplace(JoinPath(dir_, from), JoinPath(dir_, to));
  }

 private:
  PosixFileSystem& fs_;
  NativePath dir_;
  Fd fd_;
};
}  // namespace

std::unique_ptr<DirectoryRenamer> PosixFileSystem::RenamerIn(const NativePath& dir) {
  return std::make_unique<HandleRenamer>(*this, dir);
}

FileStatus PosixFileSystem::CopyNoOverwrite(const NativePath& nativeFrom, const NativePath& nativeTo) {
  const std::string& from = nativeFrom.bytes();
  const std::string& to = nativeTo.bytes();
  Opened o;
  FileStatus s = OpenRegular(from, o);
  if (s != FileStatus::Done) return s;
  const std::string toName = NameOf(to);
  Fd dir(::open(DirectoryOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) return FromErrno(errno);
  struct stat taken;
  if (::fstatat(dir.fd, toName.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
    return S_ISREG(taken.st_mode) ? FileStatus::Exists : FileStatus::NotRegular;
  if (errno != ENOENT) return FromErrno(errno);

  Temporary temp;
  s = MakeTemporary(dir.fd, toName, unnamedTemporaries, temp);
  if (s != FileStatus::Done) return s;
  if (!CopyRange(o.file.fd, 0, static_cast<std::uint64_t>(o.st.st_size), temp.fd.fd)) return FromErrno(errno);
  s = CopyAttributes(o.file.fd, o.st, temp.fd.fd);
  if (s != FileStatus::Done) return s;
  // A copy that looks as old as its original: a backup dates its content.
  const timespec times[2] = {o.st.st_atim, o.st.st_mtim};
  if (::futimens(temp.fd.fd, times) != 0) return FromErrno(errno);
  if (::fsync(temp.fd.fd) != 0) return FromErrno(errno);

  // Only a complete copy that is on disk takes the name, and never from
  // anyone else.
  if (temp.name.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(temp.fd.fd);
    if (::linkat(AT_FDCWD, self.c_str(), dir.fd, toName.c_str(), AT_SYMLINK_FOLLOW) != 0)
      return FromErrno(errno);
  } else if (::renameat2(dir.fd, temp.name.c_str(), dir.fd, toName.c_str(), RENAME_NOREPLACE) == 0) {
    temp.Keep();
  } else {
    if (errno != EINVAL && errno != ENOSYS) return FromErrno(errno);
    if (::linkat(dir.fd, temp.name.c_str(), dir.fd, toName.c_str(), 0) != 0) return FromErrno(errno);
  }
  return FileStatus::Done;
}

bool PosixFileSystem::RemoveFile(const NativePath& path) { return ::unlink(path.c_str()) == 0; }

std::optional<std::string> PosixFileSystem::ReadFile(const NativePath& nativePath) {
  const std::string& path = nativePath.bytes();
  Opened o;
  if (OpenRegular(path, o) != FileStatus::Done) return std::nullopt;
  std::string data;
  if (o.st.st_size > 0) data.reserve(static_cast<std::size_t>(o.st.st_size));
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(o.file.fd, buffer, sizeof buffer);
    if (n == 0) return data;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> PosixFileSystem::ReadInput(const NativePath& nativePath,
                                                      std::size_t maxBytes) {
  struct stat st;
  if (::stat(nativePath.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISFIFO(st.st_mode)) {
    auto whole = ReadFile(nativePath);
    if (whole && whole->size() > maxBytes) return std::nullopt;
    return whole;
  }
  // A pipe the user named: read to its end, as cat would (a named FIFO
  // waits for its writer). Checked again once open, as the name may have
  // been swapped meanwhile.
  Fd fd(::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return std::nullopt;
  std::string data;
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
    if (n == 0) return data;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (data.size() + static_cast<std::size_t>(n) > maxBytes) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<FileSystem::Prefix> PosixFileSystem::ReadPrefix(const NativePath& nativePath,
                                                               std::size_t maxBytes) {
  const std::string& path = nativePath.bytes();
  Opened o;
  if (OpenRegular(path, o) != FileStatus::Done) return std::nullopt;
  Prefix p;
  p.bytes.resize(std::min<std::size_t>(maxBytes, 1 << 16));
  std::size_t have = 0;
  while (true) {
    // One byte more than asked tells whether the file goes on.
    if (have == p.bytes.size()) {
      if (have > maxBytes) break;
      p.bytes.resize(std::min(maxBytes + 1, std::max<std::size_t>(have * 2, 1)));
    }
    const ssize_t n = ::read(o.file.fd, p.bytes.data() + have, p.bytes.size() - have);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    have += static_cast<std::size_t>(n);
  }
  p.complete = have <= maxBytes;
  p.bytes.resize(std::min(have, maxBytes));
  return p;
}

namespace {

// The file of a read-only pass: chunks read, whatever is written dropped.
class ReadOnlyIo final : public RewriteIo {
 public:
  explicit ReadOnlyIo(const Opened& o) : o_(o) {}
  std::optional<std::string_view> Read() override {
    if (in_.empty()) in_.resize(1 << 20);
    while (true) {
      const ssize_t n = ::read(o_.file.fd, in_.data(), in_.size());
      if (n >= 0) return std::string_view(in_.data(), static_cast<std::size_t>(n));
      if (errno != EINTR) return std::nullopt;
    }
  }
  bool Rewind() override { return ::lseek(o_.file.fd, 0, SEEK_SET) == 0; }
  bool Write(std::string_view) override { return true; }
  bool CopyOriginal(std::uint64_t, std::uint64_t) override { return true; }
  std::uint64_t Size() const override { return static_cast<std::uint64_t>(o_.st.st_size); }

 private:
  const Opened& o_;
  std::string in_;
};

}  // namespace

FileStatus PosixFileSystem::ReadThrough(const NativePath& nativePath, const RewriteFn& transform) {
  Opened o;
  const FileStatus s = OpenRegular(nativePath.bytes(), o);
  if (s != FileStatus::Done) return s;
  ReadOnlyIo io(o);
  try {
    return transform(io);
  } catch (const std::bad_alloc&) {
    return FileStatus::TooLarge;
  }
}

FileStatus PosixFileSystem::RewriteFile(const NativePath& nativePath, const RewriteFn& transform) {
  const std::string& path = nativePath.bytes();
  Opened o;
  FileStatus s = OpenRegular(path, o);
  if (s != FileStatus::Done) return s;
  PosixRewriteIo io(o, unnamedTemporaries);
  try {
    s = transform(io);
  } catch (const std::bad_alloc&) {
    s = FileStatus::TooLarge;
  }
  // A write the transform saw fail has its own, better reason.
  if (s != FileStatus::Done && s != FileStatus::Unchanged && io.status() != FileStatus::Done) return io.status();
  if (s != FileStatus::Done) return s;
  if (!io.started()) return FileStatus::Unchanged;
  if (!io.Flush()) return io.status();
  Temporary& temp = io.temporary();
  s = CopyAttributes(o.file.fd, o.st, temp.fd.fd);
  if (s != FileStatus::Done) return s;
  if (::fsync(temp.fd.fd) != 0) return FromErrno(errno);
  s = NameTemporary(temp, o.name);
  if (s != FileStatus::Done) return s;
  if (!StillTheSame(o)) return FileStatus::Changed;
  if (::renameat(o.dir.fd, temp.name.c_str(), o.dir.fd, o.name.c_str()) != 0) return FromErrno(errno);
  temp.Keep();
  ::fsync(o.dir.fd);
  return FileStatus::Done;
}

bool PosixFileSystem::WriteFileAtomic(const NativePath& nativePath, const std::string& data) {
  const std::string& path = nativePath.bytes();
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) {
    return RewriteFile(nativePath, [&](RewriteIo& io) {
             return io.Write(data) ? FileStatus::Done : FileStatus::Failed;
           }) == FileStatus::Done;
  }
  // A new file: made complete under a temporary name, then moved in
  // without replacing one that appeared meanwhile.
  Fd dir(::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) return false;
  const std::string name = NameOf(path);
  Temporary temp;
  if (MakeTemporary(dir.fd, name, false, temp) != FileStatus::Done) return false;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (!WriteAll(temp.fd.fd, data.data(), data.size()) || ::fchmod(temp.fd.fd, 0666 & ~mask) != 0 ||
      ::fsync(temp.fd.fd) != 0)
    return false;
  if (::renameat2(dir.fd, temp.name.c_str(), dir.fd, name.c_str(), RENAME_NOREPLACE) != 0) return false;
  temp.Keep();
  ::fsync(dir.fd);
  return true;
}

void PosixFileSystem::RemoveStaleTemporaries(const NativePath& nativeDir) {
  const std::string& dirPath = nativeDir.bytes();
  DIR* d = ::opendir(dirPath.c_str());
  if (!d) return;
  const int dir = ::dirfd(d);
  const uid_t me = ::geteuid();
  while (dirent* e = ::readdir(d)) {
    if (!IsTemporaryName(e->d_name)) continue;
    Fd fd(::openat(dir, e->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat st, again;
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (me != 0 && st.st_uid != me) continue;
    // A live rewrite holds its temporary locked from creation to rename.
    if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) continue;
    if (::fstatat(dir, e->d_name, &again, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, again))
      ::unlinkat(dir, e->d_name, 0);
  }
  ::closedir(d);
}

FileSystem& SystemFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace ulmaro
