#include "rules/ChineseText.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <mutex>
#include <opencc/SimpleConverter.hpp>
#include <optional>

#include "text/Codec.h"

namespace ulmaro {

namespace {

// The code point at u[j] (negative when ill-formed); j moves past it. ICU's
// macro narrows ints inside, which -Wconversion flags.
UChar32 NextCodePoint(const char* u, int32_t& j, int32_t n) {
  UChar32 c = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
  U8_NEXT(u, j, n, c);
#pragma GCC diagnostic pop
  return c;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Walks the text and its UTF-8 form side by side, one character each (every
// GB18030 character decodes to one code point). Maximal runs of characters
// for which inRun holds go through convert; every other character keeps its
// own bytes, so nothing outside a run can change by a round trip. nullopt
// when the text does not decode.
template <typename InRun, typename Convert>
std::optional<Bytes> ConvertRuns(std::string_view gb, InRun&& inRun, Convert&& convert) {
  const std::optional<std::string> utf8 = GbToUtf8(gb);
  if (!utf8 || utf8->size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  const char* u = utf8->data();
  const auto n = static_cast<int32_t>(utf8->size());

  Bytes out;
  out.reserve(gb.size());
  bool inside = false;
  std::size_t runGb = 0;
  int32_t runU8 = 0;
  auto flush = [&](std::size_t gbEnd, int32_t u8End) {
    const std::string_view original = gb.substr(runGb, gbEnd - runGb);
    const std::string_view run(u + runU8, static_cast<std::size_t>(u8End - runU8));
    const std::string converted = convert(run);
    if (converted == run) {
      out.append(original);
      return;
    }
    const std::optional<Bytes> back = Utf8ToGb(converted);
    out.append(back ? std::string_view(*back) : original);
  };

  std::size_t i = 0;
  int32_t j = 0;
  while (i < gb.size()) {
    if (j >= n) return std::nullopt;
    const int32_t start = j;
    const UChar32 c = NextCodePoint(u, j, n);
    if (c < 0) return std::nullopt;
    const std::size_t len = CharLength(gb, i);
    if (inRun(c)) {
      if (!inside) {
        inside = true;
        runGb = i;
        runU8 = start;
      }
    } else {
      if (inside) flush(i, start);
      inside = false;
      out.append(gb.substr(i, len));
    }
    i += len;
  }
  if (j != n) return std::nullopt;
  if (inside) flush(gb.size(), n);
  return out;
}

bool IsHan(UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  return uscript_getScript(c, &status) == USCRIPT_HAN && U_SUCCESS(status);
}

// One converter per mode, opened at first use and kept; Convert is const
// and shares only read-only dictionaries, so threads may use it together.
// Null when the mode's data is missing: the text then stays as it is.
const opencc::SimpleConverter* OpenccFor(ChineseScript mode) {
  static constexpr std::array<const char*, 6> kConfigs = {
      "s2t.json", "t2s.json", "s2twp.json", "tw2sp.json", "s2hk.json", "hk2s.json"};
  static std::array<std::once_flag, kConfigs.size()> once;
  static std::array<std::unique_ptr<opencc::SimpleConverter>, kConfigs.size()> converters;
  const auto k = static_cast<std::size_t>(mode);
  if (k >= kConfigs.size()) return nullptr;
  std::call_once(once[k], [k] {
    try {
      converters[k] = std::make_unique<opencc::SimpleConverter>(kConfigs[k]);
    } catch (...) {
    }
  });
  return converters[k].get();
}

// A transliterator is not meant to be shared between threads: one per thread
// and direction, made at first use.
const icu::Transliterator* Width(bool toHalf) {
  thread_local std::unique_ptr<icu::Transliterator> half, full;
  std::unique_ptr<icu::Transliterator>& t = toHalf ? half : full;
  if (!t) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString id(toHalf ? u"[\\uFF01-\\uFF5E\\u3000] Fullwidth-Halfwidth"
                                       : u"[\\u0020-\\u007E] Halfwidth-Fullwidth");
    t.reset(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
    if (U_FAILURE(status)) t.reset();
  }
  return t.get();
}

std::string Transliterate(const icu::Transliterator* t, std::string_view utf8) {
  if (!t) return std::string(utf8);
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  t->transliterate(s);
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

Bytes ConvertChineseScript(ChineseScript mode, std::string_view text) {
  if (IsAscii(text)) return Bytes(text);
  const opencc::SimpleConverter* cc = OpenccFor(mode);
  if (!cc) return Bytes(text);
  auto out = ConvertRuns(text, IsHan, [cc](std::string_view run) {
    try {
      return cc->Convert(run.data(), run.size());
    } catch (...) {
      return std::string(run);
    }
  });
  return out ? std::move(*out) : Bytes(text);
}

Bytes ToHalfWidth(std::string_view text) {
  if (IsAscii(text)) return Bytes(text);
  const icu::Transliterator* t = Width(true);
  auto out = ConvertRuns(
      text, [](UChar32 c) { return c == 0x3000 || (c >= 0xFF01 && c <= 0xFF5E); },
      [t](std::string_view run) { return Transliterate(t, run); });
  return out ? std::move(*out) : Bytes(text);
}

Bytes ToFullWidth(std::string_view text) {
  const icu::Transliterator* t = Width(false);
  auto out = ConvertRuns(
      text, [](UChar32 c) { return c >= 0x20 && c <= 0x7E; },
      [t](std::string_view run) { return Transliterate(t, run); });
  return out ? std::move(*out) : Bytes(text);
}

Bytes NormalizeNfc(std::string_view text) {
  if (IsAscii(text)) return Bytes(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  const std::optional<std::string> utf8 = GbToUtf8(text);
  if (U_FAILURE(status) || !utf8 || utf8->size() > static_cast<std::size_t>(INT32_MAX))
    return Bytes(text);
  const icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8->data(), static_cast<int32_t>(utf8->size())));
  if (nfc->isNormalized(s, status) || U_FAILURE(status)) return Bytes(text);
  const icu::UnicodeString composed = nfc->normalize(s, status);
  if (U_FAILURE(status)) return Bytes(text);
  std::string out;
  composed.toUTF8String(out);
  std::optional<Bytes> back = Utf8ToGb(out);
  return back ? std::move(*back) : Bytes(text);
}

}  // namespace ulmaro
