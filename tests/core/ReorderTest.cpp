/*
 * Tests how reorder runs are planned and carried out. DependencyOrder turns a RenameQueue into
 * steps in which a row waits only for the row that holds its new name, and one entry of each cycle
 * is parked under a swap name. ExecuteInDependencyOrder performs those steps on a real or fake
 * file system and records each row's result, the stops and any stranded entries. A forked child
 * killed at chosen steps checks that UndoRun, reading the journal, brings back every starting
 * name. The judge's verdicts are also compared between queue order and dependency order.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "FakeFileSystem.h"
#include "Gb.h"
#include "TempDir.h"
#include "platform/PosixFileSystem.h"
#include "platform/PrivateFiles.h"
#include "run/Journal.h"
#include "run/Reorder.h"
#include "run/Undo.h"
#include "verdict/Judge.h"
#include "verdict/JudgeRows.h"
#include "verdict/Reasons.h"

using namespace ulmaro;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Every row lands in the one directory `dir`, in the given order, which is the queue order
// DependencyOrder starts from.
RenameQueue Queue(const std::string& dir, const Pairs& pairs) {
  RenameQueue q;
  for (const auto& [from, to] : pairs) q.push_back(QueueRow(dir, from, to));
  return q;
}

std::vector<std::string> StepTexts(const RenameQueue& q) {
  std::vector<std::string> out;
  // Each step is written as "from>to" so a whole plan compares as one vector; the "T" passed here
  // reappears inside every expected swap name below.
  for (const OrderedStep& s : DependencyOrder(q, "T")) out.push_back(s.from + ">" + s.to);
  return out;
}

std::string Numbered(int i) {
  char name[32];
  // Zero-padding to four digits keeps names the same length, e.g. 7 gives "f0007.txt"; 32 bytes
  // leaves room for any int.
  std::snprintf(name, sizeof name, "f%04d.txt", i);
  return name;
}

}  // namespace

TEST(DependencyOrderTest, RowsWaitOnlyForTheRowHoldingTheirNewName) {
  // The swap name ends with the old name of the cycle's first row in queue order, as the "cycle
  // behind a free row" case shows with "-b". In "shift", 3>4 goes first because nothing holds 4,
  // then 2>3 and 1>2 as each target frees up. In "3-cycle", a is parked, which frees a for c, then
  // c for b, and the parked entry goes to b last. A row whose new name equals its old one waits
  // for nothing.
  const std::string swap = ".ulmaro-swap-T-a";
  struct Case {
    const char* what;
    Pairs rows;
    std::vector<std::string> steps;
  } cases[] = {
      {"free rows keep queue order", {{"a", "x"}, {"b", "y"}}, {"a>x", "b>y"}},
      {"shift", {{"1", "2"}, {"2", "3"}, {"3", "4"}}, {"3>4", "2>3", "1>2"}},
      {"a chain in order already", {{"3", "4"}, {"2", "3"}}, {"3>4", "2>3"}},
      {"swap", {{"a", "b"}, {"b", "a"}}, {"a>" + swap, "b>a", swap + ">b"}},
      {"3-cycle", {{"a", "b"}, {"b", "c"}, {"c", "a"}}, {"a>" + swap, "c>a", "b>c", swap + ">b"}},
      {"cycle behind a free row", {{"x", "y"}, {"b", "a"}, {"a", "b"}},
       {"x>y", "b>.ulmaro-swap-T-b", "a>b", ".ulmaro-swap-T-b>a"}},
      {"same new name twice: the second fails on disk", {{"a", "c"}, {"b", "c"}, {"c", "d"}},
       {"c>d", "a>c", "b>c"}},
      {"unchanged row", {{"a", "a"}, {"b", "a"}}, {"a>a", "b>a"}},
  };
  // SCOPED_TRACE labels any failure with the case's description.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(StepTexts(Queue("/d", c.rows)), c.steps);
  }

  // Rows of other directories never wait for each other.
  RenameQueue q = Queue("/d1", {{"a", "b"}});
  // The same name b in /d2 is a different entry, so queue order is kept.
  q.push_back(QueueRow("/d2", "b", "c"));
  EXPECT_EQ(StepTexts(q), (std::vector<std::string>{"a>b", "b>c"}));

  // A name read with marks never moves, so it frees nothing.
  q = Queue("/d", {{"a", "b"}, {"b", "c"}});
  // Marking row 1 leaves row 0 with nothing to wait for, so the plan stays in queue order.
  q[1].Undecodable = true;
  EXPECT_EQ(StepTexts(q), (std::vector<std::string>{"a>b", "b>c"}));

  // A swap name that would be too long names the row instead.
  const std::string longName(250, 'x');
  // Prefixing the 250-byte name would make the swap name too long, so it ends in the row index 0
  // instead.
  q = Queue("/d", {{longName, "y"}, {"y", longName}});
  const auto steps = DependencyOrder(q, "T");
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].to, ".ulmaro-swap-T-0");
  // This step only parks row 0; the row still has its move from the swap name to come, so the step
  // is not its last.
  EXPECT_FALSE(steps[0].last);
  // The index form must still be recognised as a swap name.
  EXPECT_TRUE(IsSwapName(NativeView(steps[0].to)));
}

namespace {

// SetUp saves XDG_STATE_HOME, points it at state_ and only then reads DefaultJournalDirectory, so
// every journal of a test lands in that test's own temporary directory. TearDown puts the old
// value back, or unsets the variable if there was none.
class ReorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_STATE_HOME");
    hadOld_ = old != nullptr;
    if (old) saved_ = old;
    ::setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    // This must come after setenv; read earlier, it would name the directory taken from the old
    // environment.
    journalDir_ = DefaultJournalDirectory();
  }
  void TearDown() override {
    if (hadOld_) ::setenv("XDG_STATE_HOME", saved_.c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
  }

  // A journal that fails to start is reported through EXPECT together with its error text, and the
  // null pointer is returned.
  std::unique_ptr<Journal> Begin() {
    std::string error;
    auto j = Journal::Begin(fs_, journalDir_, RunHeader{Frontend::Cli, "reorder", {}}, &error);
    EXPECT_TRUE(j) << error;
    return j;
  }

  // With apply set, the undo really renames the files back, reading the journals under
  // journalDir_.
  UndoReport Undo() {
    UndoOptions o;
    o.apply = true;
    o.frontend = Frontend::Cli;
    return UndoRun(fs_, journalDir_, "", o);
  }

  TempDir state_;
  NativePath journalDir_;
  PosixFileSystem fs_;

 private:
  std::string saved_;
  bool hadOld_ = false;
};

// Every name of a directory with its content.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

// Files named by the rows' old names, each holding its own name.
std::map<std::string, std::string> MakeFiles(const TempDir& d, const Pairs& rows) {
  // Each file holds its own old name, so after a run the content tells which row's file now sits
  // under each name.
  for (const auto& [from, to] : rows) d.WriteFile(from, from);
  return Snapshot(d.path());
}

// Row i goes to i+1, so only the last row's target f(n) is free and the plan runs from the end
// backwards.
Pairs Shift(int n) {
  Pairs p;
  for (int i = 0; i < n; ++i) p.emplace_back(Numbered(i), Numbered(i + 1));
  return p;
}
// For odd n the middle row keeps its name, e.g. for n=9 row 4 maps to 4; every other row forms a
// two-row swap.
Pairs Reverse(int n) {
  Pairs p;
  for (int i = 0; i < n; ++i) p.emplace_back(Numbered(i), Numbered(n - 1 - i));
  return p;
}
// i^1 pairs 0 with 1, 2 with 3 and so on, so an even n gives n/2 swaps.
Pairs SwapPairs(int n) {
  Pairs p;
  for (int i = 0; i < n; ++i) p.emplace_back(Numbered(i), Numbered(i ^ 1));
  return p;
}
// A single cycle over first..first+n-1 in which the last row goes back to the first, e.g.
// Rotate(3, 100) gives 100>101, 101>102 and 102>100.
Pairs Rotate(int n, int first = 0) {
  Pairs p;
  for (int i = 0; i < n; ++i) p.emplace_back(Numbered(first + i), Numbered(first + (i + 1) % n));
  return p;
}

}  // namespace

TEST_F(ReorderTest, ShiftsSwapsAndCyclesAllSucceedAndUndoBringsBackEveryName) {
  struct Case {
    const char* what;
    Pairs rows;
  } cases[] = {
      {"shift 1,000 by one", Shift(1000)},
      {"reverse a list", Reverse(9)},
      {"swap pairs", SwapPairs(10)},
      {"3-cycle", Rotate(3)},
      {"rotate 100", Rotate(100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const auto start = MakeFiles(d, c.rows);
    RenameQueue q = Queue(d.path(), c.rows);
    std::size_t lastDone = 0, calls = 0;
    bool monotonic = true;
    auto j = Begin();
    const ExecutionReport report = ExecuteInDependencyOrder(
        q, false, fs_,
        [&](std::size_t done, std::size_t total) {
          // Progress must be called once per row, with done rising by exactly one each time and
          // total staying the queue size.
          monotonic &= done == lastDone + 1 && total == q.size();
          lastDone = done;
          ++calls;
        },
        j.get());
    ASSERT_TRUE(j->Finish());
    EXPECT_TRUE(report.empty());
    EXPECT_FALSE(report.stopped);
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(calls, q.size());

    std::map<std::string, std::string> expected;
    // A file's content is its old name, so the new name maps to the old one.
    for (const auto& [from, to] : c.rows) expected[to] = from;
    EXPECT_EQ(Snapshot(d.path()), expected);
    for (std::size_t i = 0; i < q.size(); ++i) {
      EXPECT_EQ(q[i].Result, RowResult::Succeeded) << i;
      EXPECT_EQ(q[i].Failure, RenameStatus::Done) << i;
      // After a success the row's OriginalName holds its new name, so the row names the entry it
      // moved.
      EXPECT_EQ(q[i].OriginalName, G(c.rows[i].second)) << i;
    }

    const UndoReport undone = Undo();
    EXPECT_TRUE(undone.error.empty()) << undone.error;
    // Nothing skipped means every journaled step was reversed.
    EXPECT_EQ(undone.skipped, 0u);
    EXPECT_EQ(Snapshot(d.path()), start);
  }
}

TEST_F(ReorderTest, RowsThatCannotGoFailWithTheirReasonAndTheRestSucceed) {
  TempDir d;
  // 1→2→3→4 goes; x→taken hits a file no row moves; p→q→blocked fails
  // from its end, as the entry at q never leaves.
  const Pairs rows = {{"1", "2"}, {"x", "taken"}, {"2", "3"}, {"p", "q"}, {"3", "4"}, {"q", "blocked"}};
  MakeFiles(d, rows);
  d.WriteFile("taken", "taken");
  d.WriteFile("blocked", "blocked");
  RenameQueue q = Queue(d.path(), rows);
  auto j = Begin();
  // No progress callback is given here.
  ExecuteInDependencyOrder(q, false, fs_, nullptr, j.get());
  j->Finish();
  const RenameStatus expected[] = {RenameStatus::Done,         RenameStatus::TargetExists, RenameStatus::Done,
                                   RenameStatus::TargetExists, RenameStatus::Done,         RenameStatus::TargetExists};
  for (std::size_t i = 0; i < q.size(); ++i) {
    EXPECT_EQ(q[i].Failure, expected[i]) << i;
    EXPECT_EQ(q[i].Result, expected[i] == RenameStatus::Done ? RowResult::Succeeded : RowResult::Failed) << i;
    // A failed row still names its old entry; a row that succeeded names its new one.
    EXPECT_EQ(q[i].OriginalName, G(expected[i] == RenameStatus::Done ? rows[i].second : rows[i].first)) << i;
  }
  EXPECT_EQ(Snapshot(d.path()), (std::map<std::string, std::string>{{"2", "1"},
                                                                      {"3", "2"},
                                                                      {"4", "3"},
                                                                      {"x", "x"},
                                                                      {"taken", "taken"},
                                                                      {"p", "p"},
                                                                      {"q", "q"},
                                                                      {"blocked", "blocked"}}));
}

TEST_F(ReorderTest, BackupsAreMadeOncePerRowUnderItsOwnName) {
  TempDir d;
  const Pairs rows = {{"a.txt", "b.txt"}, {"b.txt", "a.txt"}};
  MakeFiles(d, rows);
  RenameQueue q = Queue(d.path(), rows);
  auto j = Begin();
  // With backups on, each row's file is copied under its own old name with ~bak before the
  // extension, never under the swap name, as a.txt's backup holding "a.txt" shows.
  const ExecutionReport report = ExecuteInDependencyOrder(q, true, fs_, nullptr, j.get());
  j->Finish();
  EXPECT_TRUE(report.empty());
  EXPECT_EQ(Snapshot(d.path()), (std::map<std::string, std::string>{{"a.txt", "b.txt"},
                                                                      {"b.txt", "a.txt"},
                                                                      {"a~bak.txt", "a.txt"},
                                                                      {"b~bak.txt", "b.txt"}}));
  EXPECT_EQ(q[0].Result, RowResult::Succeeded);
  EXPECT_EQ(q[1].Result, RowResult::Succeeded);
  // Undo renames the two files back; the backups stay in place.
  EXPECT_EQ(Undo().skipped, 0u);
  EXPECT_EQ(d.ReadFile("a.txt"), "a.txt");
  EXPECT_EQ(d.ReadFile("b.txt"), "b.txt");
}

TEST_F(ReorderTest, AStopWaitsUntilTheCycleIsClosed) {
  for (const bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "with backups" : "without");
    TempDir d;
    const Pairs rows = {{"a", "b"}, {"b", "a"}, {"c", "d"}};
    MakeFiles(d, rows);
    RenameQueue q = Queue(d.path(), rows);
    std::vector<std::size_t> asked;
    auto j = Begin();
    // Told to stop from the second question on: the swap goes through.
    const ExecutionReport report = ExecuteInDependencyOrder(q, backup, fs_, nullptr, j.get(), [&](std::size_t row) {
      asked.push_back(row);
      // Going on while fewer than two questions have been asked lets row 0 through and stops at
      // row 2.
      return asked.size() < 2;
    });
    // Passing stopped lets the journal record that the run ended on a stop.
    j->Finish(report.stopped);
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(asked, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(d.ReadFile("a"), "b");
    EXPECT_EQ(d.ReadFile("b"), "a");
    EXPECT_EQ(d.ReadFile("c"), "c");
    EXPECT_EQ(q[0].Result, RowResult::Succeeded);
    EXPECT_EQ(q[1].Result, RowResult::Succeeded);
    // Row 2 was never tried, so its result stays None.
    EXPECT_EQ(q[2].Result, RowResult::None);
  }
}

// A fake file system lets renames be made to fail, or other entries appear, at chosen points.
TEST(ReorderFailureTest, AFailedCycleTakesItsParkedEntryBackOrSaysWhereItIs) {
  // b cannot move: a comes back from its swap name, and both rows fail.
  {
    FakeFileSystem fs;
    fs.AddDir("/d");
    fs.AddFile("/d/a", "A");
    fs.AddFile("/d/b", "B");
    // Every rename away from /d/b fails: a is parked, b>a fails, and the parked entry goes back to
    // a.
    fs.failRenameFrom.insert("/d/b");
    RenameQueue q = Queue("/d", {{"a", "b"}, {"b", "a"}});
    const ExecutionReport report = ExecuteInDependencyOrder(q, false, fs, nullptr);
    EXPECT_TRUE(report.stranded.empty());
    EXPECT_EQ(q[0].Failure, RenameStatus::TargetExists);
    EXPECT_EQ(q[1].Failure, RenameStatus::Failed);
    EXPECT_EQ(q[0].OriginalName, "a");
    EXPECT_EQ(fs.nodes["/d/a"].data, "A");
    EXPECT_EQ(fs.nodes["/d/b"].data, "B");
    // Three nodes, /d and two files, means no swap entry is left behind.
    EXPECT_EQ(fs.nodes.size(), 3u);
  }
  // Another process takes b just before a comes to it, and a's old name
  // is b's entry by then: a stays under its swap name, and the report says so.
  FakeFileSystem fs;
  fs.AddDir("/d");
  fs.AddFile("/d/a", "A");
  fs.AddFile("/d/b", "B");
  // Right before the parked entry moves to /d/b, a new /d/b appears; since b's file already sits
  // at /d/a, the parked entry has no name to go back to.
  fs.beforeRename = [&](const std::string& from, const std::string& to) {
    if (from.starts_with("/d/.ulmaro-swap-") && to == "/d/b") fs.AddFile("/d/b", "other");
  };
  RenameQueue q = Queue("/d", {{"a", "b"}, {"b", "a"}});
  const ExecutionReport report = ExecuteInDependencyOrder(q, false, fs, nullptr);
  EXPECT_EQ(q[0].Result, RowResult::Failed);
  EXPECT_EQ(q[0].Failure, RenameStatus::Stranded);
  EXPECT_EQ(q[1].Result, RowResult::Succeeded);
  ASSERT_EQ(report.stranded.size(), 1u);
  EXPECT_EQ(report.stranded[0].first, 0u);
  ASSERT_EQ(fs.nodes.count(report.stranded[0].second.bytes()), 1u);
  EXPECT_EQ(fs.nodes[report.stranded[0].second.bytes()].data, "A");
  // The report gives exactly one line, for the stranded entry.
  EXPECT_EQ(report.Lines(q).size(), 1u);
}

namespace {

// Passes everything to the journal and kills its own process at step `at`:
// after its intent is written (0), after the rename before its outcome is
// told (1), or after that (2).
class KillAt : public RunObserver {
 public:
  // n_ counts renames whose outcome has been told, i.e. the index of the next step, and announced_
  // counts the intents passed on so far.
  KillAt(Journal& j, std::size_t at, int moment) : j_(j), at_(at), moment_(moment) {}
  bool BeforeRenames(std::span<const RenameIntent> intents) override {
    const bool ok = j_.BeforeRenames(intents);
    announced_ += intents.size();
    // A kill at moment 0 happens once step `at` lies in the batch just written, n_ <= at <
    // announced_; e.g. with 10 done and a batch of 5, at = 12 dies here.
    if (moment_ == 0 && n_ <= at_ && at_ < announced_) ::raise(SIGKILL);
    return ok;
  }
  void AfterRename(RenameStatus s) override {
    // The rename has happened, but the journal never learns its outcome.
    if (n_ == at_ && moment_ == 1) ::raise(SIGKILL);
    j_.AfterRename(s);
    if (n_ == at_ && moment_ == 2) ::raise(SIGKILL);
    // The counter moves only after the outcome, so it stays equal to the index of the current step
    // throughout AfterRename.
    ++n_;
  }
  void BackupMade(const NativePath& from, const NativePath& to) override { j_.BackupMade(from, to); }

 private:
  Journal& j_;
  std::size_t at_, n_ = 0, announced_ = 0;
  int moment_;
};

}  // namespace

// Each of the 12 kill points is tried with and without backups, and after each kill the undo must
// bring back the starting names.
TEST_F(ReorderTest, KilledAtAnyStepIsUndoneToTheStartingNames) {
  // A shift, swapped pairs, a 3-cycle and a rotation of 7 in one directory:
  // 40 + 15 + 4 + 8 steps.
  Pairs rows = Shift(40);
  // i^1 makes five swaps of three steps each, i.e. 15 steps.
  for (int i = 0; i < 10; ++i) rows.emplace_back("s" + Numbered(i), "s" + Numbered(i ^ 1));
  for (const auto& [from, to] : Rotate(3, 100)) rows.emplace_back(from, to);
  for (const auto& [from, to] : Rotate(7, 200)) rows.emplace_back(from, to);
  const std::size_t steps = DependencyOrder(Queue("/d", rows), "T").size();
  // The step count above comes to 40 + 15 + 4 + 8 = 67.
  ASSERT_EQ(steps, 67u);

  // The seed is printed with any failure so the random steps can be replayed.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // Fixed points at the start, around step 40 and at the last step, plus six random ones.
  std::vector<std::size_t> ats = {0, 1, 40, 41, 42, steps - 1};
  for (int i = 0; i < 6; ++i) ats.push_back(std::uniform_int_distribution<std::size_t>(0, steps - 1)(rng));
  for (const bool backup : {false, true}) {
    for (std::size_t k = 0; k < ats.size(); ++k) {
      const std::size_t at = ats[k];
      // The kill moment cycles through 0, 1 and 2 across the list.
      const int moment = static_cast<int>(k % 3);
      SCOPED_TRACE("step " + std::to_string(at) + " moment " + std::to_string(moment) +
                   (backup ? " with backups" : ""));
      TempDir d;
      const auto start = MakeFiles(d, rows);
      // The child runs the reorder and dies by SIGKILL; the parent then undoes from whatever
      // journal the child left.
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        auto j = Journal::Begin(fs_, journalDir_, RunHeader{Frontend::Cli, "reorder", {}}, nullptr);
        // Exiting with code 3 instead of dying makes the parent's SIGKILL check fail.
        if (!j) ::_exit(3);
        RenameQueue q = Queue(d.path(), rows);
        KillAt killer(*j, at, moment);
        ExecuteInDependencyOrder(q, backup, fs_, nullptr, &killer);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      // Any end other than death by SIGKILL means the kill point was never reached.
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

      const UndoReport undone = Undo();
      EXPECT_TRUE(undone.error.empty()) << undone.error;
      EXPECT_EQ(undone.skipped, 0u);
      auto now = Snapshot(d.path());
      // Backups stay: they are the user's files.
      std::erase_if(now, [](const auto& e) { return e.first.find("~bak") != std::string::npos; });
      EXPECT_EQ(now, start);
    }
  }
}

// In queue order a row whose target is still held is BlockedByOrder or Taken; judged in dependency
// order, chains and cycles become ReadyInOrder. A chain that ends on a name no row frees stays
// Taken all along, and a hidden new name stays Hidden.
TEST(DependencyVerdictTest, ChainsAndCyclesAreReadyWithAnInfoAndTheOnScreenJudgeAgrees) {
  struct Case {
    const char* what;
    Pairs rows;
    std::vector<std::string> others;  // files no row moves
    std::vector<RowVerdict> inQueueOrder, inDependencyOrder;
  };
  // One-letter names keep the expected verdict rows short.
  const RowVerdict R = RowVerdict::Ready, O = RowVerdict::ReadyInOrder, B = RowVerdict::BlockedByOrder,
                   T = RowVerdict::Taken, H = RowVerdict::Hidden;
  const Case cases[] = {
      {"shift", {{"1", "2"}, {"2", "3"}, {"3", "4"}}, {}, {B, B, R}, {O, O, R}},
      {"shift in a safe order", {{"3", "4"}, {"2", "3"}, {"1", "2"}}, {}, {R, R, R}, {R, R, R}},
      {"swap", {{"a", "b"}, {"b", "a"}}, {}, {B, T}, {O, O}},
      {"3-cycle", {{"a", "b"}, {"b", "c"}, {"c", "a"}}, {}, {B, B, T}, {O, O, O}},
      {"a chain ending on a taken name", {{"p", "q"}, {"q", "x"}}, {"x"}, {B, T}, {T, T}},
      {"hidden stays a warning", {{"a", ".b"}, {".b", "a"}}, {}, {B, T}, {H, O}},
  };
  PosixFileSystem fs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    MakeFiles(d, c.rows);
    for (const std::string& f : c.others) d.WriteFile(f, f);
    RenameQueue q = Queue(d.path(), c.rows);
    JudgeQueue(q, fs);
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_EQ(q[i].Verdict, c.inQueueOrder[i]) << i;
    // Setting this option makes the judge plan the queue in dependency order.
    const JudgeOptions inOrder{true};
    JudgeQueue(q, fs, inOrder);
    for (std::size_t i = 0; i < q.size(); ++i) {
      EXPECT_EQ(q[i].Verdict, c.inDependencyOrder[i]) << i;
      // The rows on screen alone: the same verdict, or none (the whole queue is judged then).
      const auto alone = JudgeRows(q, i, 1, fs, inOrder);
      if (alone) {
        EXPECT_EQ((*alone)[0], c.inDependencyOrder[i]) << i;
      }
    }
  }
  EXPECT_TRUE(IsInfo(RowVerdict::ReadyInOrder));
  // ReadyInOrder is only an info: it is neither failing nor a warning.
  EXPECT_FALSE(IsFailing(RowVerdict::ReadyInOrder) || IsWarning(RowVerdict::ReadyInOrder));
  EXPECT_EQ(VerdictReason(RowVerdict::ReadyInOrder), G("将按依赖顺序改名"));
}
