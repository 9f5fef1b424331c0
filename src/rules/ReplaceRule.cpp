#include "rules/ReplaceRule.h"

#include "rules/NameSplit.h"

namespace ulmaro {

NameSplit SplitName(std::string_view name) {
  NameSplit s{RemoveFileExt(name), ExtractFileExt(name)};
  if (s.base.size() == name.size()) s.ext.clear();
  return s;
}

std::size_t StemLength(std::string_view name) {
  return name.size() - ExtractFileExt(name).size();
}

Bytes ReplaceInName(std::string_view name, bool isDirectory, std::string_view searchText,
                    std::string_view replacement, bool ignoreCase, bool replaceAll) {
  NameSplit split = isDirectory ? NameSplit{Bytes(name), {}} : SplitName(name);
  const Bytes& base = split.base;
  if (searchText.empty() || base.empty()) return base + split.ext;

  // With ignoreCase, match upper-cased copies; the mapping keeps every byte
  // position, and the bytes that go into the result come from the base.
  const Bytes hayCopy = ignoreCase ? AnsiUpperCase(base) : Bytes();
  const Bytes needleCopy = ignoreCase ? AnsiUpperCase(searchText) : Bytes();
  const std::string_view hay = ignoreCase ? std::string_view(hayCopy) : std::string_view(base);
  const std::string_view needle = ignoreCase ? std::string_view(needleCopy) : searchText;

  Bytes out;
  std::size_t copied = 0;  // base bytes before this are already in `out`
  for (std::size_t i = 0; i < base.size(); i += CharLength(base, i)) {
    if (i < copied) continue;  // inside the text just matched
    if (hay.compare(i, needle.size(), needle) != 0) continue;
    out.append(base, copied, i - copied);
    out.append(replacement);
    copied = i + needle.size();
    if (!replaceAll) break;
  }
  if (copied < base.size()) out.append(base, copied, std::string::npos);
  return out + split.ext;
}

Bytes ChangeNameExt(std::string_view name, std::string_view extensionText) {
  const Bytes namePart = ExtractFileName(name);
  const Bytes ext = ExtractFileExt(namePart);
  return namePart.substr(0, namePart.size() - ext.size()) + "." +
         StripInvalidChars(extensionText);
}

}  // namespace ulmaro
