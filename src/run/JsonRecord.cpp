/*
 * Writes and strictly reads the journal's one-line JSON records. Writers append keys, decimal
 * counts, escaped strings and native names to a line the caller builds: a name that is valid UTF-8
 * becomes a string, and any other bytes become a padded base64 object. ParseJsonRecord runs
 * RecordParser over a line and yields a key-to-value map. It refuses anything other than a flat
 * object of strings, integers and that one base64 object. The field helpers then pick values by
 * key and kind, and return null or nullopt when the key is absent or holds another kind.
 */
#include "run/JsonRecord.h"

#include <charconv>
#include <cstring>

#include "text/Codec.h"

namespace ulmaro {

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each three bytes become four characters. A tail of one or two bytes is padded with '='. For
// example, "ab" (0x61, 0x62) gives v = 0x616200, whose 6-bit groups 24, 22 and 8 spell "YWI",
// followed by "=".
std::string Base64(std::string_view in) {
  std::string out;
  // This is the exact output length: 4 input bytes give (6 / 3) * 4 = 8 characters.
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(in[i]) << 16 |
                       static_cast<unsigned char>(in[i + 1]) << 8 |
                       static_cast<unsigned char>(in[i + 2]);
    out += kBase64[v >> 18 & 63];
    out += kBase64[v >> 12 & 63];
    out += kBase64[v >> 6 & 63];
    out += kBase64[v & 63];
  }
  if (const std::size_t rest = in.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kBase64[v >> 18 & 63];
    out += kBase64[v >> 12 & 63];
    out += rest == 2 ? kBase64[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

// Each character adds 6 bits to v. Whenever 8 or more bits are pending, the top byte is emitted.
// '=' may stand only in the last two places, and nothing but '=' may follow it.
std::optional<std::string> FromBase64(std::string_view in) {
  if (in.size() % 4 != 0) return std::nullopt;
  std::string out;
  unsigned v = 0;
  int bits = 0;
  std::size_t pad = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '=') {
      if (i + 2 < in.size()) return std::nullopt;
      ++pad;
      continue;
    }
    if (pad) return std::nullopt;
    const char* at = std::strchr(kBase64, c);
    // strchr also matches the table's terminating NUL, so a NUL byte in the input must be refused
    // separately.
    if (!at || c == '\0') return std::nullopt;
    // Only the pending bits matter, and masking to 24 bits keeps the shift from overflowing.
    v = (v << 6 | static_cast<unsigned>(at - kBase64)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(v >> bits & 0xFF);
    }
  }
  // Only the canonical spelling is accepted, so a name has one encoding.
  if (Base64(out) != in) return std::nullopt;
  return out;
}





// Encodes one code point in 1 to 4 bytes. String passes only non-surrogates, and a pair gives at
// most 0x10FFFF.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A strict reader for the flat objects above: strings, non-negative or
// negative integers, and {"base64":...} as the only nested object.
class RecordParser {
 public:
  // i_ moves forward through s_. Any mismatch returns false at once and Parse discards the whole
  // line, so nothing partial is kept.
  explicit RecordParser(std::string_view s) : s_(s) {}

  std::optional<JsonRecord> Parse() {
    JsonRecord r;
    if (!Object(r, false)) return std::nullopt;
    Space();
    if (i_ != s_.size()) return std::nullopt;
    return r;
  }

