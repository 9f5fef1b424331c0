#pragma once
// Judging only the rows on screen, for a preview that must answer at once
// while the rest of a large queue waits.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "queue/QueueItem.h"
#include "verdict/Judge.h"

namespace ulmaro {

// The verdicts of rows [first, first + count) alone (clamped to the queue),
// exactly as JudgeQueue would give them now: one pass over the queue and
// no tables, for the rows on screen while the rest waits. A row freed by
// an earlier row needs that row's verdict, which may need another's: past
// a few such steps this gives up (nullopt) and the whole queue is judged.
std::optional<std::vector<RowVerdict>> JudgeRows(const RenameQueue& queue, std::size_t first,
                                                 std::size_t count, FileSystem& fs,
                                                 const JudgeOptions& options = {});

// How a rule call judges the names it writes. Without a scope (null): the
// whole queue, into the rows' Verdict fields. Rows(first, count): only rows
// [first, first + count) (clamped; the rows on screen), as JudgeRows does,
// into `verdicts`, in the same pass that writes the names; the rows'
// Verdict fields keep the verdicts of the old names until the caller judges
// the queue (JudgeQueue). Nothing(): no row is judged (a run that executes
// at once decides each row on disk); `verdicts` comes back empty.
struct JudgeScope {
  static JudgeScope Rows(std::size_t first, std::size_t count) { return {first, count, false, {}}; }
  static JudgeScope Nothing() { return {0, 0, true, {}}; }

  std::size_t first = 0, count = 0;
  bool nothing = false;
  std::optional<std::vector<RowVerdict>> verdicts;  // nullopt: JudgeRows gave up
};

// Sets every row's Verdict to NotPreviewed (execution does this: a result

// Writes every row's new name with nameRow(i), then judges as `judging`
// asks (see JudgeScope). The rows on screen are named first, so the one pass
// that judges them goes along with the writing of the rest.
void WriteNamesAndJudge(RenameQueue& queue, const std::function<void(std::size_t)>& nameRow,
                        FileSystem& fs, JudgeScope* judging, const JudgeOptions& options = {});

}  // namespace ulmaro
