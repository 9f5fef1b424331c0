#pragma once
// Name tests the whole-queue judge and the on-screen judge share.

#include <deque>
#include <string_view>

#include "text/NativePath.h"

namespace ulmaro {

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

// The native form of a GB18030 name: the name itself when it is ASCII (no
// copy), else its conversion kept in `store` (a deque: what it holds never
// moves). False when it does not convert or is no plain name (empty, ".",
// "..", holds "/" or NUL).
bool NativeNameOf(std::string_view gb, std::deque<NativeName>& store, NativeView& native);

}  // namespace ulmaro
