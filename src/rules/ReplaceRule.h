#pragma once
#include "rules/NameSplit.h"
#include "text/Bytes.h"

namespace ulmaro {

// Replaces searchText by replacement in the name's base (a directory's whole
// name); matches begin on character boundaries and never overlap.
Bytes ReplaceInName(std::string_view name, bool isDirectory, std::string_view searchText,
                    std::string_view replacement, bool ignoreCase, bool replaceAll);

// The same, asking isDirectory() only when the answer changes the result
// (the name has an extension the search would treat differently): a stat
// per row is most of a preview's cost.
template <typename IsDirectory>
Bytes ReplaceInNameLazily(std::string_view name, IsDirectory&& isDirectory,
                          std::string_view searchText, std::string_view replacement,
                          bool ignoreCase, bool replaceAll) {
  Bytes asFile = ReplaceInName(name, false, searchText, replacement, ignoreCase, replaceAll);
  if (StemLength(name) == name.size()) return asFile;
  Bytes asDirectory = ReplaceInName(name, true, searchText, replacement, ignoreCase, replaceAll);
  return asDirectory != asFile && isDirectory() ? asDirectory : asFile;
}

// Gives the name the extension "." + StripInvalidChars(extensionText).
Bytes ChangeNameExt(std::string_view name, std::string_view extensionText);

}  // namespace ulmaro
