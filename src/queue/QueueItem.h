#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/FileSystem.h"
#include "text/Bytes.h"

namespace ulmaro {

// What the preview foresees for a row's rename (verdict/Judge.h computes it,
// verdict/Reasons.h gives the reason texts).
enum class RowVerdict : std::uint8_t {
  NotPreviewed,    // no rule has judged the row since it was added or executed
  Unchanged,       // the new name is the old one
  Ready,           // the rename can go ahead
  Taken,           // another entry on disk has the new name
  Duplicate,       // an earlier row gets the same new name in the same directory
  Invalid,         // empty, ".", "..", holds "/" or NUL, no exact native form, too long
  Undecodable,     // the old name on disk was read with replacement marks
  Hidden,          // warning: the new name starts with "." where the old did not
  BlockedByOrder,  // the new name is the old name of a later row: run in order, it fails
  SourceMissing,   // no entry has the old name (a rename by list)
  RepeatedSource,  // an earlier row renames the same old name (a rename by list)
  SplitsCharacter,   // warning: the rule's byte position falls inside a character
  ChangesNonLetter,  // warning: a byte-wise case change altered a character that is no letter
  // Judged for a run in dependency order (JudgeOptions): the new name is
  // freed by a later row of a chain or cycle, which goes first. Ready, with
  // an info for the user.
  ReadyInOrder,
  Pending,         // the file's information is still being read; NewName is the old name
  MissingInfo,     // the file lacks a field the name needs (QueueItem::NoteField)
  TakenFromMtime,  // warning: no capture time, the modification time stood in
};

// What the rule that wrote a row's NewName knows to be doubtful about it,
// which the judge cannot see from the names and the disk: it turns a Ready
// row into the matching warning.
enum class NameCaution : std::uint8_t { None, SplitsCharacter, ChangesNonLetter };

// What the rule that wrote NewName knows of the row beyond its name. The
// judge turns it into the verdict (NotedVerdict in verdict/Judge.h), so it
// outlives any later judging of the same names; every rule that writes
// names without one leaves it None.
enum class RowNote : std::uint8_t { None, Pending, Missing, Fallback };

// The outcome of the last execution; shown as 成功/失败 (ResultText).
enum class RowResult : std::uint8_t { None, Succeeded, Failed };

// One row of the rename queue. Texts are GB18030.
struct QueueItem {
  Bytes OriginalName;  // bare name inside Path
  Bytes NewName;       // written by the rules
  // Directory, no trailing "/" except the root "/"; rows of one directory
  // share one copy when they are given the same SharedBytes.
  SharedBytes Path;
  RowResult Result = RowResult::None;
  // The name or directory on disk is not valid UTF-8, so OriginalName shows
  // it with replacement marks; such a row is never renamed.
  bool Undecodable = false;
  RenameStatus Failure = RenameStatus::Done;  // why, when Result is Failed
  RowVerdict Verdict = RowVerdict::NotPreviewed;
  NameCaution Caution = NameCaution::None;  // written with NewName
  RowNote Note = RowNote::None;
  std::uint8_t NoteField = 0;  // the field a Missing row lacks (a NameField)
};

using RenameQueue = std::vector<QueueItem>;

// The row's full native name, or nullopt when the row cannot name its entry
// exactly (a text that does not convert, a name read with marks).
std::optional<NativePath> NativePathOf(const QueueItem& row);

// Tells whether row `index` of the queue is a directory.
using DirectoryTest = std::function<bool(std::size_t index)>;

}  // namespace ulmaro
