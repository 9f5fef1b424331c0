/*
 * Parses integer text into a signed 32-bit value and builds the message for text that fails to
 * parse; StrToInt calls TryStrToInt and throws UserError with that message when it returns
 * nullopt.
 */
#include "text/IntegerText.h"

namespace ulmaro {

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned base = 10;
  // "0x" counts only when a byte follows the '0', so "0" alone stays decimal zero; a prefix with
  // no digit after it, as "$" or "-0x", fails at the next check.
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) return std::nullopt;
  // Magnitude limit: 2^31 for a negative value, 2^31 - 1 otherwise.
  const std::uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    value = value * base + digit;
    // Checking after each digit keeps value at most limit*16+15, well inside 64 bits;
    // "-2147483648" reaches exactly 0x80000000 and passes.
    if (value > limit) return std::nullopt;
  }
  if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
  return static_cast<std::int32_t>(value);
}

Bytes NotAnIntegerMessage(std::string_view text) {
  return "'" + Bytes(text) + "' is not a valid integer value";
}

std::int32_t StrToInt(std::string_view text) {
  if (auto v = TryStrToInt(text)) return *v;
  throw UserError(NotAnIntegerMessage(text));
}

}  // namespace ulmaro
