#pragma once
// A name made from a pattern such as "{拍摄时间:YYYY年MM月DD日}_{相机}_{序号:3}":
// literal text and fields, each field filled from a provider. Pure: the
// values come from whoever calls (the metadata reader, the queue row).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "rules/NameFields.h"
#include "text/Bytes.h"

namespace ulmaro {

// A field's value: text (GB18030), a whole number, or a local time.
// Duration is a whole number of seconds.
using FieldValue = std::variant<Bytes, std::int64_t, LocalTime>;
// Gives a field's value, or nullopt when the file does not have it.
using FieldProvider = std::function<std::optional<FieldValue>(NameField)>;

struct PatternError {
  Bytes message;         // GB18030, for the user
  std::size_t position;  // 1-based, counted in characters of the pattern
};

struct FormattedName {
  Bytes name;
  // The first field the provider did not have; `name` is then incomplete.
  std::optional<NameField> missing;
  // The pattern asked for 拍摄时间, the file had none, its 修改时间 stood in.
  bool usedFallback = false;
};

class NamePattern {
 public:
  // One token of a time format; Literal carries its text.
  enum class TimeToken : std::uint8_t { Literal, Y4, Y2, M2, M1, D2, D1, H2, H1, Min2, Sec2 };
  struct TimePart {
    TimeToken token;
    Bytes literal;
  };
  struct Part {
    bool isField = false;
    Bytes literal;                 // literal text, already stripped
    NameField field{};             // for a field
    int width = 0;                 // zero-pad width of a number, 0 when none
    std::vector<TimePart> format;  // a time field's format, empty for the default
  };

  const std::vector<Part>& parts() const { return parts_; }

  // The fields formatting will ask for; with the fallback, 拍摄时间 brings
  // 修改时间 along.
  FieldMask Needs(bool fallbackTakenToMtime = false) const;

  FormattedName Format(const FieldProvider& values, bool fallbackTakenToMtime = false) const;

 private:
  friend struct NamePatternParser;
  std::vector<Part> parts_;
};

struct ParsedPattern {
  std::optional<NamePattern> pattern;  // set when the pattern is valid
  PatternError error;                  // otherwise, the first fault
};

// Field names are the Chinese ones or their English aliases (name ext dir
// counter mtime btime taken camera width height duration title artist album
// track year, any letter case). "{{" and "}}" stand for braces.
ParsedPattern ParseNamePattern(std::string_view pattern);

// The Chinese name of a field, as the user typed it (GB18030).
const Bytes& FieldDisplayName(NameField field);
// "缺少信息：" + the field's name: the verdict of a row that lacks it.
Bytes MissingFieldMessage(NameField field);

// A value's text made fit for a name: "/", NUL and other control characters
// become "_" (with the lead byte that would pair with one, in broken text).
Bytes SanitizeFieldText(std::string_view text);

}  // namespace ulmaro
