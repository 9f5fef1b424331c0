/*
 * Parses a rename pattern into literal and field parts, and formats a name from field values.
 * NamePatternParser walks the pattern once, keeping a byte offset and a character count side by
 * side, so errors carry 1-based character positions. Literal text gathers until a field or the
 * end, and is then stripped of invalid characters. A field's text after its first colon becomes a
 * zero-pad width (number fields) or a list of time tokens (time fields and Duration). Format asks
 * the provider for each field, can let Mtime stand in for Taken, records the first missing field
 * and still goes on.
 */
#include "rules/NamePattern.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "text/Texts.h"

namespace ulmaro {

namespace {

struct FieldNames {
  NameField field;
  const char* chinese;  // UTF-8 here, compared in GB18030
  const char* english;
};
// ChineseNames fills each slot from the row of that field, indexed by the enum's value.
constexpr std::array<FieldNames, kNameFieldCount> kFields{{
    {NameField::Name, "原名", "name"},
    {NameField::Ext, "扩展名", "ext"},
    {NameField::Dir, "目录名", "dir"},
    {NameField::Counter, "序号", "counter"},
    {NameField::Mtime, "修改时间", "mtime"},
    {NameField::Btime, "创建时间", "btime"},
    {NameField::Taken, "拍摄时间", "taken"},
    {NameField::Camera, "相机", "camera"},
    {NameField::Width, "宽度", "width"},
    {NameField::Height, "高度", "height"},
    {NameField::Duration, "时长", "duration"},
    {NameField::Title, "标题", "title"},
    {NameField::Artist, "艺术家", "artist"},
    {NameField::Album, "专辑", "album"},
    {NameField::Track, "音轨", "track"},
    {NameField::Year, "年份", "year"},
}};

// The Chinese names are converted to GB18030 once, on the first call, because the pattern is
// matched as GB18030 bytes.
const std::array<Bytes, kNameFieldCount>& ChineseNames() {
  static const std::array<Bytes, kNameFieldCount> names = [] {
    std::array<Bytes, kNameFieldCount> n;
    for (const auto& f : kFields) n[static_cast<std::size_t>(f.field)] = GbText(f.chinese);
    return n;
  }();
  return names;
}

// Chinese names must match byte for byte, English ones in any letter case; rows are tried in
// kFields order.
std::optional<NameField> FieldByName(std::string_view name) {
  const auto& chinese = ChineseNames();
  for (const auto& f : kFields) {
    if (name == chinese[static_cast<std::size_t>(f.field)]) return f.field;
    if (AsciiLowerCase(name) == f.english) return f.field;
  }
  return std::nullopt;
}

bool IsTimeField(NameField f) {
  return f == NameField::Mtime || f == NameField::Btime || f == NameField::Taken;
}
// Only these fields take a width format; IsTimeField picks those that take a time format.
bool IsNumberField(NameField f) {
  return f == NameField::Counter || f == NameField::Width || f == NameField::Height ||
         f == NameField::Track || f == NameField::Year;
}

using TimeToken = NamePattern::TimeToken;

// Longest token first, so "MM" is never read as two "M"s.
struct TokenSpelling {
  std::string_view text;
  TimeToken token;
};
// Matching is case-sensitive ("M" is month, "mm" minute). Text that matches no spelling stays
// literal: "YYY" reads as Y2 followed by the literal "Y".
constexpr std::array<TokenSpelling, 10> kTokens{{
    {"YYYY", TimeToken::Y4},
    {"YY", TimeToken::Y2},
    {"MM", TimeToken::M2},
    {"M", TimeToken::M1},
    {"DD", TimeToken::D2},
    {"D", TimeToken::D1},
    {"hh", TimeToken::H2},
    {"h", TimeToken::H1},
    {"mm", TimeToken::Min2},
    {"ss", TimeToken::Sec2},
}};

// Lets ParseFormat refuse date tokens in a Duration format.
bool IsDateToken(TimeToken t) {
  return t == TimeToken::Y4 || t == TimeToken::Y2 || t == TimeToken::M2 || t == TimeToken::M1 ||
         t == TimeToken::D2 || t == TimeToken::D1;
}

// The width counts digits only, and the minus sign goes before the zeros: -5 at width 3 gives
// "-005". A width of 0 or 1 pads nothing.
void AppendPadded(Bytes& out, std::int64_t value, int width) {
  char digits[24];
  // The magnitude as unsigned, so the most negative value has one too.
  const std::uint64_t magnitude =
      value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  // to_chars, not snprintf: this runs for every field of every row.
  const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  if (value < 0) out += '-';
  for (int i = n; i < width; ++i) out += '0';
  out.append(digits, static_cast<std::size_t>(n));
}

// Used when a time field has no format: eight date digits, "_", then six time digits.
const std::vector<NamePattern::TimePart>& DefaultTimeFormat() {
  static const std::vector<NamePattern::TimePart> format{
      {TimeToken::Y4, {}},     {TimeToken::M2, {}},   {TimeToken::D2, {}},
      {TimeToken::Literal, "_"}, {TimeToken::H2, {}}, {TimeToken::Min2, {}},
      {TimeToken::Sec2, {}}};
  return format;
}

void AppendTime(Bytes& out, const LocalTime& t, const std::vector<NamePattern::TimePart>& format) {
  for (const auto& p : format.empty() ? DefaultTimeFormat() : format) {
    switch (p.token) {
      case TimeToken::Literal: out += p.literal; break;
      case TimeToken::Y4: AppendPadded(out, t.year, 4); break;
      // Adding 100 keeps a negative year inside 0..99: year -1 gives -1 % 100 = -1, then 99.
      case TimeToken::Y2: AppendPadded(out, ((t.year % 100) + 100) % 100, 2); break;
      case TimeToken::M2: AppendPadded(out, t.month, 2); break;
      case TimeToken::M1: AppendPadded(out, t.month, 1); break;
      case TimeToken::D2: AppendPadded(out, t.day, 2); break;
      case TimeToken::D1: AppendPadded(out, t.day, 1); break;
      case TimeToken::H2: AppendPadded(out, t.hour, 2); break;
      case TimeToken::H1: AppendPadded(out, t.hour, 1); break;
      case TimeToken::Min2: AppendPadded(out, t.minute, 2); break;
      case TimeToken::Sec2: AppendPadded(out, t.second, 2); break;
    }
  }
}

// A duration in a time format: the largest unit the format shows takes the
// whole, so "mm分ss秒" of 2 hours gives "120分00秒".
void AppendDuration(Bytes& out, std::int64_t seconds, const std::vector<NamePattern::TimePart>& format) {
  // Without a format, the duration is the bare number of seconds.
  if (format.empty()) {
    AppendPadded(out, seconds, 0);
    return;
  }
  // Which units the format shows decides how the seconds are split. For 3725 s: "mm:ss" gives
  // "62:05", "hh:mm:ss" gives "01:02:05", and "ss" alone gives "3725".
  bool hours = false, minutes = false;
  for (const auto& p : format) {
    hours |= p.token == TimeToken::H1 || p.token == TimeToken::H2;
    minutes |= p.token == TimeToken::Min2;
  }
  // Negative durations count as zero.
  if (seconds < 0) seconds = 0;
  const std::int64_t h = seconds / 3600;
  const std::int64_t m = hours ? (seconds / 60) % 60 : seconds / 60;
  const std::int64_t s = hours || minutes ? seconds % 60 : seconds;
  for (const auto& p : format) {
    switch (p.token) {
      case TimeToken::Literal: out += p.literal; break;
      case TimeToken::H2: AppendPadded(out, h, 2); break;
      case TimeToken::H1: AppendPadded(out, h, 1); break;
      case TimeToken::Min2: AppendPadded(out, m, 2); break;
      case TimeToken::Sec2: AppendPadded(out, s, 2); break;
      default: break;  // date tokens are refused by the parser
    }
  }
}

}  // namespace

// Holds the parse state. `literal` collects the current run of literal bytes, and `result` gathers
// the parts; as a friend, the parser fills NamePattern's parts directly.
struct NamePatternParser {
  std::string_view text;
  std::size_t i = 0;      // byte offset
  std::size_t chars = 0;  // characters before i
  NamePattern result;
  Bytes literal;

