#include "text/Codec.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <stdexcept>

namespace ulmaro {

namespace {

// One iconv descriptor per direction and thread; iconv_t is not thread-safe.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv_open failed: ") + from + " -> " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts the whole input; on an invalid or incomplete sequence returns
  // the offset where it stands in `bad` and what was converted before it.
  bool Convert(std::string_view in, std::string& out, std::size_t& bad) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out.clear();
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t produced = 0;
    while (true) {
      char* dst = out.data() + produced;
      std::size_t dstLeft = out.size() - produced;
      const std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      produced = out.size() - dstLeft;
      if (r != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      out.resize(produced);
      bad = in.size() - srcLeft;
      return false;
    }
    out.resize(produced);
    return true;
  }

 private:
  iconv_t cd_;
};

Converter& ToGb() {
  thread_local Converter c("GB18030", "UTF-8");
  return c;
}
Converter& ToUtf8() {
  thread_local Converter c("UTF-8", "GB18030");
  return c;
}

// Converts, replacing each undecodable byte with `replacement`.
std::string ConvertLossy(Converter& conv, std::string_view in, std::string_view replacement) {
  std::string result;
  std::string part;
  while (true) {
    std::size_t bad = 0;
    if (conv.Convert(in, part, bad)) {
      result += part;
      return result;
    }
    result += part;
    result += replacement;
    in.remove_prefix(bad + 1);
  }
}

bool IsAscii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

// ASCII is the same in both encodings; most names are, so they skip iconv.
std::optional<Bytes> Utf8ToGb(std::string_view utf8) {
  if (IsAscii(utf8)) return Bytes(utf8);
  std::string out;
  std::size_t bad = 0;
  if (!ToGb().Convert(utf8, out, bad)) return std::nullopt;
  return out;
}

std::optional<std::string> GbToUtf8(std::string_view gb) {
  if (IsAscii(gb)) return std::string(gb);
  std::string out;
  std::size_t bad = 0;
  if (!ToUtf8().Convert(gb, out, bad)) return std::nullopt;
  return out;
}

std::string GbToUtf8Lossy(std::string_view gb) {
  if (IsAscii(gb)) return std::string(gb);
  return ConvertLossy(ToUtf8(), gb, "\xEF\xBF\xBD");
}

Bytes Utf8ToGbLossy(std::string_view utf8) { return ConvertLossy(ToGb(), utf8, "?"); }

std::string Utf8Lossy(std::string_view bytes) {
  std::string result;
  while (true) {
    const std::size_t good = ValidUtf8Prefix(bytes);
    result.append(bytes.substr(0, good));
    if (good == bytes.size()) return result;
    result += "\xEF\xBF\xBD";
    bytes.remove_prefix(good + 1);
  }
}

std::optional<NativePath> GbToNative(std::string_view gb) {
  // Built in place (one object returned on every path), so the name is not
  // moved from one string to the next.
  std::optional<NativePath> native;
  if (IsAscii(gb)) {
    native.emplace(gb);
    return native;
  }
  std::string utf8;
  std::size_t bad = 0;
  if (ToUtf8().Convert(gb, utf8, bad)) native.emplace(std::move(utf8));
  return native;
}

std::optional<Bytes> NativeToGb(NativeView native) { return Utf8ToGb(native.bytes()); }

bool GbToNativeInto(std::string_view gb, NativePath& out) {
  if (IsAscii(gb)) {
    out.assign(NativeView(gb));
    return true;
  }
  auto utf8 = GbToUtf8(gb);
  if (!utf8) return false;
  out = NativePath(std::move(*utf8));
  return true;
}

std::optional<NativeZView> AsciiAsNative(const Bytes& gb) {
  if (!IsAscii(gb)) return std::nullopt;
  return NativeZView(gb);
}

Bytes NativeToGbMarked(NativeView native, bool& exact) {
  if (auto gb = Utf8ToGb(native.bytes())) {
    exact = true;
    return *gb;
  }
  exact = false;
  return Utf8ToGbLossy(Utf8Lossy(native.bytes()));
}

Bytes ReadDiskName(NativeView native, DiskForm& form) {
  if (auto gb = Utf8ToGb(native.bytes())) {
    form = DiskForm::Native;
    return *gb;
  }
  if (GbToUtf8(native.bytes())) {
    form = DiskForm::Gb;
    return Bytes(native.bytes());
  }
  form = DiskForm::Marked;
  return Utf8ToGbLossy(Utf8Lossy(native.bytes()));
}

Bytes ReadDiskPath(NativeView native, DiskForm& form) {
  if (auto gb = Utf8ToGb(native.bytes())) {  // the common case, in one go
    form = DiskForm::Native;
    return *gb;
  }
  // "/" is never a byte of a GB18030 character, so splitting the bytes at
  // it splits the path at its components in either reading.
  form = DiskForm::Native;
  Bytes out;
  std::string_view rest = native.bytes();
  while (true) {
    const std::size_t slash = rest.find('/');
    DiskForm part;
    out += ReadDiskName(NativeView(rest.substr(0, slash)), part);
    if (part == DiskForm::Marked || (part == DiskForm::Gb && form == DiskForm::Native)) form = part;
    if (slash == std::string_view::npos) return out;
    out += '/';
    rest.remove_prefix(slash + 1);
  }
}

namespace {

// A GB18030 two-byte code in the ranges of Chinese characters: GB2312's
// levels 1 and 2 and GBK's added ideographs.
bool IsGbHanzi(unsigned char lead, unsigned char trail) {
  if (lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1) return true;
  if (lead >= 0x81 && lead <= 0xA0) return true;
  return lead >= 0xAA && trail <= 0xA0;
}

}  // namespace

std::optional<Bytes> GbReadingOfCloseCall(NativeView native) {
  const std::string_view s = native.bytes();
  if (!IsValidUtf8(s) || !GbToUtf8(s)) return std::nullopt;
  bool twoByteUtf8 = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // U+0100..U+07FF; accented Latin-1 letters (lead 0xC3) are left to
    // the Western names that hold them.
    if (c >= 0xC4 && c <= 0xDF) twoByteUtf8 = true;
    // Lead bytes of U+3400..U+9FFF, the CJK ideographs a real name holds.
    if (c >= 0xE3 && c <= 0xE9) return std::nullopt;
  }
  if (!twoByteUtf8) return std::nullopt;
  bool hanzi = false;
  for (std::size_t i = 0; i < s.size() && !hanzi;) {
    const std::size_t n = CharLength(s, i);
    hanzi = n == 2 && IsGbHanzi(static_cast<unsigned char>(s[i]), static_cast<unsigned char>(s[i + 1]));
    i += n;
  }
  if (!hanzi) return std::nullopt;
  return Bytes(s);
}

std::size_t ValidUtf8Prefix(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else return i;
    if (i + len > n) return i;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return i;
    i += len;
  }
  return n;
}

}  // namespace ulmaro

#include "text/Texts.h"

namespace ulmaro {

Bytes GbText(const char* utf8) {
  auto gb = Utf8ToGb(utf8);
  if (!gb) throw std::logic_error(std::string("program text is not UTF-8: ") + utf8);
  return *gb;
}

namespace texts {
const Bytes& Success() { static const Bytes t = GbText("成功"); return t; }
const Bytes& Failure() { static const Bytes t = GbText("失败"); return t; }
const Bytes& Processing() { static const Bytes t = GbText("正在处理中..."); return t; }
const Bytes& AllDone() { static const Bytes t = GbText("全部完成！"); return t; }
Bytes CannotRead(const Bytes& file) { return GbText("无法读取文件 \"") + file + "\""; }
Bytes CannotWrite(const Bytes& file) { return GbText("无法写入文件 \"") + file + "\""; }
}  // namespace texts

}  // namespace ulmaro
