#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <tuple>

#include "FakeFileSystem.h"
#include "Gb.h"
#include "TempDir.h"
#include "platform/PosixFileSystem.h"
#include "pages/ListExecution.h"
#include "run/Journal.h"
#include "run/JsonRecord.h"
#include "run/Undo.h"
#include "text/Codec.h"

using namespace ulmaro;

namespace {

// Points the journal at a fresh state directory for the test's lifetime.
class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_STATE_HOME");
    if (old) saved_ = old;
    hadOld_ = old != nullptr;
    ::setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    journalDir_ = DefaultJournalDirectory();
  }
  void TearDown() override {
    if (hadOld_) ::setenv("XDG_STATE_HOME", saved_.c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
  }

  std::unique_ptr<Journal> Begin(FileSystem& fs, Frontend f = Frontend::Cli) {
    std::string error;
    auto j = Journal::Begin(fs, journalDir_, RunHeader{f, "replace \"a\" → \"b\"", {}}, &error);
    EXPECT_TRUE(j) << error;
    return j;
  }

  std::vector<RunSummary> Runs(std::vector<std::string>* warnings = nullptr) {
    return ListRuns(journalDir_, warnings);
  }

  UndoReport Undo(FileSystem& fs, const std::string& id = {}, bool apply = true) {
    UndoOptions o;
    o.apply = apply;
    o.frontend = Frontend::Cli;
    return UndoRun(fs, journalDir_, id, o);
  }

  TempDir state_;
  NativePath journalDir_;
  PosixFileSystem fs_;

 private:
  std::string saved_;
  bool hadOld_ = false;
};

// Every entry of a directory tree with its contents, to compare states.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = e.path().string().substr(root.size());
    if (e.is_directory()) {
      out[rel] = "<dir>";
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}

// Renames native names the way the execution does, journaled.
void RenameJournaled(FileSystem& fs, RunObserver& j, const std::string& directory,
                     const std::string& oldName, const std::string& newName) {
  const NativePath dir(directory);
  const NativeName from(oldName), to(newName);
  ASSERT_TRUE(j.BeforeRename(dir, from, to));
  j.AfterRename(fs.RenameNoReplace(JoinPath(dir, from), JoinPath(dir, to)));
}

}  // namespace

TEST_F(JournalTest, OddNamesRoundTripExactlyAndUndo) {
  TempDir d;
  const std::string odd[][2] = {
      {"bad\xFF\xFE.txt", "still\xC3(bad"},          // invalid UTF-8 both ways
      {"line\nbreak", "tab\tquote\"back\\slash\x01\x7F"},
      {std::string(255, 'x'), std::string(254, 'y') + "\xE4"},  // 255 bytes, cut character
      {"中文.txt", "{\"base64\":\"AA==\"}"},         // looks like our own escape
  };
  for (const auto& p : odd) d.WriteFile(p[0], p[0]);
  const auto before = Snapshot(d.path());

  auto j = Begin(fs_);
  for (const auto& p : odd) RenameJournaled(fs_, *j, d.path(), p[0], p[1]);
  j->BackupMade(d / odd[0][0], d / "bak\xFF");
  ASSERT_TRUE(j->Finish());

  struct stat st;
  ASSERT_EQ(::stat(journalDir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(j->FilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(j->FilePath().bytes().rfind(state_.path() + "/ulmaro/journal/", 0), 0u);

  std::string reason;
  const auto run = ReadJournalRun(j->FilePath(), &reason);
  ASSERT_TRUE(run) << reason;
  EXPECT_EQ(run->end, RunEnd::Complete);
  EXPECT_EQ(run->frontend, "cli");
  EXPECT_EQ(run->rule, "replace \"a\" → \"b\"");
  ASSERT_EQ(run->rows.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(run->rows[i].dir, d.native());
    EXPECT_EQ(run->rows[i].from, NativeName(odd[i][0]));
    EXPECT_EQ(run->rows[i].to, NativeName(odd[i][1]));
    EXPECT_EQ(run->rows[i].outcome, RowOutcome::Renamed);
    EXPECT_EQ(run->rows[i].before, fs_.Identify(d / odd[i][1]));
  }
  ASSERT_EQ(run->backups.size(), 1u);
  EXPECT_EQ(run->backups[0].to, d / "bak\xFF");

  // Each record is one line a script can split on.
  std::ifstream in(j->FilePath().bytes(), std::ios::binary);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) ++lines;
  EXPECT_EQ(lines, 1 + 4 * 2 + 1 + 1);

  const auto report = Undo(fs_);
  EXPECT_EQ(report.restored, 4u);
  EXPECT_EQ(Snapshot(d.path()), before);
}

TEST_F(JournalTest, UndoOfChainsAndSwapsRestoresEveryNameAndTwiceDoesNothing) {
  TempDir d;
  for (const char* n : {"a", "b", "m", "p", "q", "keep"}) d.WriteFile(n, n);
  d.MakeDir("docs");
  d.WriteFile("docs/in", "in");
  const auto before = Snapshot(d.path());
  RenameQueue q = {
      QueueRow(d.path(), "b", "c"),   // frees b ...
      QueueRow(d.path(), "a", "b"),   // ... for a
      QueueRow(d.path(), "m", "n"),   // one entry twice: m → n → o
      QueueRow(d.path(), "n", "o"),
      QueueRow(d.path(), "p", "t"),   // swap p and q through t
      QueueRow(d.path(), "q", "p"),
      QueueRow(d.path(), "t", "q"),
      QueueRow(d.path(), "keep", "c"),  // taken: fails, must stay untouched by undo
      QueueRow(d.path(), "keep", "keep"),
      QueueRow(d.path(), "docs", "文档"),
      QueueRow(d.path() + "/文档", "in", "里"),
  };
  auto j = Begin(fs_, Frontend::Window);
  ExecuteQueue(q, false, fs_, nullptr, j.get());
  ASSERT_TRUE(j->Finish());
  const std::string runId = j->Id();
  const auto after = Snapshot(d.path());
  EXPECT_EQ(d.ReadFile("p"), "q");
  EXPECT_EQ(d.ReadFile("o"), "m");

  const auto preview = Undo(fs_, "", false);
  EXPECT_EQ(preview.restored, 9u);
  EXPECT_EQ(preview.skipped, 0u);
  EXPECT_EQ(Snapshot(d.path()), after);  // a preview changes nothing
  EXPECT_EQ(Runs().size(), 1u);          // and journals nothing

  std::vector<std::string> order;
  UndoOptions o;
  o.apply = true;
  o.onRow = [&](const UndoRow& r) { order.push_back(r.from.bytes() + ">" + r.to.bytes()); };
  const auto report = UndoRun(fs_, journalDir_, runId.substr(0, 18), o);
  EXPECT_EQ(report.error, "");
  EXPECT_EQ(report.restored, 9u);
  EXPECT_EQ(order.front(), "里>in");
  EXPECT_EQ(order.back(), "c>b");
  EXPECT_EQ(Snapshot(d.path()), before);

  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].id, report.undoRunId);
  EXPECT_EQ(runs[0].undoes, runId);
  EXPECT_EQ(runs[1].undoneBy, report.undoRunId);
  EXPECT_EQ(runs[1].rows, 11u);
  EXPECT_EQ(runs[1].renamed, 9u);  // keep → keep renamed nothing
  EXPECT_EQ(runs[1].failed, 1u);
  EXPECT_EQ(runs[1].directory, d.native());
  EXPECT_EQ(runs[1].frontend, "window");

  const auto again = Undo(fs_, runId);
  EXPECT_EQ(again.alreadyUndoneBy, report.undoRunId);
  EXPECT_TRUE(again.rows.empty());
  EXPECT_EQ(Snapshot(d.path()), before);
  EXPECT_EQ(Runs().size(), 2u);

  // Without an id there is nothing left: an undo is redone only by its id.
  const auto bare = Undo(fs_);
  EXPECT_TRUE(bare.nothingToUndo);
  EXPECT_TRUE(bare.rows.empty());
  EXPECT_EQ(Snapshot(d.path()), before);
  // The undo is a run like any other: undoing it redoes the renames, and
  // the first run can then be undone once more.
  EXPECT_EQ(Undo(fs_, report.undoRunId).restored, 9u);
  EXPECT_EQ(Snapshot(d.path()), after);
  EXPECT_EQ(Runs()[2].undoneBy, "");
  EXPECT_EQ(Undo(fs_, runId).restored, 9u);
  EXPECT_EQ(Snapshot(d.path()), before);
}