  // Advances by one whole character (CharLength bytes) and returns how many bytes that was.
  std::size_t Step() {
    const std::size_t n = CharLength(text, i);
    i += n;
    ++chars;
    return n;
  }
  // Text that is empty after stripping adds no part. Otherwise it joins a literal part that is
  // already last, so two literal parts never stand side by side.
  void FlushLiteral() {
    Bytes stripped = StripInvalidChars(literal);
    literal.clear();
    if (stripped.empty()) return;
    if (!result.parts_.empty() && !result.parts_.back().isField)
      result.parts_.back().literal += stripped;
    else
      result.parts_.push_back({false, std::move(stripped), {}, 0, {}});
  }
  // The message is converted from UTF-8, and the raw `detail` bytes are appended unconverted.
  static PatternError Error(const char* utf8, std::size_t position, std::string_view detail = {}) {
    Bytes message = GbText(utf8);
    message += detail;
    return {std::move(message), position};
  }

  std::optional<PatternError> ParseFormat(NamePattern::Part& part, std::string_view format,
                                          std::size_t position) {
    // Digits only, 1..64. The check inside the loop stops the value growing: with "999", the third
    // digit sees 99 > 64 and fails. "0001" gives width 1.
    if (IsNumberField(part.field)) {
      int width = 0;
      for (const char c : format) {
        if (c < '0' || c > '9' || width > 64) return Error("宽度应是 1 到 64 的数字", position);
        width = width * 10 + (c - '0');
      }
      if (width < 1 || width > 64) return Error("宽度应是 1 到 64 的数字", position);
      part.width = width;
      return std::nullopt;
    }
    // Any other field given a format is an error naming that field.
    if (!IsTimeField(part.field) && part.field != NameField::Duration)
      return Error("这个字段不带格式：", position, FieldDisplayName(part.field));
    Bytes pending;
    auto flush = [&] {
      Bytes stripped = StripInvalidChars(pending);
      pending.clear();
      if (stripped.empty()) return;
      if (!part.format.empty() && part.format.back().token == TimeToken::Literal)
        part.format.back().literal += stripped;
      else
        part.format.push_back({TimeToken::Literal, std::move(stripped)});
    };
    // `at` counts bytes of the format and `pos` counts characters of the whole pattern, for error
    // positions.
    std::size_t at = 0, pos = position;
    while (at < format.size()) {
      const TokenSpelling* match = nullptr;
      // The first spelling in kTokens order that matches at `at` wins.
      for (const auto& t : kTokens)
        if (format.substr(at, t.text.size()) == t.text) {
          match = &t;
          break;
        }
      if (match) {
        // A date token in a Duration format is refused at the 1-based position of that token.
        if (part.field == NameField::Duration && IsDateToken(match->token))
          return Error("时长的格式只认 h hh mm ss", pos);
        flush();
        part.format.push_back({match->token, {}});
        at += match->text.size();
        pos += match->text.size();
        continue;
      }
      // Characters, never bytes: the second byte of a Chinese character may
      // be an ASCII letter such as "M".
      const std::size_t n = CharLength(format, at);
      pending.append(format.substr(at, n));
      at += n;
      ++pos;
    }
    flush();
    return std::nullopt;
  }

