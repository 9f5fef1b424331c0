#pragma once
// A run that renames: under a journal, each row printed as it is done.

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/FileSystem.h"
#include "queue/QueueItem.h"
#include "run/Execution.h"
#include "run/Journal.h"

namespace ulmaro {

// How the rows of a run show: "old<TAB>new<TAB>成功|失败", for the first
// `count` rows.
struct ShownRows {
  std::size_t count;
  std::function<void(std::ostream&, std::size_t row)> printOld;
  std::function<const Bytes&(std::size_t row)> newName;
};

// The renames themselves, told when each row is done, what to journal, and
// when to stop.
using RenameSteps = std::function<ExecutionReport(const ProgressFn& rowDone, Journal& journal,
                                                  const RowGate& beforeRow)>;

// Starts the journal (nothing is renamed when it cannot be written), runs
// `steps` until done or stopped by a signal, prints each row as it is done
// with a reason on `err` for each that failed, and completes the journal.
// Returns the exit status.
// A run of the command line's own journal; nullptr, said on `err`, when it
// cannot be written (then nothing may change).
std::unique_ptr<Journal> StartJournal(FileSystem& fs, const std::string& ruleInWords, std::ostream& err);
// Completes the journal; false, said on `err`, when it could not be.
bool FinishJournal(Journal& journal, bool stopped, std::ostream& err);

int RunJournaled(FileSystem& fs, const std::string& ruleInWords, const RenameQueue& rows,
                 const ShownRows& shown, const RenameSteps& steps, std::ostream& out, std::ostream& err);

}  // namespace ulmaro
