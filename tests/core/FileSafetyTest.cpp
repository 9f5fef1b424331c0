// Copies and rewrites against special files, link swaps, kills, other
// users' files and refused rows: no file is harmed, every refusal is told.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "FakeFileSystem.h"
#include "Gb.h"
#include "TempDir.h"
#include "cli/Cli.h"
#include "pages/ListExecution.h"
#include "platform/PosixFileSystem.h"
#include "run/Execution.h"
#include "text/Codec.h"

using namespace ulmaro;

namespace {

// Used both as the other user that files are handed to and as the user and group a child drops to.
constexpr uid_t kNobody = 65534;

// lstat reports a link as itself, not its target; its result is not checked, so a missing path
// gives the zero-initialized struct, with mode 0.
struct stat StatOf(const NativePath& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st;
}

// Runs `body` in a child process, as user and group 65534 when asked and
// this process is root; the child is killed after `seconds`. Returns the
// child's exit code, or minus the signal that ended it.
int InChild(const std::function<int()>& body, bool asNobody = false, unsigned seconds = 20) {
  // The alarm in the child turns a hang into SIGALRM, which the parent sees as -SIGALRM.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(seconds);
    // Supplementary groups and the group go before the user id, since once setuid gives up root
    // the process can no longer change them; exit 99 marks a failed drop. Without root the body
    // runs as the current user.
    if (asNobody && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A signal that ended the child comes back negated, e.g. SIGKILL as -9, so it never collides
  // with a normal exit code.
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

// Lets a child hand a FileStatus to the parent as its exit code, of which only the low 8 bits
// survive.
int Code(FileStatus s) { return static_cast<int>(s); }

// Writes data without reading the old content; a failed Write gives Failed, otherwise
// RewriteFile's own verdict is returned.
FileStatus WriteNew(FileSystem& fs, const NativePath& path, const std::string& data = "new") {
  return fs.RewriteFile(path, [&](RewriteIo& io) { return io.Write(data) ? FileStatus::Done : FileStatus::Failed; });
}

// Sorted so comparisons do not depend on readdir order; a failed listing yields "(unreadable)",
// which matches no expected list.
std::vector<std::string> Names(const std::string& dir) {
  PosixFileSystem fs;
  std::vector<std::string> out;
  const auto listing = fs.ListDirectory(NativePath(dir));
  if (!listing) return {"(unreadable)"};
  for (const auto& e : *listing) out.push_back(e.name.bytes());
  std::sort(out.begin(), out.end());
  return out;
}

// ReplaceInFiles' per-row predicate, answering false for every row index.
const auto kNoDirs = [](std::size_t) { return false; };

}  // namespace

TEST(FileSafety, SetIdBitsStayOnlyWithTheOriginalOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's set-ID file";
  TempDir d;
  ::chmod(d.path().c_str(), 0777);
  PosixFileSystem fs;
  // Root backs up and rewrites another user's set-ID file: owner, group and
  // bits stay together, so nothing becomes set-ID root.
  d.WriteFile("tool", "a", 06755);
  ASSERT_EQ(::chown((d / "tool").c_str(), kNobody, kNobody), 0);
  // Set again after chown, since chown of a set-ID file by root clears those bits.
  ASSERT_EQ(::chmod((d / "tool").c_str(), 06755), 0);
  ASSERT_EQ(fs.CopyNoOverwrite(d / "tool", d / "tool~bak"), FileStatus::Done);
  ASSERT_EQ(WriteNew(fs, d / "tool"), FileStatus::Done);
  // Both the backup and the rewritten file must keep user 65534 as owner and group together with
  // all of 06755.
  for (const char* name : {"tool~bak", "tool"}) {
    const struct stat st = StatOf(d / name);
    EXPECT_EQ(st.st_uid, kNobody) << name;
    EXPECT_EQ(st.st_gid, kNobody) << name;
    EXPECT_EQ(st.st_mode & 07777, 06755u) << name;
  }
  // An ordinary user's copy of root's set-ID file, and its rewrite of one
  // it may write, cannot keep root as owner: the bits go.
  d.WriteFile("root-tool", "a", 06755);
  // Writable by everyone, so the unprivileged child may rewrite it although root owns it.
  d.WriteFile("root-open", "a", 06777);
  // Each step returns its own code, so a failing ASSERT tells which one refused.
  const int code = InChild([&] {
    PosixFileSystem mine;
    if (mine.CopyNoOverwrite(d / "root-tool", d / "copy") != FileStatus::Done) return 1;
    if (WriteNew(mine, d / "root-open") != FileStatus::Done) return 2;
    return 0;
  }, true);
  ASSERT_EQ(code, 0);
  // The copy belongs to user 65534 and drops the set-ID bits, keeping 0755.
  EXPECT_EQ(StatOf(d / "copy").st_mode & 07777, 0755u);
  EXPECT_EQ(StatOf(d / "root-open").st_mode & 07777, 0777u);
  EXPECT_EQ(d.ReadFile("root-open"), "new");
}

TEST(FileSafety, ALinkSwappedInAfterReadingIsNeverWrittenThrough) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile("secret", "secret");
  // Deterministic: the swap happens between the read and the write.
  d.WriteFile("f", "a");
  // Inside the transform, after the read, the file is moved away and a link to the secret put
  // under its name; RewriteFile must see that the path no longer names what it read and report
  // Changed.
  const FileStatus s = fs.RewriteFile(d / "f", [&](RewriteIo& io) {
    (void)io.Read();
    ::rename((d / "f").c_str(), (d / "f.moved").c_str());
    ::symlink((d / "secret").c_str(), (d / "f").c_str());
    return io.Write("pwned") ? FileStatus::Done : FileStatus::Failed;
  });
  EXPECT_EQ(s, FileStatus::Changed);
  EXPECT_EQ(d.ReadFile("secret"), "secret");
  EXPECT_EQ(d.ReadFile("f.moved"), "a");
  // The link stays in place and no temporary or other file is left behind.
  EXPECT_EQ(Names(d.path()), (std::vector<std::string>{"f", "f.moved", "secret"}));
  // A change of the content meanwhile fails the file as well.
  d.WriteFile("g", "a");
  EXPECT_EQ(fs.RewriteFile(d / "g", [&](RewriteIo& io) {
    (void)io.Read();
    d.WriteFile("g", "theirs, longer");
    return io.Write("mine") ? FileStatus::Done : FileStatus::Failed;
  }), FileStatus::Changed);
  // The other writer's content wins; "mine" is never written.
  EXPECT_EQ(d.ReadFile("g"), "theirs, longer");

  // Racing: another thread exchanges the file with a link to the secret as
  // soon as the rewrite has read it. Whoever wins, the secret stays.
  ASSERT_EQ(::symlink((d / "secret").c_str(), (d / "lnk").c_str()), 0);
  // Many rounds so the exchange lands at different points of the rewrite.
  for (int round = 0; round < 200; ++round) {
    ::unlink((d / "f").c_str());
    d.WriteFile("f", "a a");
    std::atomic<bool> go{false};
    // The racer spins until go is set, then atomically swaps f and the link with RENAME_EXCHANGE.
    std::thread racer([&] {
      while (!go.load()) std::this_thread::yield();
      ::renameat2(AT_FDCWD, (d / "f").c_str(), AT_FDCWD, (d / "lnk").c_str(), RENAME_EXCHANGE);
    });
    fs.RewriteFile(d / "f", [&](RewriteIo& io) {
      // The callback sets go from within ReplaceInFile; go is set again afterwards so the racer is
      // released and join returns even if the callback never runs.
      const FileStatus r = ReplaceInFile(io, {{"a", "b"}}, [&] {
        go = true;
        return FileStatus::Done;
      });
      go = true;
      return r;
    });
    racer.join();
    ASSERT_EQ(d.ReadFile("secret"), "secret") << round;
    // Put the link back where it was.
    struct stat st = StatOf(d / "lnk");
    if (!S_ISLNK(st.st_mode)) {
      ::unlink((d / "lnk").c_str());
      ::rename((d / "f").c_str(), (d / "lnk").c_str());
      if (!S_ISLNK(StatOf(d / "lnk").st_mode)) {
        ::unlink((d / "lnk").c_str());
        ASSERT_EQ(::symlink((d / "secret").c_str(), (d / "lnk").c_str()), 0);
      }
    }
  }
}

TEST(FileSafety, AKilledBackupCopyLeavesNoHalfBackup) {
  TempDir d;
  // 48 << 20 bytes, large enough that a kill can land mid-copy; the repeating letters make any
  // truncated or shifted backup differ.
  std::string big(48 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  d.WriteFile("big.dat", big);
  for (const bool unnamed : {true, false}) {
    // Kills after 0, 4, 8 and 12 milliseconds (attempt * 4000 microseconds), to catch the copy at
    // different stages.
    for (int attempt = 0; attempt < 4; ++attempt) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        PosixFileSystem fs;
        fs.unnamedTemporaries = unnamed;
        fs.CopyNoOverwrite(d / "big.dat", d / "big~bak.dat");
        ::_exit(0);
      }
      ::usleep(static_cast<useconds_t>(attempt * 4000));
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      // Whatever stands under the backup name is whole.
      if (d.Exists("big~bak.dat")) {
        // Compared with == inside EXPECT_TRUE so a failure does not print 48 MiB of data.
        EXPECT_TRUE(d.ReadFile("big~bak.dat") == big) << unnamed << attempt;
      }
      // The next run: old temporaries go, the backup is made or kept.
      PosixFileSystem fs;
      // Clears what the killed child left, as a following run would, before trying again.
      fs.RemoveStaleTemporaries(d.native());
      const FileStatus s = fs.CopyNoOverwrite(d / "big.dat", d / "big~bak.dat");
      // Exists when the killed copy had already finished and published the backup.
      EXPECT_TRUE(s == FileStatus::Done || s == FileStatus::Exists);
      EXPECT_TRUE(d.ReadFile("big~bak.dat") == big);
      // Only the source and a whole backup remain: no temporary survives.
      EXPECT_EQ(Names(d.path()), (std::vector<std::string>{"big.dat", "big~bak.dat"}));
      ::unlink((d / "big~bak.dat").c_str());
    }
  }
}

