#include "rules/RegexReplace.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>

#include "rules/NameSplit.h"
#include "text/Codec.h"
#include "text/Texts.h"

namespace ulmaro {

namespace {

// Bounds that a catastrophic pattern such as (a+)+$ reaches within a few
// milliseconds on a long name, far above what a sensible pattern needs on
// any name a file system allows.
constexpr uint32_t kMatchLimit = 200000;
constexpr uint32_t kDepthLimit = 10000;

struct CodeFree {
  void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};

Bytes ErrorMessage(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return "error " + std::to_string(code);
  return Utf8ToGbLossy(std::string_view(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n)));
}

// Characters of a UTF-8 text before byte offset `end`.
std::size_t CharactersBefore(std::string_view utf8, std::size_t end) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < end && i < utf8.size(); ++i)
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) ++count;
  return count;
}

// Characters of a GB18030 text before the first one that does not decode.
std::size_t DecodableCharacters(std::string_view gb) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < gb.size(); i += CharLength(gb, i), ++count)
    if (!GbToUtf8(gb.substr(i, CharLength(gb, i)))) break;
  return count;
}

}  // namespace

struct RegexReplacer::Compiled {
  std::unique_ptr<pcre2_code, CodeFree> code;
  std::unique_ptr<pcre2_match_data, MatchDataFree> matchData;
  std::unique_ptr<pcre2_match_context, MatchContextFree> context;
  std::string replacement;  // UTF-8
  uint32_t options = 0;
  std::string buffer;  // reused for each result
};

RegexReplacer::RegexReplacer(std::unique_ptr<Compiled> c) : c_(std::move(c)) {}
RegexReplacer::RegexReplacer(RegexReplacer&&) noexcept = default;
RegexReplacer& RegexReplacer::operator=(RegexReplacer&&) noexcept = default;
RegexReplacer::~RegexReplacer() = default;

std::variant<RegexReplacer, RegexCompileError> RegexReplacer::Compile(std::string_view pattern,
                                                                      std::string_view replacement,
                                                                      bool ignoreCase, bool replaceAll) {
  const std::optional<std::string> utf8Pattern = GbToUtf8(pattern);
  if (!utf8Pattern)
    return RegexCompileError{GbText("表达式含有无法识别的字符"), DecodableCharacters(pattern)};
  const std::optional<std::string> utf8Replacement = GbToUtf8(StripInvalidChars(replacement));
  if (!utf8Replacement) return RegexCompileError{GbText("替换文本含有无法识别的字符"), 0};

  auto c = std::make_unique<Compiled>();
  c->replacement = *utf8Replacement;
  // An unset group (the other side of an alternation) gives an empty text.
  c->options = PCRE2_NO_UTF_CHECK | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY |
               (replaceAll ? PCRE2_SUBSTITUTE_GLOBAL : 0u);
  if (utf8Pattern->empty()) return RegexReplacer(std::move(c));

  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  // \C could match half a character, which no name can be cut into.
  const uint32_t options =
      PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C | (ignoreCase ? PCRE2_CASELESS : 0u);
  c->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8Pattern->data()), utf8Pattern->size(),
                              options, &error, &errorOffset, nullptr));
  if (!c->code) return RegexCompileError{ErrorMessage(error), CharactersBefore(*utf8Pattern, errorOffset)};
  // Compiled to machine code where the library can (many times faster over
  // a large queue); where it cannot, the interpreter serves, with the same limits.
  (void)pcre2_jit_compile(c->code.get(), PCRE2_JIT_COMPLETE);
  c->matchData.reset(pcre2_match_data_create_from_pattern(c->code.get(), nullptr));
  c->context.reset(pcre2_match_context_create(nullptr));
  if (!c->matchData || !c->context) return RegexCompileError{ErrorMessage(PCRE2_ERROR_NOMEMORY), 0};
  pcre2_set_match_limit(c->context.get(), kMatchLimit);
  pcre2_set_depth_limit(c->context.get(), kDepthLimit);
  return RegexReplacer(std::move(c));
}

namespace {
bool IsAscii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
}  // namespace

RegexResult RegexReplacer::Apply(std::string_view name, bool isDirectory) {
  if (!c_->code) return {RegexStatus::Done, Bytes(name), {}};
  const NameSplit split = isDirectory ? NameSplit{Bytes(name), {}} : SplitNameExactly(name);
  // ASCII is the same bytes in both encodings: most names need no conversion.
  std::optional<std::string> converted;
  if (!IsAscii(split.base)) {
    converted = GbToUtf8(split.base);
    if (!converted) return {RegexStatus::Undecodable, Bytes(name), {}};
  }
  const std::string* subject = converted ? &*converted : &split.base;

  std::string& out = c_->buffer;
  out.resize(subject->size() * 2 + c_->replacement.size() + 64);
  int rc = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    PCRE2_SIZE length = out.size();
    rc = pcre2_substitute(c_->code.get(), reinterpret_cast<PCRE2_SPTR>(subject->data()), subject->size(), 0,
                          c_->options, c_->matchData.get(), c_->context.get(),
                          reinterpret_cast<PCRE2_SPTR>(c_->replacement.data()), c_->replacement.size(),
                          reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
    if (rc == PCRE2_ERROR_NOMEMORY) {
      out.resize(length);  // the length it needs, terminating zero included
      continue;
    }
    if (rc >= 0) out.resize(length);
    break;
  }
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
      rc == PCRE2_ERROR_JIT_STACKLIMIT)
    return {RegexStatus::MatchLimit, Bytes(name), {}};
  if (rc < 0) return {RegexStatus::BadReplacement, Bytes(name), ErrorMessage(rc)};
  if (rc == 0) return {RegexStatus::Done, Bytes(name), {}};
  if (IsAscii(out)) return {RegexStatus::Done, out + split.ext, {}};
  std::optional<Bytes> base = Utf8ToGb(out);
  if (!base) return {RegexStatus::Undecodable, Bytes(name), {}};
  return {RegexStatus::Done, *base + split.ext, {}};
}

}  // namespace ulmaro