  std::optional<PatternError> ParseField() {
    // Kept for the unclosed-brace error, which points at the "{" itself.
    const std::size_t open = chars;  // 0-based character index of "{"
    Step();
    const std::size_t start = i, startChars = chars;
    std::size_t colon = std::string_view::npos, colonChars = 0;
    // The scan moves by whole characters, so a trailing byte equal to "}" or ":" inside a
    // character never ends the name or starts the format.
    while (i < text.size() && text[i] != '}') {
      if (text[i] == ':' && colon == std::string_view::npos) {
        colon = i;
        colonChars = chars;
      }
      Step();
    }
    if (i >= text.size()) return Error("“{”没有配对的“}”", open + 1);
    const std::size_t end = i;
    Step();  // "}"
    const std::string_view name =
        text.substr(start, (colon == std::string_view::npos ? end : colon) - start);
    // "{}" and "{:...}" both fail here.
    if (name.empty()) return Error("字段名为空", startChars + 1);
    const std::optional<NameField> field = FieldByName(name);
    if (!field) return Error("未知的字段：", startChars + 1, name);
    NamePattern::Part part{true, {}, *field, 0, {}};
    // An empty format, as in "{序号:}", counts as no format. colonChars + 2 is the 1-based position
    // of the character after the colon.
    if (colon != std::string_view::npos && colon + 1 < end) {
      if (auto error = ParseFormat(part, text.substr(colon + 1, end - colon - 1), colonChars + 2))
        return error;
    }
    // The pending literal is flushed first, so the parts keep the pattern's order.
    FlushLiteral();
    result.parts_.push_back(std::move(part));
    return std::nullopt;
  }