TEST_F(JournalTest, RowsChangedSinceTheRunAreSkippedNeverForced) {
  TempDir d;
  for (const char* n : {"moved", "replaced", "blocked", "fine"}) d.WriteFile(n, n);
  RenameQueue q = {
      QueueRow(d.path(), "moved", "moved2"),
      QueueRow(d.path(), "replaced", "replaced2"),
      QueueRow(d.path(), "blocked", "blocked2"),
      QueueRow(d.path(), "fine", "fine2"),
  };
  auto j = Begin(fs_);
  ExecuteQueue(q, false, fs_, nullptr, j.get());
  j->Finish();

  ASSERT_EQ(::rename((d / "moved2").c_str(), (d / "elsewhere").c_str()), 0);
  ASSERT_EQ(::unlink((d / "replaced2").c_str()), 0);
  d.WriteFile("replaced2", "new file, same name");
  d.WriteFile("blocked", "someone took the old name");

  std::map<std::string, UndoStatus> seen;
  UndoOptions o;
  o.apply = true;
  o.onRow = [&](const UndoRow& r) { seen[r.to.bytes()] = r.status; };
  const auto report = UndoRun(fs_, journalDir_, "", o);
  EXPECT_EQ(seen, (std::map<std::string, UndoStatus>{{"moved", UndoStatus::Gone},
                                                     {"replaced", UndoStatus::Replaced},
                                                     {"blocked", UndoStatus::OldNameTaken},
                                                     {"fine", UndoStatus::Restored}}));
  EXPECT_EQ(report.restored, 1u);
  EXPECT_EQ(report.skipped, 3u);
  EXPECT_EQ(d.ReadFile("elsewhere"), "moved");
  EXPECT_EQ(d.ReadFile("replaced2"), "new file, same name");
  EXPECT_FALSE(d.Exists("replaced"));
  EXPECT_EQ(d.ReadFile("blocked"), "someone took the old name");
  EXPECT_EQ(d.ReadFile("blocked2"), "blocked");
  EXPECT_EQ(d.ReadFile("fine"), "fine");
}

TEST_F(JournalTest, ARenameThatCannotBeJournaledDoesNotHappen) {
  TempDir d;
  d.WriteFile("a", "a");
  auto j = Begin(fs_);
  RenameQueue q = {QueueRow(d.path(), "a", "b")};
  {
    struct stat st;
    ASSERT_EQ(::stat(j->FilePath().c_str(), &st), 0);
    FileSizeLimit limit(static_cast<unsigned long>(st.st_size));
    ExecuteQueue(q, false, fs_, nullptr, j.get());
  }
  EXPECT_EQ(q[0].Result, RowResult::Failed);
  EXPECT_TRUE(d.Exists("a"));
  EXPECT_FALSE(d.Exists("b"));
}