// The child writes 1 MiB and kills itself mid-rewrite, before the new content can replace the
// file.
TEST(FileSafety, AKilledRewriteLeavesNothingTheNextRunKeeps) {
  TempDir d;
  d.WriteFile("f.txt", "a\n");
  for (const bool unnamed : {true, false}) {
    const int code = InChild([&] {
      PosixFileSystem fs;
      fs.unnamedTemporaries = unnamed;
      fs.RewriteFile(d / "f.txt", [](RewriteIo& io) {
        io.Write(std::string(1 << 20, 'x'));
        ::raise(SIGKILL);
        return FileStatus::Done;
      });
      return 0;
    });
    EXPECT_EQ(code, -SIGKILL);
    // The original is untouched whichever temporary mode was used.
    EXPECT_EQ(d.ReadFile("f.txt"), "a\n");
    const auto names = Names(d.path());
    if (unnamed) {
      EXPECT_EQ(names, std::vector<std::string>{"f.txt"});
    } else {
      ASSERT_EQ(names.size(), 2u);  // the named fallback says what it is
      // '.' sorts before 'f', so the leftover temporary is names[0].
      EXPECT_EQ(names[0].rfind(".f.txt.ulmaro-tmp-", 0), 0u) << names[0];
      EXPECT_TRUE(IsTemporaryName(names[0]));
    }
  }
  // A temporary that a live process holds stays; the dead one goes with
  // the next content run in the directory.
  d.WriteFile(".held.ulmaro-tmp-abcdef", "busy");
  // flock locks the open file description, which the forked child inherits; after the parent
  // closes its descriptor, only the living child holds the lock.
  const int held = ::open((d / ".held.ulmaro-tmp-abcdef").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const pid_t holder = ::fork();  // the lock belongs to another process now
  // The holder waits until it is killed, keeping the lock alive through the content run.
  if (holder == 0) {
    ::pause();
    ::_exit(0);
  }
  ::close(held);
  PosixFileSystem fs;
  RenameQueue q = {QueueRow(d.path(), "f.txt", "")};
  // The content run must clear the dead named temporary from the loop above yet keep the locked
  // one.
  EXPECT_FALSE(ReplaceInFiles(q, {{"a", "b"}}, false, fs, kNoDirs, nullptr));
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(Names(d.path()), (std::vector<std::string>{".held.ulmaro-tmp-abcdef", "f.txt"}));
  EXPECT_EQ(d.ReadFile("f.txt"), "b\n");
}

TEST(FileSafety, NoRewriteWithoutItsBackup) {
  TempDir d;
  PosixFileSystem fs;
  // 250 + ".txt" is 254 bytes and fits, while 250 + "~bak.txt" is 258 bytes and cannot be created.
  const std::string longBase(250, 'n');  // "~bak" makes it too long
  d.WriteFile(longBase + ".txt", "a\n");
  RenameQueue q = {QueueRow(d.path(), longBase + ".txt", "")};
  // With backups asked for, the failed backup must stop the rewrite and come back as an error.
  const auto error = ReplaceInFiles(q, {{"a", "b"}}, true, fs, kNoDirs, nullptr);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find(G("无法备份文件")), std::string::npos);
  EXPECT_EQ(d.ReadFile(longBase + ".txt"), "a\n");
  // A backup name taken by anything (an older backup, a directory, a link)
  // stays; the backup goes to the first free number, and a note names it.
  d.WriteFile("a.txt", "a\n");
  d.WriteFile("a~bak.txt", "older backup");
  d.MakeDir("a~bak2.txt");
  // A dangling link also takes the name: together with the file and the directory, the names ~bak,
  // ~bak2 and ~bak3 are all taken.
  ASSERT_EQ(::symlink("elsewhere", (d / "a~bak3.txt").c_str()), 0);
  ::utimensat(AT_FDCWD, (d / "a.txt").c_str(), std::array<timespec, 2>{{{1000, 0}, {1000, 0}}}.data(), 0);
  std::vector<ContentNote> notes;
  q = {QueueRow(d.path(), "a.txt", "")};
  ASSERT_FALSE(ReplaceInFiles(q, {{"a", "b"}}, true, fs, kNoDirs, nullptr, &notes));
  EXPECT_EQ(d.ReadFile("a.txt"), "b\n");
  EXPECT_EQ(d.ReadFile("a~bak.txt"), "older backup");
  // The first free number after 1 to 3 is 4.
  EXPECT_EQ(d.ReadFile("a~bak4.txt"), "a\n");
  EXPECT_EQ(StatOf(d / "a~bak4.txt").st_mtim.tv_sec, 1000);  // dated as its content
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].text, G("已备份为：") + d.path() + "/a~bak4.txt");
  ::unlink((d / "a~bak3.txt").c_str());
  ::rmdir((d / "a~bak2.txt").c_str());
  ::unlink((d / "a~bak4.txt").c_str());
  // The cleanup above leaves a.txt back at its starting content.
  d.WriteFile("a.txt", "a\n");
  // The command line ends with exit 1 and says why.
  d.WriteFile("old.lst", "a\n");
  d.WriteFile("new.lst", "b\n");
  std::ostringstream out, err;
  // The lists and files are given relative to d, so the current directory moves there and is
  // restored after both runs.
  const NativePath cwd = fs.CurrentDirectory();
  fs.SetCurrentDirectory(d.native());
  EXPECT_EQ(RunCli({"content", "--old-list", "old.lst", "--new-list", "new.lst", "--apply", "--backup",
                    longBase + ".txt"},
                   fs, out, err), 1);
  EXPECT_NE(err.str().find("无法备份文件"), std::string::npos) << err.str();
  // A rename goes ahead without its backup, and stderr names it.
  std::ostringstream out2, err2;
  // The rename of the long name to "m.txt" still happens and exits 0; stderr names the backup path
  // that could not be made.
  EXPECT_EQ(RunCli({"replace", "--find", longBase, "--with", "m", "--apply", "--backup", longBase + ".txt"}, fs,
                   out2, err2),
            0);
  fs.SetCurrentDirectory(cwd);
  EXPECT_EQ(d.ReadFile("m.txt"), "a\n");
  EXPECT_NE(err2.str().find("备份失败：" + d.path() + "/" + longBase + "~bak.txt"), std::string::npos)
      << err2.str() << out2.str();
}