  // "{{" and "}}" are tested before a single brace, so "a}}b" yields the literal "a}b", while a
  // lone "}" is an error.
  ParsedPattern Run() {
    while (i < text.size()) {
      const char c = text[i];
      if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
        literal += '{';
        Step();
        Step();
      } else if (c == '}' && i + 1 < text.size() && text[i + 1] == '}') {
        literal += '}';
        Step();
        Step();
      } else if (c == '{') {
        if (auto error = ParseField()) return {std::nullopt, std::move(*error)};
      } else if (c == '}') {
        return {std::nullopt, Error("多余的“}”（字面的“}”写作“}}”）", chars + 1)};
      } else {
        // Whole characters are copied, so their trailing bytes are never read as braces.
        const std::size_t start = i;
        const std::size_t n = Step();
        literal.append(text.substr(start, n));
      }
    }
    FlushLiteral();
    return {std::move(result), {}};
  }
};

// Each call uses a fresh parser, so no state carries over between patterns.
ParsedPattern ParseNamePattern(std::string_view pattern) {
  NamePatternParser parser;
  parser.text = pattern;
  return parser.Run();
}

// Mtime is added only when the fallback is on and the pattern uses Taken.
FieldMask NamePattern::Needs(bool fallbackTakenToMtime) const {
  FieldMask mask = 0;
  for (const auto& p : parts_)
    if (p.isField) mask |= FieldBit(p.field);
  if (fallbackTakenToMtime && Has(mask, NameField::Taken)) mask |= FieldBit(NameField::Mtime);
  return mask;
}

// Parts are appended in order. A missing field adds nothing, formatting goes on, and only the
// first missing field is recorded.
FormattedName NamePattern::Format(const FieldProvider& values, bool fallbackTakenToMtime) const {
  FormattedName out;
  for (const auto& p : parts_) {
    if (!p.isField) {
      out.name += p.literal;
      continue;
    }
    std::optional<FieldValue> value = values(p.field);
    // The fallback applies only when Taken is absent; usedFallback is set only if Mtime actually
    // had a value.
    if (!value && p.field == NameField::Taken && fallbackTakenToMtime) {
      value = values(NameField::Mtime);
      if (value) out.usedFallback = true;
    }
    if (!value) {
      if (!out.missing) out.missing = p.field;
      continue;
    }
    // Text values are sanitized. Duration numbers follow the part's time format, other numbers pad
    // to `width`, and a LocalTime uses the time format (or the default).
    if (const auto* text = std::get_if<Bytes>(&*value)) {
      out.name += SanitizeFieldText(*text);
    } else if (const auto* number = std::get_if<std::int64_t>(&*value)) {
      if (p.field == NameField::Duration)
        AppendDuration(out.name, *number, p.format);
      else
        AppendPadded(out.name, *number, p.width);
    } else {
      AppendTime(out.name, std::get<LocalTime>(*value), p.format);
    }
  }
  return out;
}

// Indexed by the enum's value, like ChineseNames.
const Bytes& FieldDisplayName(NameField field) {
  return ChineseNames()[static_cast<std::size_t>(field)];
}

Bytes MissingFieldMessage(NameField field) {
  // The prefix is converted once, on the first call.
  static const Bytes prefix = GbText("缺少信息：");
  return prefix + FieldDisplayName(field);
}

Bytes SanitizeFieldText(std::string_view text) {
  Bytes out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // A lead byte swallows the byte after it, whatever it is: a value that
    // is not valid GB18030 must not smuggle a slash in that way.
    const std::size_t n = CharLength(text, i);
    // The whole character is checked and becomes a single "_": a two-byte character whose trailing
    // byte is "/" turns into one "_". DEL (0x7F) counts as a control character.
    bool bad = false;
    for (std::size_t k = i; k < i + n; ++k) {
      const auto c = static_cast<unsigned char>(text[k]);
      bad |= c == '/' || c < 0x20 || c == 0x7F;
    }
    if (bad)
      out += '_';
    else
      out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace ulmaro