TEST_F(JournalTest, FinishFailsWhenTheEndRecordCannotBeWritten) {
  auto j = Begin(fs_);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The file may grow no further: the end record finds no room.
    struct stat st;
    if (::stat(j->FilePath().c_str(), &st) != 0) ::_exit(2);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(st.st_size), static_cast<rlim_t>(st.st_size)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    ::_exit(j->Finish() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(j->Finish());  // here the end record went in
}

TEST_F(JournalTest, RenameByListIsJournaledWithItsBackups) {
  TempDir d;
  d.WriteFile("a.txt", "a");
  d.WriteFile("b.txt", "b");
  RenameQueue q = {QueueRow(d.path(), "a.txt"), QueueRow(d.path(), "b.txt")};
  auto j = Begin(fs_, Frontend::Window);
  RenameByList(q, {"a.txt", "b.txt"}, {"b", "c"}, true, fs_, nullptr, j.get());
  j->Finish();
  EXPECT_EQ(d.ReadFile("c.txt"), "b");
  std::string reason;
  const auto run = ReadJournalRun(j->FilePath(), &reason);
  ASSERT_TRUE(run) << reason;
  ASSERT_EQ(run->rows.size(), 2u);
  EXPECT_EQ(run->rows[0].outcome, RowOutcome::Failed);  // b.txt was still there
  EXPECT_EQ(run->rows[0].reason, "exists");
  EXPECT_EQ(run->rows[1].outcome, RowOutcome::Renamed);
  // The failed row's backup went again, and the journal never heard of it.
  ASSERT_EQ(run->backups.size(), 1u);
  EXPECT_EQ(run->backups[0].to, d / "b~bak.txt");
  EXPECT_FALSE(d.Exists("a~bak.txt"));

  EXPECT_EQ(Undo(fs_).restored, 1u);
  EXPECT_EQ(d.ReadFile("b.txt"), "b");
  EXPECT_EQ(d.ReadFile("a.txt"), "a");
  EXPECT_TRUE(d.Exists("b~bak.txt"));  // backups are the user's files now
}

namespace {

// Kills its own process at one chosen moment of row `at`: after its intent
// is written (0), after the rename before its outcome (1), or after both (2).
class KillAt : public RunObserver {
 public:
  KillAt(Journal& j, std::size_t at, int moment) : j_(j), at_(at), moment_(moment) {}
  bool BeforeRenames(std::span<const RenameIntent> intents) override {
    const bool ok = j_.BeforeRenames(intents);
    announced_ += intents.size();
    if (n_ == at_ && moment_ == 0) ::raise(SIGKILL);
    return ok;
  }
  void AfterRename(RenameStatus s) override {
    if (n_ == at_ && moment_ == 1) ::raise(SIGKILL);
    j_.AfterRename(s);
    if (n_ == at_ && moment_ == 2) ::raise(SIGKILL);
    // Announced with an earlier row: its intent is written already.
    if (++n_ == at_ && at_ < announced_ && moment_ == 0) ::raise(SIGKILL);
  }
  void BackupMade(const NativePath& from, const NativePath& to) override {
    j_.BackupMade(from, to);
  }

 private:
  Journal& j_;
  std::size_t at_, n_ = 0, announced_ = 0;
  int moment_;
};

}  // namespace

TEST_F(JournalTest, KilledRunIsUndoneToExactlyTheStartingNames) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir d;
    // A chain that shifts every name up by one (each target freed by the
    // row before), so a wrong order or a wrong guess shows at once.
    const int n = round < 6 ? 60 : 3000;
    char name[32];
    for (int i = 0; i < n; ++i) {
      std::snprintf(name, sizeof name, "f%04d", i);
      d.WriteFile(name, name);
    }
    const auto before = Snapshot(d.path());
    RenameQueue q;
    for (int i = n - 1; i >= 0; --i) {
      char to[32];
      std::snprintf(name, sizeof name, "f%04d", i);
      std::snprintf(to, sizeof to, "f%04d", i + 1);
      q.push_back(QueueRow(d.path(), name, to));
    }
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    const int moment = std::uniform_int_distribution<int>(0, 2)(rng);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto j = Journal::Begin(fs_, journalDir_, RunHeader{Frontend::Cli, "shift", {}}, nullptr);
      if (!j || ::write(ready[1], "r", 1) != 1) ::_exit(3);
      if (round < 6) {
        KillAt killer(*j, at, moment);
        ExecuteQueue(q, false, fs_, nullptr, &killer);
      } else {
        ExecuteQueue(q, false, fs_, nullptr, j.get());
      }
      j->Finish();
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);  // the run has begun
    ::close(ready[0]);
    if (round >= 6) {
      ::usleep(std::uniform_int_distribution<unsigned>(1000, 40000)(rng));
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (round < 6) {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }

    const auto runs = Runs();
    ASSERT_FALSE(runs.empty());
    ASSERT_EQ(runs[0].rule, "shift");
    // A kill during the final fdatasync finds the end record written already.
    if (WIFSIGNALED(status) && !(round >= 6 && runs[0].end == RunEnd::Complete)) {
      EXPECT_EQ(runs[0].end, RunEnd::Interrupted);
      if (round % 2 == 1) {
        // A record cut short by the kill (a full disk can do this too).
        std::ofstream(runs[0].file.bytes(), std::ios::app | std::ios::binary) << "{\"op\":\"renamed\",\"ro";
      }
    }
    if (round < 6) {
      // Rows after it may have been announced with it.
      EXPECT_GE(runs[0].rows, at + 1);
    }

    const auto report = Undo(fs_, runs[0].id);
    EXPECT_EQ(report.error, "");
    EXPECT_EQ(report.skipped, 0u);
    EXPECT_EQ(Snapshot(d.path()), before);
  }
}