TEST(FileSafety, SpecialFilesAreSkippedNeverReadOrReplaced) {
  TempDir d;
  ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((d / "fed-fifo").c_str(), 0644), 0);
  // Reading through this link would never end.
  ASSERT_EQ(::symlink("/dev/zero", (d / "zero").c_str()), 0);
  ASSERT_EQ(::symlink("fifo", (d / "link-to-fifo").c_str()), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (d / "socket").c_str());
  // Without a bound socket the list simply leaves it out.
  const bool haveSocket = ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  const std::vector<std::string> specials = haveSocket
      ? std::vector<std::string>{"fifo", "fed-fifo", "zero", "link-to-fifo", "socket"}
      : std::vector<std::string>{"fifo", "fed-fifo", "zero", "link-to-fifo"};
  // A writer keeps one FIFO fed, so that reading it would never end.
  const int writer = ::open((d / "fed-fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  (void)!::write(writer, "a\n", 2);
  const auto before = Names(d.path());

  // In a child with a time limit: a hang fails the test instead of the run.
  const int code = InChild([&] {
    PosixFileSystem fs;
    int i = 0;
    for (const std::string& name : specials) {
      ++i;
      if (fs.CopyNoOverwrite(d / name, d / (name + "~bak")) != FileStatus::NotRegular) return 10 + i;
      if (WriteNew(fs, d / name) != FileStatus::NotRegular) return 20 + i;
      if (fs.ReadFile(d / name)) return 30 + i;
      RenameQueue q = {QueueRow(d.path(), name, "")};
      std::vector<ContentNote> notes;
      // The skipped file must not end in an error, yet exactly one note must tell of it.
      if (ReplaceInFiles(q, {{"a", "b"}}, true, fs, kNoDirs, nullptr, &notes)) return 40 + i;
      if (notes.size() != 1) return 50 + i;
    }
    return 0;
  }, false, 20);
  ::close(writer);
  ::close(sock);
  EXPECT_EQ(code, 0) << "negative: killed by that signal (a hang ends with SIGALRM)";
  // Nothing was created next to the specials, backups included.
  EXPECT_EQ(Names(d.path()), before);
  EXPECT_TRUE(S_ISFIFO(StatOf(d / "fed-fifo").st_mode));
}

TEST(FileSafety, PermissionsDecideAsTheyWouldForTheUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  struct Case {
    const char* what;
    mode_t fileMode;
    bool mine;
    mode_t dirMode;
    FileStatus expected;
  } cases[] = {
      {"own read-only file", 0444, true, 0777, FileStatus::Denied},
      {"another's file in a writable directory", 0644, false, 0777, FileStatus::Denied},
      {"another's file open to all", 0666, false, 0777, FileStatus::Done},
      {"own unreadable file", 0200, true, 0777, FileStatus::Denied},
      {"own file in a read-only directory", 0644, true, 0555, FileStatus::Denied},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.WriteFile("f", "old", c.fileMode);
    // The child runs as user 65534, so "mine" means owned by that user.
    if (c.mine) {
      ASSERT_EQ(::chown((d / "f").c_str(), kNobody, kNobody), 0);
    }
    ::chmod((d / "f").c_str(), c.fileMode);
    ::chmod(d.path().c_str(), c.dirMode);
    // The status reaches the parent as the child's exit code, through Code.
    const int code = InChild([&] { return Code(WriteNew(SystemFileSystem(), d / "f")); }, true);
    ::chmod(d.path().c_str(), 0700);
    EXPECT_EQ(code, Code(c.expected)) << c.what << " " << code;
    EXPECT_EQ(d.ReadFile("f"), c.expected == FileStatus::Done ? "new" : "old") << c.what;
    // Even a successful rewrite keeps the file's mode unchanged.
    EXPECT_EQ(StatOf(d / "f").st_mode & 07777, c.fileMode) << c.what;
    // No backup or temporary is left beside the file.
    EXPECT_EQ(Names(d.path()), std::vector<std::string>{"f"}) << c.what;
  }
  // Content replacement names the read-only file as not writable.
  TempDir d;
  d.WriteFile("ro.txt", "a\n", 0444);
  ASSERT_EQ(::chown((d / "ro.txt").c_str(), kNobody, kNobody), 0);
  ::chmod(d.path().c_str(), 0777);
  const int code = InChild([&] {
    RenameQueue q = {QueueRow(d.path(), "ro.txt", "")};
    const auto error = ReplaceInFiles(q, {{"a", "b"}}, false, SystemFileSystem(), kNoDirs, nullptr);
    // The error must be exactly the not-writable text for this file.
    return error && *error == texts::CannotWrite(G(d.path() + "/ro.txt")) ? 0 : 1;
  }, true);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(d.ReadFile("ro.txt"), "a\n");
}

TEST(FileSafety, RewritesKeepOwnerGroupAttributesAndAcl) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile("f.txt", "a\n", 0640);
  if (::setxattr((d / "f.txt").c_str(), "user.origin", "kept", 4, 0) != 0)
    GTEST_SKIP() << "the volume holds no extended attributes";
  // An ACL granting user 65534 read and write, masked to read: the mask
  // shows as the group bits and must not become them.
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 6, kNobody}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
  // The value is the 4-byte version followed by each entry's bytes in turn.
  std::string acl(4, '\0');
  const std::uint32_t version = 2;
  std::memcpy(acl.data(), &version, 4);
  for (const Entry& e : entries) acl.append(reinterpret_cast<const char*>(&e), sizeof e);
  // Where the volume refuses the ACL, the ACL check at the end is skipped.
  const bool haveAcl = ::setxattr((d / "f.txt").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  // Only root can hand the file to user 65534; otherwise the owner check compares the test's own
  // user.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((d / "f.txt").c_str(), kNobody, kNobody), 0);
  }
  const struct stat before = StatOf(d / "f.txt");

  RenameQueue q = {QueueRow(d.path(), "f.txt", "")};
  ASSERT_FALSE(ReplaceInFiles(q, {{"a", "b"}}, false, fs, kNoDirs, nullptr));
  EXPECT_EQ(d.ReadFile("f.txt"), "b\n");
  const struct stat after = StatOf(d / "f.txt");
  // The rewrite replaces the file with a new inode, yet owner, group, whole mode, extended
  // attribute and ACL must all carry over.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  char value[64];
  const ssize_t n = ::getxattr((d / "f.txt").c_str(), "user.origin", value, sizeof value);
  // A failed getxattr returns a negative count, so the guard builds an empty string instead.
  EXPECT_EQ(std::string(value, n > 0 ? static_cast<std::size_t>(n) : 0), "kept");
  if (haveAcl) {
    std::string got(256, '\0');
    const ssize_t m = ::getxattr((d / "f.txt").c_str(), "system.posix_acl_access", got.data(), got.size());
    ASSERT_GT(m, 0);
    got.resize(static_cast<std::size_t>(m));
    // The ACL must come back byte for byte as it was set.
    EXPECT_EQ(got, acl);
  }
}

