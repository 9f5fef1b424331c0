#pragma once
// Renaming a queue in the order its rows depend on each other, so that
// shifts (001→002, 002→003, ...), swaps and rotations go through: a row
// whose new name is another row's old name in the same directory goes
// after that row, and a cycle parks one entry under a swap name for the
// moment the others move.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "queue/QueueItem.h"
#include "run/Execution.h"
#include "text/NativePath.h"

namespace ulmaro {

// The swap names a cycle parks its entry under: ".ulmaro-swap-" + token +
// "-" + the entry's old name (".ulmaro-swap-" + token + "-" + row number
// where that would be longer than a name may be). A leftover one, after a
// kill, tells the user which entry it holds; undo puts it back.
inline constexpr char kSwapPrefix[] = ".ulmaro-swap-";
bool IsSwapName(NativeView name);

// One rename of a dependency-ordered run. A row outside any cycle is one
// step; the row a cycle starts from is two: its name to the swap name
// first, the swap name to its new name once the others are done.
struct OrderedStep {
  std::size_t row = 0;
  Bytes from, to;
  bool last = true;  // the row's final step (false: the step to the swap name)
};

// The steps renaming `queue` in dependency order. Rows stay in queue order
// except where one has to wait for the row holding its new name; rows in
// other directories never wait for each other. Rows that cannot be renamed
// (undecodable names) are kept as single steps and fail as ExecuteQueue
// fails them. `token` (a few letters) makes the run's swap names its own.
std::vector<OrderedStep> DependencyOrder(const RenameQueue& queue, const Bytes& token);

// ExecuteQueue (same arguments and report, outcomes written into the
// rows in queue order), renaming in DependencyOrder with a random token.
// Every step is told to `observer` (the journal) before it is tried, the
// swap steps among them, so undo brings back every name even after a
// kill. `beforeRow` is asked with the row of each step, but not inside a
// cycle: a stop waits until the cycle is closed. When a step of a cycle
// fails, the parked entry goes back to its old name; where that is taken
// meanwhile, the row fails as Stranded and the report names the swap name.
ExecutionReport ExecuteInDependencyOrder(RenameQueue& queue, bool backup, FileSystem& fs,
                                         const ProgressFn& progress, RunObserver* observer = nullptr,
                                         const RowGate& beforeRow = {});

}  // namespace ulmaro