 private:
  // Only space, tab and CR are skipped, so a newline inside a line makes it malformed.
  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
  }
  bool Take(char c) {
    Space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool Hex4(std::uint32_t& v) {
    if (s_.size() - i_ < 4) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }
  bool String(std::string& out) {
    if (!Take('"')) return false;
    out.clear();
    while (i_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[i_++]);
      // Raw bytes of 0x80 and above are copied unchecked, then the whole decoded string must be
      // valid UTF-8. Other bytes can only come in through the base64 form.
      if (c == '"') return IsValidUtf8(out);
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (i_ >= s_.size()) return false;
      switch (s_[i_++]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp;
          if (!Hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low;
            if (s_.substr(i_, 2) != "\\u") return false;
            i_ += 2;
            if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool Number(JsonValue& v) {
    v.kind = JsonValue::Number;
    if (i_ < s_.size() && s_[i_] == '-') {
      v.negative = true;
      ++i_;
    }
    const std::size_t start = i_;
    v.number = 0;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
      const unsigned d = static_cast<unsigned>(s_[i_] - '0');
      // The overflow check runs before the multiply, so 18446744073709551616 is refused rather
      // than wrapped. A '.' or exponent is left unread, and the caller then fails on it.
      if (v.number > (UINT64_MAX - d) / 10) return false;
      v.number = v.number * 10 + d;
      ++i_;
    }
    const std::size_t len = i_ - start;
    // At least one digit is required, and a leading zero only as "0" itself. "-0" passes with
    // negative set.
    return len > 0 && !(len > 1 && s_[start] == '0');
  }
  bool Object(JsonRecord& r, bool nested) {
    if (!Take('{')) return false;
    if (Take('}')) return true;
    do {
      std::string key;
      if (!String(key) || !Take(':')) return false;
      JsonValue v;
      Space();
      if (i_ >= s_.size()) return false;
      if (s_[i_] == '"') {
        if (!String(v.text)) return false;
      } else if (s_[i_] == '{') {
        JsonRecord inner;
        // Only one level of nesting is allowed, and the inner object must be exactly
        // {"base64":TEXT}. Its decoded bytes become a Name value, which NameField accepts and
        // TextField does not.
        if (nested || !Object(inner, true) || inner.size() != 1) return false;
        const auto b = inner.find("base64");
        if (b == inner.end() || b->second.kind != JsonValue::Text) return false;
        auto bytes = FromBase64(b->second.text);
        if (!bytes) return false;
        v.kind = JsonValue::Name;
        v.text = std::move(*bytes);
      } else if (!Number(v)) {
        return false;
      }
      if (!r.emplace(std::move(key), std::move(v)).second) return false;  // a key twice
    } while (Take(','));
    return Take('}');
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

void AppendJsonKey(std::string& out, std::string_view key) {
  // The key goes in unescaped, so it must not need escaping.
  out.append(",\"", 2).append(key).append("\":", 2);
}

void AppendJsonNumber(std::string& out, std::uint64_t value) {
  // 24 characters hold the 20 digits of the largest uint64_t.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

void AppendJsonText(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  // Most names need no escape: their bytes go in at once.
  const auto plain = [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 0x20 && c != 0x7F && c != '"' && c != '\\';
  };
  std::size_t run = 0;
  while (run < text.size() && plain(text[run])) ++run;
  out.append(text.data(), run);
  text.remove_prefix(run);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// ParseJsonRecord reads either form back to the same bytes.
void AppendJsonName(std::string& out, std::string_view bytes) {
  if (IsValidUtf8(bytes)) {
    AppendJsonText(out, bytes);
  } else {
    out += "{\"base64\":\"";
    out += Base64(bytes);
    out += "\"}";
  }
}

std::optional<JsonRecord> ParseJsonRecord(std::string_view line) {
  return RecordParser(line).Parse();
}

// The pointer stays valid only while the record does.
const JsonValue* Field(const JsonRecord& r, std::string_view key) {
  const auto it = r.find(key);
  return it == r.end() ? nullptr : &it->second;
}
const std::string* TextField(const JsonRecord& r, std::string_view key) {
  const JsonValue* v = Field(r, key);
  return v && v->kind == JsonValue::Text ? &v->text : nullptr;
}
const std::string* NameField(const JsonRecord& r, std::string_view key) {
  const JsonValue* v = Field(r, key);
  return v && (v->kind == JsonValue::Text || v->kind == JsonValue::Name) ? &v->text : nullptr;
}
std::optional<std::uint64_t> CountField(const JsonRecord& r, std::string_view key) {
  const JsonValue* v = Field(r, key);
  // A negative number, such as "-3", is refused here.
  if (!v || v->kind != JsonValue::Number || v->negative) return std::nullopt;
  return v->number;
}

}  // namespace ulmaro