TEST(FileSafety, RewritesAndBackupsTakeNoAccessFromTheDirectorysDefaultAcl) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile("plain.txt", "a\n", 0640);
  // The directory hands user 65534 read and write to every new file.
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const auto aclOf = [](std::initializer_list<Entry> entries) {
    std::string acl(4, '\0');
    const std::uint32_t version = 2;
    std::memcpy(acl.data(), &version, 4);
    for (const Entry& e : entries) acl.append(reinterpret_cast<const char*>(&e), sizeof e);
    return acl;
  };
  const std::string inherited = aclOf({{0x01, 6, ~0u}, {0x02, 6, kNobody}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}});
  if (::setxattr(d.path().c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0) != 0)
    GTEST_SKIP() << "the volume holds no ACLs";
  // A file with an ACL of its own, set after the default took effect.
  d.WriteFile("own.txt", "a\n", 0640);
  const std::string own = aclOf({{0x01, 6, ~0u}, {0x02, 4, kNobody}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}});
  ASSERT_EQ(::setxattr((d / "own.txt").c_str(), "system.posix_acl_access", own.data(), own.size(), 0), 0);
  // nullopt where the file has no access ACL.
  const auto accessAcl = [&](const std::string& name) -> std::optional<std::string> {
    std::string got(256, '\0');
    const ssize_t m = ::getxattr((d / name).c_str(), "system.posix_acl_access", got.data(), got.size());
    if (m < 0) return std::nullopt;
    got.resize(static_cast<std::size_t>(m));
    return got;
  };
  const mode_t plainMode = StatOf(d / "plain.txt").st_mode, ownMode = StatOf(d / "own.txt").st_mode;
  for (const bool unnamed : {true, false}) {
    fs.unnamedTemporaries = unnamed;
    RenameQueue q = {QueueRow(d.path(), "plain.txt", ""), QueueRow(d.path(), "own.txt", "")};
    // The first run turns "a" into "b" and the second turns it back, so both runs change the
    // content and both take a backup.
    const std::vector<Pair> pairs = {unnamed ? Pair{"a", "b"} : Pair{"b", "a"}};
    ASSERT_FALSE(ReplaceInFiles(q, pairs, true, fs, kNoDirs, nullptr)) << unnamed;
    EXPECT_EQ(d.ReadFile("plain.txt"), unnamed ? "b\n" : "a\n");
    for (const char* name : {"plain.txt", "plain~bak.txt"}) {
      // Neither the rewritten file nor its backup may take the directory's default ACL, and both
      // keep the mode they started with.
      EXPECT_FALSE(accessAcl(name)) << name << unnamed;
      EXPECT_EQ(StatOf(d / name).st_mode, plainMode) << name << unnamed;
    }
    for (const char* name : {"own.txt", "own~bak.txt"}) {
      // A file's own ACL is carried to its rewrite and its backup.
      EXPECT_EQ(accessAcl(name), own) << name << unnamed;
      EXPECT_EQ(StatOf(d / name).st_mode, ownMode) << name << unnamed;
    }
    ::unlink((d / "plain~bak.txt").c_str());
    ::unlink((d / "own~bak.txt").c_str());
  }
}

