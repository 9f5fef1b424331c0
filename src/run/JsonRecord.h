#pragma once
// The JSON of the run journal's lines: flat objects whose values are
// strings, integers, or native names. A name that is valid UTF-8 is a JSON
// string; any other bytes are written as {"base64":"..."}, so names of any
// bytes survive exactly.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "text/NativePath.h"

namespace ulmaro {

// ,"key":  (the caller writes the opening brace and the first pair)
void AppendJsonKey(std::string& out, std::string_view key);
// A count, in decimal.
void AppendJsonNumber(std::string& out, std::uint64_t value);
// A JSON string; control characters and DEL are \u-escaped.
void AppendJsonText(std::string& out, std::string_view text);
// A native name: a JSON string when valid UTF-8, else {"base64":"..."}.
void AppendJsonName(std::string& out, std::string_view bytes);
inline void AppendJsonName(std::string& out, NativeView name) { AppendJsonName(out, name.bytes()); }

struct JsonValue {
  enum Kind { Text, Number, Name } kind = Text;
  std::string text;  // Text, and the bytes of a Name
  std::uint64_t number = 0;
  bool negative = false;
};
using JsonRecord = std::map<std::string, JsonValue, std::less<>>;

// One line back, strictly: nullopt for anything but such an object (a key
// twice, a lone surrogate, a non-canonical base64 included).
std::optional<JsonRecord> ParseJsonRecord(std::string_view line);

const JsonValue* Field(const JsonRecord& r, std::string_view key);
const std::string* TextField(const JsonRecord& r, std::string_view key);
const std::string* NameField(const JsonRecord& r, std::string_view key);  // Text or Name
std::optional<std::uint64_t> CountField(const JsonRecord& r, std::string_view key);  // >= 0

}  // namespace ulmaro
