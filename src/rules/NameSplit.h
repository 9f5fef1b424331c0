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

// The split for rules that give back every byte they leave alone: the
// extension as ExtractFileExt finds it (none when the only dot leads) and
// the base everything before it, so base + ext is the name even when the
// name is not valid GB18030.
inline NameSplit SplitNameExactly(std::string_view name) {
  Bytes ext = ExtractFileExt(name);
  if (ext.size() == name.size()) ext.clear();
  return {Bytes(name.substr(0, name.size() - ext.size())), std::move(ext)};
}

// Bytes of the name before its extension.
std::size_t StemLength(std::string_view name);

}  // namespace ulmaro