TEST(FileSafety, ARenameToAHardLinkIsATakenTarget) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile("x", "x");
  ASSERT_EQ(::link((d / "x").c_str(), (d / "y").c_str()), 0);
  ASSERT_EQ(::link((d / "x").c_str(), (d / "X").c_str()), 0);  // differs in case alone
  // Hard links share one inode, yet each name counts as a taken target.
  EXPECT_EQ(fs.RenameNoReplace(d / "x", d / "y"), RenameStatus::TargetExists);
  EXPECT_EQ(fs.RenameNoReplace(d / "x", d / "X"), RenameStatus::TargetExists);
  EXPECT_EQ(Names(d.path()), (std::vector<std::string>{"X", "x", "y"}));
  // Where a detour cannot get back, the run says where the entry is.
  FakeFileSystem fake;
  fake.AddDir("/d");
  fake.AddFile("/d/readme", "r");
  fake.strandRenameFrom = {"/d/readme"};
  // The name differs only in case, so the rename needs the detour the fake strands.
  RenameQueue q = {{"readme", "README", "/d", RowResult::None, false}};
  const ExecutionReport report = ExecuteQueue(q, false, fake, nullptr);
  EXPECT_EQ(q[0].Result, RowResult::Failed);
  ASSERT_EQ(report.stranded.size(), 1u);
  // The single line for this row names the detour path where the entry now stands.
  const auto lines = report.Lines(q);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("/d/.readme.ulmaro-case"), std::string::npos);
  EXPECT_TRUE(fake.Exists("/d/.readme.ulmaro-case"_native));
}