// Long runs rename on a thread of their own while the journal and the
// report go on; chains, swaps, taken targets, refused names and runs of
// rows in two directories must come out exactly as renaming row by row on
// one thread does.
TEST_F(JournalTest, RunOnItsOwnThreadEndsAsOneRowAfterAnother) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::vector<std::string> pool;
  for (int i = 0; i < 1500; ++i) pool.push_back((i % 3 ? "n" : "文件") + std::to_string(i));
  struct Pair {
    bool inSub;  // in the sub-directory "sub"
    std::string from, to;
  };
  std::vector<Pair> pairs;
  for (int i = 0; i < 1200; ++i) pairs.push_back({false, pool[i], "新" + pool[i]});  // long plans
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  for (int i = 0; i < 1300; ++i) {
    const std::string& from = rng() % 3 ? pool[pick(rng)] : "新" + pool[pick(rng)];
    // Runs of 100 rows take turns between the two directories.
    pairs.push_back({i / 100 % 2 == 1, from, rng() % 50 == 0 ? "bad/name" : pool[pick(rng)]});
  }

  struct Outcome {
    std::vector<std::pair<RowResult, RenameStatus>> rows;
    std::map<std::string, std::string> disk;
    // Each row's recorded entry as the name it was created under.
    std::vector<std::tuple<bool, std::string, std::string, RowOutcome, std::string, std::string>> journal;
  };
  const auto run = [&](bool ownThread) {
    TempDir d;
    std::map<std::uint64_t, std::string> born;
    d.MakeDir("sub");
    for (const std::string& where : {std::string(), std::string("sub/")})
      for (int i = 0; i < (where.empty() ? 1000 : 500); ++i) {
        d.WriteFile(where + pool[i], pool[i]);
        struct stat st;
        EXPECT_EQ(::lstat((d.path() + "/" + where + pool[i]).c_str(), &st), 0);
        born[st.st_ino] = where + pool[i];
      }
    RenameQueue q;
    for (const Pair& p : pairs) q.push_back(QueueRow(d.path() + (p.inSub ? "/sub" : ""), p.from, p.to));
    PosixFileSystem fs;
    fs.concurrentCalls = ownThread;
    auto j = Begin(fs);
    ExecuteQueue(q, false, fs, nullptr, j.get());
    EXPECT_TRUE(j->Finish());
    Outcome o;
    for (const QueueItem& row : q) o.rows.emplace_back(row.Result, row.Failure);
    o.disk = Snapshot(d.path());
    std::string reason;
    const auto read = ReadJournalRun(j->FilePath(), &reason);
    EXPECT_TRUE(read) << reason;
    if (read)
      for (const JournalRow& r : read->rows)
        o.journal.emplace_back(r.dir.view().ends_with("/sub"), r.from.bytes(), r.to.bytes(), r.outcome,
                               r.reason, r.before ? born[r.before->inode] : "-");
    return o;
  };
  const Outcome one = run(false), own = run(true);
  ASSERT_EQ(own.rows.size(), one.rows.size());
  for (std::size_t i = 0; i < one.rows.size(); ++i) ASSERT_EQ(own.rows[i], one.rows[i]) << "row " << i;
  EXPECT_TRUE(own.disk == one.disk);
  ASSERT_EQ(own.journal.size(), one.journal.size());
  for (std::size_t i = 0; i < one.journal.size(); ++i)
    ASSERT_TRUE(own.journal[i] == one.journal[i]) << "journal row " << i;
  EXPECT_EQ(one.journal.size(), pairs.size() - std::count_if(pairs.begin(), pairs.end(), [](const Pair& p) {
                                   return p.to == "bad/name";
                                 }));
}

// A stop asked on the renaming thread: the rows before it are renamed and
// told, those from it on stay as they were, and undo restores every name.
TEST_F(JournalTest, StopLeavesTheRestUntriedAndUndoable) {
  TempDir d;
  char name[32], to[32];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(name, sizeof name, "f%04d", i);
    d.WriteFile(name, name);
  }
  const auto before = Snapshot(d.path());
  RenameQueue q;
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(name, sizeof name, "f%04d", i);
    std::snprintf(to, sizeof to, "g%04d", i);
    q.push_back(QueueRow(d.path(), name, to));
  }
  auto j = Begin(fs_);
  const auto report =
      ExecuteQueue(q, false, fs_, nullptr, j.get(), [](std::size_t row) { return row < 1700; });
  EXPECT_TRUE(j->Finish(report.stopped));
  EXPECT_TRUE(report.stopped);
  for (std::size_t i = 0; i < q.size(); ++i) {
    std::snprintf(name, sizeof name, "f%04zu", i);
    std::snprintf(to, sizeof to, "g%04zu", i);
    ASSERT_EQ(q[i].Result, i < 1700 ? RowResult::Succeeded : RowResult::None) << i;
    ASSERT_EQ(d.Exists(i < 1700 ? to : name), true) << i;
  }
  const auto runs = Runs();
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs[0].end, RunEnd::Stopped);
  EXPECT_EQ(runs[0].renamed, 1700u);
  EXPECT_EQ(runs[0].failed, 0u);
  EXPECT_EQ(Undo(fs_).restored, 1700u);
  EXPECT_EQ(Snapshot(d.path()), before);
}

namespace {
// Renames as the system does, but throws at one name.
class ThrowsAt : public PosixFileSystem {
 public:
  explicit ThrowsAt(std::string name) : name_(std::move(name)) {}
  std::unique_ptr<DirectoryRenamer> RenamerIn(const NativePath& dir) override {
    struct Renamer : DirectoryRenamer {
      std::unique_ptr<DirectoryRenamer> inner;
      std::string at;
      RenameStatus Rename(NativeZView from, NativeZView to) override {
        if (from.bytes() == at) throw std::runtime_error("no memory");
        return inner->Rename(from, to);
      }
    };
    auto r = std::make_unique<Renamer>();
    r->inner = PosixFileSystem::RenamerIn(dir);
    r->at = name_;
    return r;
  }

 private:
  std::string name_;
};
}  // namespace

