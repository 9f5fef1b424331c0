#pragma once
#include "text/Bytes.h"

namespace ulmaro {

// Base and extension of a file name as the replace and insert rules split
// it: base = RemoveFileExt(name), extension = the name's extension. A name
// whose only dot is its first byte (".cfg") keeps no extension: its base is
// the whole name, so base + extension always gives the name back.
struct NameSplit {
  Bytes base;
  Bytes ext;
};
NameSplit SplitName(std::string_view name);

// Bytes of the name before its extension.
std::size_t StemLength(std::string_view name);

}  // namespace ulmaro