TEST(FileSafety, HugeAndEndlessInputsEndWithAnErrorNotAnAbort) {
  TempDir d;
  PosixFileSystem fs;
  // A sparse file of 1 TB: zero bytes, so no text; settled at its start.
  {
    const int fd = ::open((d / "sparse").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // Where the volume refuses a 1 TiB size, the sparse part is skipped.
    const bool sized = ::ftruncate(fd, off_t{1} << 40) == 0;
    ::close(fd);
    if (sized) {
      RenameQueue q = {QueueRow(d.path(), "sparse", "")};
      EXPECT_FALSE(ReplaceInFiles(q, {{"a", "b"}}, false, fs, kNoDirs, nullptr));
    }
  }
  // Running out of memory anywhere in the command line: a message, exit 1.
  FakeFileSystem fake;
  fake.AddDir("/d");
  fake.AddFile("/d/f", "a");
  fake.AddFile("/d/o", "a");
  // The first ReadFile throws, whichever list or file it reads.
  fake.throwOnRead = true;
  std::ostringstream out, err;
  EXPECT_EQ(RunCli({"content", "--old-list", "/d/o", "--new-list", "/d/o", "--apply", "/d/f"}, fake, out, err), 1);
  // The exact stderr text: a program prefix and the exception's what().
  EXPECT_EQ(err.str(), "ulmaro-rename: std::bad_alloc\n");
}

TEST(FileSafety, AListingCutShortIsNoListing) {
  TempDir d;
  d.WriteFile("a", "");
  d.WriteFile("b", "");
  PosixFileSystem fs;
  // Static so the capture-less lambda can reach it; reset before use.
  static int calls;
  calls = 0;
  // The third read fails with EIO, so the listing is cut short partway through.
  fs.readEntry = [](DIR* dir) -> dirent* {
    if (++calls > 2) {
      errno = EIO;
      return nullptr;
    }
    return ::readdir(dir);
  };
  // A listing cut short comes back as no listing at all, not as its first entries.
  EXPECT_FALSE(fs.ListDirectory(d.native()));
}

TEST(FileSafety, ARefusedRowGetsNoBackup) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile("a.txt", "a");
  // Empty, dot, dot-dot and slashed names are refused before any backup is made.
  for (const char* newName : {"", "..", ".", "x/y"}) {
    RenameQueue q = {QueueRow(d.path(), "a.txt", newName)};
    ExecuteQueue(q, true, fs, nullptr);
    EXPECT_EQ(q[0].Result, RowResult::Failed) << newName;
  }
  for (const char* newName : {"x/y", "../a"}) {
    RenameQueue q = {QueueRow(d.path(), "a.txt", "")};
    RenameByList(q, {"a.txt"}, {newName}, true, fs, nullptr);
    EXPECT_EQ(q[0].Result, RowResult::Failed) << newName;
  }
  // No backup or other entry was created by any refused row.
  EXPECT_EQ(Names(d.path()), std::vector<std::string>{"a.txt"});
}

