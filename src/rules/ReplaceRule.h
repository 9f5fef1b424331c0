#pragma once
#include "text/Bytes.h"

namespace ulmaro {

// Replaces searchText by replacement in the name's base (a directory's whole
// name); matches begin on character boundaries and never overlap.
Bytes ReplaceInName(std::string_view name, bool isDirectory, std::string_view searchText,
                    std::string_view replacement, bool ignoreCase, bool replaceAll);

// Gives the name the extension "." + StripInvalidChars(extensionText).
Bytes ChangeNameExt(std::string_view name, std::string_view extensionText);

}  // namespace ulmaro
