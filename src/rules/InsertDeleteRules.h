#pragma once
#include <cstdint>
#include <vector>

#include "text/Bytes.h"

namespace ulmaro {

// Inserts the stripped text so that it begins at byte `position` (clamped to
// 1 .. base length + 1) of the base, or appends it to the base. The name's
// own characters all stay. `splitsCharacter`, when given, tells whether the
// position falls inside a character (the result then reads differently).
Bytes InsertInName(std::string_view name, std::string_view insertText, std::int32_t position,
                   bool append, bool* splitsCharacter = nullptr);

// Removes `count` bytes at `position` of the whole name, or just before the
// extension in fromEnd mode; see the tests for the no-removal cases.
// `splitsCharacter`, when given, tells whether the bytes removed begin or
// end inside a character.
Bytes DeleteFromName(std::string_view name, std::int32_t count, std::int32_t position,
                     bool fromEnd, bool* splitsCharacter = nullptr);

struct DeleteValues {
  std::int32_t count;
  std::int32_t position;
};
// Pulls count and position down to the shortest stem length + 1.
DeleteValues ClampDeleteValues(const std::vector<Bytes>& names, std::int32_t count,
                               std::int32_t position);

}  // namespace ulmaro
