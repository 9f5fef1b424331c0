#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "text/Bytes.h"

namespace ulmaro {

// An error raised inside a handler; its text is what the error box shows.
// The text is GB18030, like every text inside.
class UserError : public std::runtime_error {
 public:
  explicit UserError(const Bytes& text) : std::runtime_error(text) {}
};

// Reads integer text: leading spaces, an optional sign, then decimal digits,
// or hexadecimal digits after "$", "x" or "0x" (either case). Nothing may
// follow, and the value must fit 32 signed bits. A tab is not a blank.
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// As TryStrToInt, but throws UserError "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

Bytes NotAnIntegerMessage(std::string_view text);

}  // namespace ulmaro