TEST(FileSafety, AReadOnlyPassReadsInChunksAndWritesNothing) {
  TempDir d;
  PosixFileSystem fs;
  // 3 MiB plus 7 bytes, more than one chunk.
  const std::string content(3 * (1 << 20) + 7, 'x');  // more than one chunk
  d.WriteFile("big.txt", content);
  ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);
  std::size_t first = 0, second = 0;
  // Sums chunk sizes until an empty chunk marks the end; a Read giving nullopt counts as failure.
  const auto count = [](RewriteIo& io, std::size_t& n) {
    while (const auto chunk = io.Read()) {
      if (chunk->empty()) return true;
      n += chunk->size();
    }
    return false;
  };
  const FileStatus s = fs.ReadThrough(NativePath(d / "big.txt"), [&](RewriteIo& io) {
    // Two full passes with a Rewind between must each see every byte; the write after them must
    // not reach the file.
    if (!count(io, first) || !io.Rewind() || !count(io, second)) return FileStatus::Failed;
    io.Write("dropped");
    return FileStatus::Done;
  });
  EXPECT_EQ(s, FileStatus::Done);
  EXPECT_EQ(first, content.size());
  EXPECT_EQ(second, content.size());
  EXPECT_EQ(d.ReadFile("big.txt"), content);  // written is dropped
  // A FIFO is refused without blocking on it.
  EXPECT_EQ(fs.ReadThrough(NativePath(d / "fifo"), [](RewriteIo&) { return FileStatus::Done; }),
            FileStatus::NotRegular);
}
