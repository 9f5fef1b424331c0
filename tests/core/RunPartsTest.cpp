// The parts a run is made of, each on its own.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/NameSet.h"
#include "run/IdentitySettling.h"
#include "run/NameFilters.h"
#include "run/RenameWorker.h"

using namespace ulmaro;

// Both filters may answer yes for a name never added, but never no for one that was: the other
// names may give fewer than 10 or 50 false yes answers out of 500.
TEST(RunFilters, HoldEverythingAddedAndForgetOnClear) {
  PlanNames plan;
  GivenNames given(1000);
  std::vector<std::uint64_t> added, other;
  for (int i = 0; i < 500; ++i) {
    added.push_back(NameHash("file-" + std::to_string(i)));
    other.push_back(NameHash("other-" + std::to_string(i)));
  }
  for (const auto h : added) {
    plan.Add(h);
    given.Add(h);
  }
  int planFalse = 0, givenFalse = 0;
  for (const auto h : added) {
    EXPECT_TRUE(plan.MayHold(h));
    EXPECT_TRUE(given.MayHold(h));
  }
  for (const auto h : other) {
    // Each false yes adds one.
    planFalse += plan.MayHold(h);
    givenFalse += given.MayHold(h);
  }
  // A filter that answers yes to everything would keep every plan to one row.
  EXPECT_LT(planFalse, 10);
  EXPECT_LT(givenFalse, 50);
  plan.Clear();
  for (const auto h : added) EXPECT_FALSE(plan.MayHold(h));
  // A cleared plan takes names again.
  plan.Add(added[7]);
  EXPECT_TRUE(plan.MayHold(added[7]));
}

namespace {
int awaitCalls = 0;
std::uint64_t lastAwaited = 0;
// Await hooks that record the bound they were asked for: ClockMoves reports that the clock reached
// it, ClockStands that it did not.
bool ClockMoves(std::uint64_t t) {
  ++awaitCalls;
  lastAwaited = t;
  return true;
}
bool ClockStands(std::uint64_t t) {
  ++awaitCalls;
  lastAwaited = t;
  return false;
}
// The last FileId field, bornBy, is the bound that Settle waits for.
RenameIntent Listed(std::uint64_t bornBy) {
  RenameIntent in{NativeView("/d"), NativeView("a"), NativeView("b"), std::nullopt};
  in.id = FileId{1, 2, 0, bornBy};
  return in;
}
}  // namespace

// The bounds 30, 50 and 0 and one intent without an id cost a single wait, for the largest bound
// 50, and all three listed ids are kept.
TEST(IdentitySettler, WaitsOnceForTheLatestBound) {
  awaitCalls = 0;
  IdentitySettler settler(&ClockMoves);
  std::vector<RenameIntent> plan = {Listed(30), Listed(50), Listed(0)};
  plan.push_back({NativeView("/d"), NativeView("c"), NativeView("d"), std::nullopt});
  settler.Settle(plan);
  EXPECT_EQ(awaitCalls, 1);
  EXPECT_EQ(lastAwaited, 50u);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(plan[k].id && *plan[k].id) << k;
  // A bound the clock is past already costs no wait.
  std::vector<RenameIntent> older = {Listed(40)};
  settler.Settle(older);
  EXPECT_EQ(awaitCalls, 1);
  EXPECT_TRUE(older[0].id);
}

// Once the clock fails to reach a bound, each listed id is dropped for the rest of the run, while
// an empty FileId, set to mean "no entry", is kept.
TEST(IdentitySettler, AStandingClockDropsListedIdentitiesForTheRestOfTheRun) {
  awaitCalls = 0;
  IdentitySettler settler(&ClockStands);
  std::vector<RenameIntent> plan = {Listed(30), Listed(0)};
  plan[1].id = std::optional<FileId>();  // known to have no entry
  settler.Settle(plan);
  EXPECT_FALSE(plan[0].id);  // the journal looks itself
  ASSERT_TRUE(plan[1].id);
  EXPECT_FALSE(*plan[1].id);
  std::vector<RenameIntent> next = {Listed(60)};
  settler.Settle(next);
  // The later plan is dropped without a new wait.
  EXPECT_EQ(awaitCalls, 1);
  EXPECT_FALSE(next[0].id);
}

namespace {
// Renames nothing: answers per name, or throws on "boom".
class ScriptedRenamer final : public DirectoryRenamer {
 public:
  // Counts every Rename call.
  std::atomic<int> calls{0};
  RenameStatus Rename(NativeZView from, NativeZView) override {
    ++calls;
    if (from.bytes() == "boom") throw std::runtime_error("boom");
    return from.bytes() == "taken" ? RenameStatus::TargetExists : RenameStatus::Done;
  }
};
}  // namespace

// The first block wraps around the slots with 1.5 times kCapacity jobs. In the second, the gate
// refuses row 5, so only jobs 0 to 4 run and every later Wait returns false. In the third, the
// exception of job 2 is thrown again from Wait(2), and job 3 is never tried.
TEST(RenameWorker, TriesJobsInOrderStopsAtTheGateAndRethrows) {
  const NativePath names[] = {NativePath("a"), NativePath("taken"), NativePath("boom")};
  const std::size_t total = 3 * RenameWorker::kCapacity / 2;  // slots wrap around
  {
    ScriptedRenamer renamer;
    const RenameWorker::Gate gate;
    RenameWorker worker(gate);
    for (std::uint64_t start = 0; start < total; start += RenameWorker::kCapacity) {
      // A slot is filled again only once its job was waited for.
      const std::uint64_t end = std::min<std::uint64_t>(start + RenameWorker::kCapacity, total);
      // names[true] is "taken", so every seventh job, where k % 7 == 3, reports TargetExists.
      for (std::uint64_t k = start; k < end; ++k) worker.Slot(k) = {k, &renamer, names[k % 7 == 3], names[0]};
      // Publishing up to end lets the worker take jobs start..end-1.
      worker.Publish(end);
      for (std::uint64_t j = start; j < end; ++j) {
        ASSERT_TRUE(worker.Wait(j));
        EXPECT_EQ(worker.Slot(j).status, j % 7 == 3 ? RenameStatus::TargetExists : RenameStatus::Done) << j;
      }
    }
    EXPECT_EQ(renamer.calls, static_cast<int>(total));
    EXPECT_FALSE(worker.Stopped());
  }
  {
    ScriptedRenamer renamer;
    const RenameWorker::Gate gate = [](std::size_t row) { return row != 5; };
    RenameWorker worker(gate);
    for (std::uint64_t k = 0; k < 10; ++k) worker.Slot(k) = {k, &renamer, names[0], names[0]};
    worker.Publish(10);
    EXPECT_TRUE(worker.Wait(4));
    EXPECT_FALSE(worker.Wait(5));
    EXPECT_FALSE(worker.Wait(9));
    EXPECT_TRUE(worker.Stopped());
    EXPECT_EQ(renamer.calls, 5);
  }
  {
    ScriptedRenamer renamer;
    const RenameWorker::Gate gate;
    RenameWorker worker(gate);
    for (std::uint64_t k = 0; k < 4; ++k) worker.Slot(k) = {k, &renamer, names[k == 2 ? 2 : 0], names[0]};
    worker.Publish(4);
    EXPECT_TRUE(worker.Wait(1));
    EXPECT_THROW(worker.Wait(2), std::runtime_error);
    EXPECT_EQ(renamer.calls, 3);
  }
}
