#pragma once
// Name tests the whole-queue judge and the on-screen judge share.

#include <deque>
#include <string_view>

#include <optional>

#include "platform/FileSystem.h"
#include "queue/QueueItem.h"
#include "text/NativePath.h"

namespace ulmaro {

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

// The native form of a GB18030 name: the name itself when it is ASCII (no
// copy), else its conversion kept in `store` (a deque: what it holds never
// moves). False when it does not convert or is no plain name (empty, ".",
// "..", holds "/" or NUL).
bool NativeNameOf(std::string_view gb, std::deque<NativeName>& store, NativeView& native);
// Whether a native name is a plain one (not empty, ".", "..", no "/" or NUL).
bool IsPlainNativeName(NativeView native);

// Whether `to`, an existing name that differs from `from` in letter case
// alone, names `from`'s own entry (a volume that ignores case): same device
// and inode. Unknown identities count as another entry.
bool SameEntryUnderBothNames(FileSystem& fs, NativeView dir, NativeView from, NativeView to);

// The identity of a directory, its links followed, or nullopt: two texts
// that name one directory ("a", "./a", "a//") get the same.
std::optional<FileId> DirectoryIdentity(FileSystem& fs, NativeView dir);

// A Ready verdict turned into the warning of the rule's caution.
inline RowVerdict WithCaution(RowVerdict v, NameCaution c) {
  if (v != RowVerdict::Ready) return v;
  switch (c) {
    case NameCaution::None:
    case NameCaution::Reencode:
    case NameCaution::AlsoReadsAsGbk: return v;
    case NameCaution::SplitsCharacter: return RowVerdict::SplitsCharacter;
    case NameCaution::ChangesNonLetter: return RowVerdict::ChangesNonLetter;
  }
  return v;
}

}  // namespace ulmaro