// What a rename throws on the renaming thread reaches the run's caller, as
// it would on one thread: the rows before it are renamed and told, it and
// those after stay as they were.
TEST_F(JournalTest, ThrownOnTheRenamingThreadReachesTheCaller) {
  TempDir d;
  char name[32], to[32];
  RenameQueue q;
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(name, sizeof name, "f%04d", i);
    std::snprintf(to, sizeof to, "g%04d", i);
    d.WriteFile(name, name);
    q.push_back(QueueRow(d.path(), name, to));
  }
  ThrowsAt fs("f0700");
  auto j = Begin(fs);
  EXPECT_THROW(ExecuteQueue(q, false, fs, nullptr, j.get()), std::runtime_error);
  EXPECT_EQ(q[699].Result, RowResult::Succeeded);
  EXPECT_EQ(q[700].Result, RowResult::None);
  EXPECT_TRUE(d.Exists("g0699"));
  EXPECT_TRUE(d.Exists("f0700"));
  EXPECT_TRUE(d.Exists("f0999"));
  j.reset();  // ends as aborted
  EXPECT_EQ(Undo(fs_).restored, 700u);
  EXPECT_TRUE(d.Exists("f0000"));
}

TEST_F(JournalTest, KeepsTheNewestHundredRuns) {
  FakeFileSystem fake;
  std::filesystem::create_directories(journalDir_.bytes());
  std::ofstream(journalDir_.bytes() + "/README") << "not ours, never pruned";
  std::string first;
  for (int i = 0; i < 105; ++i) {
    auto j = Begin(fake);
    if (i == 0) first = j->Id();
    j->Finish();
  }
  // A long run, so that the listing takes its figures from the end record.
  fake.AddDir("/d");
  auto j = Begin(fake);
  for (int i = 0; i < 2000; ++i) {
    fake.AddFile("/d/f" + std::to_string(i));
    RenameJournaled(fake, *j, "/d", "f" + std::to_string(i), "g" + std::to_string(i));
  }
  j->Finish();
  std::vector<std::string> warnings;
  const auto runs = Runs(&warnings);
  ASSERT_EQ(runs.size(), kJournalRunsKept);
  EXPECT_EQ(runs[0].id, j->Id());
  EXPECT_EQ(runs[0].rows, 2000u);
  EXPECT_EQ(runs[0].renamed, 2000u);
  EXPECT_EQ(runs[0].directory, "/d"_native);
  for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_LT(runs[i].id, runs[i - 1].id);
  EXPECT_FALSE(FindRun(runs, first));
  EXPECT_TRUE(std::filesystem::exists(journalDir_.bytes() + "/README"));
  EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(JournalTest, ForeignAndCorruptFilesAreSkippedWithAWarning) {
  TempDir d;
  d.WriteFile("a", "a");
  auto j = Begin(fs_);
  RenameJournaled(fs_, *j, d.path(), "a", "b");
  j->Finish();
  const std::string good = j->Id();
  std::string text;
  {
    std::ifstream in(j->FilePath().bytes(), std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto put = [&](const std::string& id, const std::string& content) {
    std::ofstream(journalDir_.bytes() + "/" + id + ".jsonl", std::ios::binary) << content;
  };
  const std::string header = text.substr(0, text.find('\n') + 1);
  const auto swapId = [&](std::string s, const std::string& id) {
    return s.replace(s.find(good), good.size(), id);
  };
  put("20000101-000000-000001", "garbage\n");
  put("20000101-000000-000002", "{\"ulmaro-journal\":3,\"id\":\"20000101-000000-000002\"}\n");
  put("20000101-000000-000003", text);  // a copy under another name
  std::string broken = swapId(text, "20000101-000000-000004");
  broken.replace(broken.find("\"op\":\"renamed\""), 14, "\"op\":\"renamex\"");
  put("20000101-000000-000005", swapId(header, "20000101-000000-000005") +
                                    "{\"op\":\"renamed\",\"row\":0}\n");  // outcome without rename
  put("20000101-000000-000004", broken);
  put("20000101-000000-000006", "");

  std::vector<std::string> warnings;
  const auto runs = Runs(&warnings);
  ASSERT_EQ(runs.size(), 7u);  // the damaged ones are listed as such
  EXPECT_EQ(runs[0].id, good);
  EXPECT_EQ(runs[0].damaged, "");
  for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_NE(runs[i].damaged, "") << runs[i].id;
  EXPECT_EQ(warnings.size(), 6u);
  for (const auto& w : warnings) EXPECT_NE(w.find("/20000101-000000-00000"), std::string::npos) << w;

  const auto report = Undo(fs_, "20000101-000000-000004");
  EXPECT_NE(report.error, "");
  EXPECT_TRUE(d.Exists("b"));
}

TEST(JsonRecord, ReadsOnlyWellFormedRecords) {
  const auto name = [](const char* line) -> std::optional<std::string> {
    const auto r = ParseJsonRecord(line);
    if (!r) return std::nullopt;
    const auto* n = NameField(*r, "n");
    return n ? std::optional<std::string>(*n) : std::nullopt;
  };
  EXPECT_EQ(name(R"({"n":"a\u00e9\ud83d\ude00\n\/"})"), "a\xC3\xA9\xF0\x9F\x98\x80\n/");
  EXPECT_EQ(name(R"( { "n" : {"base64":"/w=="} } )"), "\xFF");
  EXPECT_EQ(name(R"({"n":{"base64":""}})"), "");
  for (const char* bad : {R"({"n":"\ud83d"})",             // lone surrogate
                          R"({"n":"a","n":"b"})",          // a key twice
                          R"({"n":{"base64":"/x=="}})",    // not the canonical spelling
                          R"({"n":{"base64":"/w=="},})",   // trailing comma
                          R"({"n":{"b64":"/w=="}})",
                          R"({"n":{"base64":{"base64":""}}})",
                          "{\"n\":\"a\x01\"}",             // raw control character
                          "{\"n\":\"\xFF\"}",              // raw invalid UTF-8
                          R"({"n":01})", R"({"n":18446744073709551616})", R"({"n":"a"} x)"})
    EXPECT_FALSE(ParseJsonRecord(bad)) << bad;

  std::string line = "{\"x\":1";
  const std::string names[] = {"\xFF\xFE", "\"\\\n\x7F", "中", std::string(1, '\0')};
  for (std::size_t i = 0; i < 4; ++i) {
    AppendJsonKey(line, ("k" + std::to_string(i)).c_str());
    AppendJsonName(line, names[i]);
  }
  line += "}";
  const auto r = ParseJsonRecord(line);
  ASSERT_TRUE(r) << line;
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(*NameField(*r, "k" + std::to_string(i)), names[i]);
  EXPECT_EQ(*CountField(*r, "x"), 1u);
}

TEST_F(JournalTest, IdentitiesFromAListingStayRightThroughChains) {
  TempDir d;
  for (const char* n : {"a", "b", "keep"}) d.WriteFile(n, n);
  const auto before = Snapshot(d.path());
  // The listing's identities, read before the run as the command line does.
  const auto listing = fs_.ListDirectory(d.native());
  ASSERT_TRUE(listing && !listing->empty());
  const auto base = fs_.ListingIdentity(d.native(), listing->front());
  if (!base) GTEST_SKIP() << "this volume's listings give no identities";
  std::map<NativeName, FileId> listed;
  for (const DirEntry& e : *listing) listed[e.name] = FileId{base->device, e.inode, 0, base->bornBy};
  RenameQueue q = {
      QueueRow(d.path(), "b", "x"),  // b's entry leaves ...
      QueueRow(d.path(), "a", "b"),  // ... a's takes its name ...
      QueueRow(d.path(), "b", "y"),  // ... and moves on: not the entry listed as b
  };
  auto j = Begin(fs_, Frontend::Cli);
  ExecuteQueue(q, false, fs_, nullptr, j.get(), {},
               [&](std::size_t i) -> std::optional<std::optional<FileId>> {
                 return listed.at(*GbToNative(q[i].OriginalName));
               });
  ASSERT_TRUE(j->Finish());
  EXPECT_EQ(d.ReadFile("y"), "a");

  const auto report = Undo(fs_);
  EXPECT_EQ(report.restored, 3u);
  EXPECT_EQ(report.skipped, 0u);
  EXPECT_EQ(Snapshot(d.path()), before);
}

TEST(SameEntry, BirthTimesAndBounds) {
  const FileId exact{1, 2, 500, 0}, bound{1, 2, 0, 500}, bare{1, 2, 0, 0};
  struct Case {
    FileId recorded;
    std::optional<FileId> now;
    bool same;
  } cases[] = {
      {exact, FileId{1, 2, 500}, true},
      {exact, FileId{1, 2, 501}, false},  // a new entry under a reused number
      {exact, FileId{1, 3, 500}, false},
      {exact, FileId{2, 2, 500}, false},
      {exact, std::nullopt, false},
      {bound, FileId{1, 2, 499}, true},
      {bound, FileId{1, 2, 500}, true},
      {bound, FileId{1, 2, 501}, false},  // born after the listing
      {bound, FileId{1, 2, 0}, true},     // a volume without birth times
      {bare, FileId{1, 2, 999}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SameEntry(c.recorded, c.now), c.same)
        << c.recorded.birth << "/" << c.recorded.bornBy << " vs " << (c.now ? c.now->birth : 0);
}

TEST_F(JournalTest, ALongRunTakesIdentitiesFromOneListingAndUndoesThroughChains) {
  TempDir d;
  for (int i = 0; i < 80; ++i) d.WriteFile("f" + std::to_string(i), std::to_string(i));
  const auto before = Snapshot(d.path());
  RenameQueue q = {
      QueueRow(d.path(), "f0", "x"),   // f0's entry leaves ...
      QueueRow(d.path(), "f1", "f0"),  // ... f1's takes its name ...
      QueueRow(d.path(), "f0", "y"),   // ... and moves on: not the entry listed as f0
  };
  for (int i = 2; i < 80; ++i) q.push_back(QueueRow(d.path(), "f" + std::to_string(i), "g" + std::to_string(i)));
  auto j = Begin(fs_, Frontend::Window);
  ExecuteQueue(q, false, fs_, nullptr, j.get());
  ASSERT_TRUE(j->Finish());
  EXPECT_EQ(d.ReadFile("y"), "1");
  const auto listing = fs_.ListDirectory(d.native());
  if (fs_.ListingIdentity(d.native(), listing->front())) {
    std::ifstream in(j->FilePath().bytes());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"born-by\""), std::string::npos);
  }

  const auto report = Undo(fs_);
  EXPECT_EQ(report.restored, 81u);
  EXPECT_EQ(report.skipped, 0u);
  EXPECT_EQ(Snapshot(d.path()), before);
}

namespace {
// Writes a run file by hand: the header of `id`, then `records`.
std::string HandRun(const std::string& id, const std::string& records, const std::string& extra = {}) {
  return "{\"ulmaro-journal\":2,\"id\":\"" + id +
         "\",\"time\":\"2030-01-01T00:00:00.000000Z\",\"unix\":1,\"version\":\"1\","
         "\"frontend\":\"cli\",\"rule\":\"r\"" + extra + "}\n" + records;
}
}  // namespace

// An undo cut short (stopped, killed) or blocked by a taken name leaves the
// run undoable; a bare undo then finishes it instead of redoing the undo.
TEST_F(JournalTest, AnUndoCutShortOrBlockedIsFinishedByTheNextBareUndo) {
  TempDir d;
  for (const char* n : {"a", "b", "c"}) d.WriteFile(n, n);
  RenameQueue q = {QueueRow(d.path(), "a", "A"), QueueRow(d.path(), "b", "B"),
                   QueueRow(d.path(), "c", "C")};
  auto j = Begin(fs_);
  ExecuteQueue(q, false, fs_, nullptr, j.get());
  ASSERT_TRUE(j->Finish());
  const std::string runId = j->Id();

  // Stopped after one row (C → c, the last row first).
  int asked = 0;
  UndoOptions o;
  o.apply = true;
  o.stop = [&] { return ++asked > 1; };
  const auto stopped = UndoRun(fs_, journalDir_, "", o);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_TRUE(d.Exists("c"));
  EXPECT_TRUE(d.Exists("B"));
  EXPECT_EQ(Runs()[1].undoneBy, "");

  // A kill: an undo journal without its end, one more row back by hand.
  ASSERT_EQ(::rename((d / "B").c_str(), (d / "b").c_str()), 0);
  d.WriteFile("a", "someone else");  // blocks the last row
  const auto blocked = Undo(fs_);
  EXPECT_EQ(blocked.runId, runId);
  EXPECT_EQ(blocked.restored, 2u);  // c and b, already back
  EXPECT_EQ(blocked.skipped, 1u);
  EXPECT_TRUE(d.Exists("A"));
  for (const auto& r : Runs()) EXPECT_EQ(r.undoneBy, "") << r.id;

  ASSERT_EQ(::unlink((d / "a").c_str()), 0);
  const auto finished = Undo(fs_);
  EXPECT_EQ(finished.runId, runId);
  EXPECT_EQ(finished.restored, 3u);
  EXPECT_EQ(finished.skipped, 0u);
  EXPECT_EQ(d.ReadFile("a"), "a");
  EXPECT_EQ(Runs().back().undoneBy, finished.undoRunId);
  EXPECT_TRUE(Undo(fs_).nothingToUndo);
}

TEST_F(JournalTest, AnInterruptedUndoLeavesItsRunUndoable) {
  TempDir d;
  d.WriteFile("a", "a");
  auto j = Begin(fs_);
  RenameJournaled(fs_, *j, d.path(), "a", "b");
  ASSERT_TRUE(j->Finish());
  const std::string runId = j->Id();
  {
    // An undo killed after its rename: no end record.
    std::string error;
    auto u = Journal::Begin(fs_, journalDir_, RunHeader{Frontend::Cli, "undo", runId}, &error);
    ASSERT_TRUE(u) << error;
    RenameJournaled(fs_, *u, d.path(), "b", "a");
    const std::string file = u->FilePath().bytes();
    std::string text;
    {
      std::ifstream in(file, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    u.reset();  // would end it as aborted; a kill leaves it as it was
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].end, RunEnd::Interrupted);
  EXPECT_EQ(runs[1].undoneBy, "");
  const auto again = Undo(fs_);
  EXPECT_EQ(again.runId, runId);  // not the undo itself
  ASSERT_EQ(again.rows.size(), 1u);
  EXPECT_EQ(again.rows[0].status, UndoStatus::AlreadyRestored);
  EXPECT_EQ(d.ReadFile("a"), "a");
  EXPECT_FALSE(d.Exists("b"));
  EXPECT_NE(Runs()[2].undoneBy, "");
}

TEST_F(JournalTest, ThePreviewTellsAnOldNameTakenByAnotherEntry) {
  TempDir d;
  d.WriteFile("a", "a");
  auto j = Begin(fs_);
  RenameJournaled(fs_, *j, d.path(), "a", "b");
  ASSERT_TRUE(j->Finish());
  d.WriteFile("a", "new");
  const auto preview = Undo(fs_, "", false);
  ASSERT_EQ(preview.rows.size(), 1u);
  EXPECT_EQ(preview.rows[0].status, UndoStatus::OldNameTaken);
  EXPECT_EQ(preview.skipped, 1u);
}

// A bare undo never passes a run it cannot undo for an older one, and passes
// over runs that renamed nothing.
TEST_F(JournalTest, ABareUndoTakesTheNewestRunThatChangedSomething) {
  TempDir d;
  d.WriteFile("a", "a");
  d.WriteFile("t.txt", "old text");
  auto first = Begin(fs_);
  RenameJournaled(fs_, *first, d.path(), "a", "b");
  ASSERT_TRUE(first->Finish());
  auto same = Begin(fs_);
  RenameJournaled(fs_, *same, d.path(), "t.txt", "t.txt");
  ASSERT_TRUE(same->Finish());
  EXPECT_EQ(Runs()[0].renamed, 0u);
  EXPECT_EQ(Undo(fs_, "", false).runId, first->Id());

  // Contents rewritten without a copy: refused, naming the run.
  auto content = Begin(fs_);
  d.WriteFile("t.txt", "new text");
  ASSERT_TRUE(content->Rewritten(d / "t.txt", {}));
  ASSERT_TRUE(content->Finish());
  EXPECT_EQ(Runs()[0].rewritten, 1u);
  const auto refused = Undo(fs_);
  EXPECT_NE(refused.error.find(content->Id()), std::string::npos) << refused.error;
  EXPECT_TRUE(d.Exists("b"));
}

TEST_F(JournalTest, AContentRunIsUndoneFromItsBackupsWhileTheFileIsUnchanged) {
  TempDir d;
  d.WriteFile("t.txt", "old");
  d.WriteFile("u.txt", "old u");
  d.WriteFile("stale~bak", "from long ago");
  auto j = Begin(fs_);
  for (const char* n : {"t.txt", "u.txt"}) {
    const std::string name = n;
    ASSERT_EQ(std::filesystem::copy_file(d.path() + "/" + name, d.path() + "/" + name + "~bak"), true);
    d.WriteFile(name, "new");
    ASSERT_TRUE(j->Rewritten(d / name, d / (name + "~bak")));
  }
  ASSERT_TRUE(j->Finish());
  d.WriteFile("u.txt", "edited since");
  const auto report = Undo(fs_);
  EXPECT_EQ(report.error, "");
  EXPECT_EQ(report.restored, 1u);
  EXPECT_EQ(report.skipped, 1u);
  EXPECT_EQ(d.ReadFile("t.txt"), "old");
  EXPECT_EQ(d.ReadFile("u.txt"), "edited since");
}

// Records that would lead undo out of the run's directory, or hold names a
// system call would cut short, make the whole run damaged: nothing is done.
TEST_F(JournalTest, RecordsThatLeaveTheirDirectoryDamageTheRun) {
  TempDir d;
  d.MakeDir("in");
  d.WriteFile("in/x", "x");
  d.WriteFile("escaped", "e");
  std::filesystem::create_directories(journalDir_.bytes());
  const std::string dir = "\"dir\":\"" + d.path() + "/in\"";
  const struct {
    std::string records;
  } cases[] = {
      {"{\"op\":\"rename\",\"row\":0," + dir + ",\"from\":\"../escaped\",\"to\":\"x\"}\n"},
      {"{\"op\":\"rename\",\"row\":0," + dir + ",\"from\":\"a\\u0000b\",\"to\":\"x\"}\n"},
      {"{\"op\":\"rename\",\"row\":0," + dir + ",\"from\":\"..\",\"to\":\"x\"}\n"},
      {"{\"op\":\"rename\",\"row\":0,\"dir\":\"" + d.path() + "/in/..\",\"from\":\"escaped\",\"to\":\"x\"}\n"},
      {"{\"op\":\"rename\",\"row\":0,\"dir\":\"in\",\"from\":\"escaped\",\"to\":\"x\"}\n"},
      {"{\"op\":\"rename\",\"row\":1," + dir + ",\"from\":\"q\",\"to\":\"x\"}\n"},  // out of order
      {"{\"op\":\"rename\",\"row\":0," + dir + ",\"from\":\"q\",\"to\":\"x\"}\n"
       "{\"op\":\"rename\",\"row\":0,\"from\":\"r\",\"to\":\"y\"}\n"},
      {"{\"op\":\"rename\",\"row\":0," + dir + ",\"from\":\"q\",\"to\":\"x\"}\n"
       "{\"op\":\"backup\",\"from\":\"/etc/hostname\",\"to\":\"/etc/hostname~bak\"}\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "20300101-000000-00000" + std::to_string(n++);
    std::ofstream(journalDir_.bytes() + "/" + id + ".jsonl", std::ios::binary)
        << HandRun(id, c.records + "{\"op\":\"renamed\",\"row\":0}\n");
    const auto runs = Runs();
    ASSERT_FALSE(runs.empty());
    EXPECT_NE(runs[0].damaged, "") << c.records;
    const auto report = Undo(fs_);
    EXPECT_NE(report.error.find(id), std::string::npos) << c.records;
    EXPECT_TRUE(d.Exists("in/x"));
    EXPECT_TRUE(d.Exists("escaped"));
    std::filesystem::remove(journalDir_.bytes() + "/" + id + ".jsonl");
  }
}

TEST_F(JournalTest, AJournalFolderThatIsALinkOrNotPrivateIsRefused) {
  TempDir elsewhere;
  const std::string state = journalDir_.bytes().substr(0, journalDir_.bytes().rfind('/'));
  std::filesystem::create_directories(state);
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), journalDir_.c_str()), 0);
  std::string error;
  EXPECT_FALSE(Journal::Begin(fs_, journalDir_, RunHeader{}, &error));
  EXPECT_NE(error, "");
  std::string refused;
  EXPECT_TRUE(ListRuns(journalDir_, nullptr, &refused).empty());
  EXPECT_NE(refused, "");
  EXPECT_NE(Undo(fs_).error, "");
  struct stat st;
  ASSERT_EQ(::stat(elsewhere.path().c_str(), &st), 0);
  const auto mode = st.st_mode & 07777;

  // A folder writable by others is refused, and its mode left as it was.
  ASSERT_EQ(::unlink(journalDir_.c_str()), 0);
  ASSERT_EQ(::mkdir(journalDir_.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(journalDir_.c_str(), 0777), 0);
  EXPECT_FALSE(Journal::Begin(fs_, journalDir_, RunHeader{}, &error));
  ASSERT_EQ(::stat(journalDir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0777u);
  ASSERT_EQ(::stat(elsewhere.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, mode);
  // One of this user's own, readable by others: used as it is.
  ASSERT_EQ(::chmod(journalDir_.c_str(), 0755), 0);
  EXPECT_TRUE(Journal::Begin(fs_, journalDir_, RunHeader{}, &error)) << error;
  ASSERT_EQ(::stat(journalDir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// An unfinished journal of any length is read one line at a time.
TEST_F(JournalTest, ALongUnfinishedJournalIsReadLineByLine) {
  std::filesystem::create_directories(journalDir_.bytes());
  const std::string id = "20300101-000000-000001";
  const std::string file = journalDir_.bytes() + "/" + id + ".jsonl";
  constexpr std::size_t kRows = 200000;
  {
    std::ofstream out(file, std::ios::binary);
    out << HandRun(id, "");
    for (std::size_t i = 0; i < kRows; ++i) {
      out << "{\"op\":\"rename\",\"row\":" << i << (i == 0 ? ",\"dir\":\"/d\"" : "")
          << ",\"from\":\"f" << i << "\",\"to\":\"g" << i << "\",\"dev\":1,\"ino\":" << i + 1 << "}\n";
      if (i % 2 == 0) out << "{\"op\":\"renamed\",\"row\":" << i << "}\n";
    }
  }
  ASSERT_GT(std::filesystem::file_size(file), 16u * OwnFileLines::kChunk);
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].damaged, "");
  EXPECT_EQ(runs[0].rows, kRows);
  EXPECT_EQ(runs[0].renamed, kRows / 2);
  EXPECT_EQ(runs[0].unsettled, kRows / 2);

  std::string error;
  auto lines = OwnFileLines::Open(AT_FDCWD, NativeName(file), &error);
  ASSERT_TRUE(lines) << error;
  std::size_t count = 0;
  std::string_view line;
  while (lines->Next(line)) ++count;
  EXPECT_EQ(lines->error(), "");
  EXPECT_EQ(count, 1 + kRows + kRows / 2);
  EXPECT_LE(lines->LargestBuffer(), 2 * OwnFileLines::kChunk);
}
