/*
 * Implements byte-wise ASCII case rules. Each rule copies the name and returns it untouched when
 * blank; otherwise only bytes A-Z and a-z are rewritten in place, so the length never changes.
 * UpperEachWord instead starts from AnsiLowerCase and then capitalises words.
 */
#include "rules/CaseRules.h"

#include <algorithm>

namespace ulmaro {

namespace {

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
// 0x20 is the distance between 'a' and 'A'; every byte that is not a letter passes through as it
// is.
char Upper(char c) { return IsLower(c) ? static_cast<char>(c - 0x20) : c; }
char Lower(char c) { return IsUpper(c) ? static_cast<char>(c + 0x20) : c; }

bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
}

}  // namespace

Bytes UpperFirstLetter(std::string_view name) {
  Bytes out(name);
  if (IsBlank(out)) return out;
  for (char& c : out)
    if (IsLower(c) || IsUpper(c)) {
      c = Upper(c);
      break;
    }
  return out;
}

Bytes AlternateCase(std::string_view name) {
  Bytes out(name);
  if (IsBlank(out)) return out;
  // odd flips only on letters, so "ab-cd" becomes "Ab-Cd": a is upper, b lower, '-' is skipped, c
  // upper, d lower.
  bool odd = true;
  for (char& c : out) {
    if (!IsLower(c) && !IsUpper(c)) continue;
    c = odd ? Upper(c) : Lower(c);
    odd = !odd;
  }
  return out;
}

Bytes SwapCase(std::string_view name) {
  Bytes out(name);
  if (IsBlank(out)) return out;
  for (char& c : out) c = IsLower(c) ? Upper(c) : Lower(c);
  return out;
}

Bytes UpperEachWord(std::string_view name, std::string_view separator) {
  Bytes t = AnsiLowerCase(name);
  if (IsBlank(t)) return t;
  // A name that is not blank is not empty, so t[0] exists; a space at position 0 stays a space,
  // because the loop starts at 1.
  t[0] = Upper(t[0]);
  for (std::size_t i = 1; i < t.size(); ++i) {
    if (t[i] != ' ') continue;
    if (!separator.empty()) t[i] = separator[0];
    // With separator "_", "my file" becomes "My_File".
    if (i + 1 < t.size()) t[i + 1] = Upper(t[i + 1]);
  }
  return t;
}

}  // namespace ulmaro

