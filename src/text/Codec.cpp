#include "text/Codec.h"

#include <cerrno>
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
  // UTF-8 to UTF-8 through iconv would be a second table; a GB18030 round
  // trip through the strict converters does the same validation.
  std::string result;
  while (!bytes.empty()) {
    std::string gb;
    std::size_t bad = 0;
    if (ToGb().Convert(bytes, gb, bad)) {
      result.append(bytes);
      break;
    }
    result.append(bytes.substr(0, bad));
    result += "\xEF\xBF\xBD";
    bytes.remove_prefix(bad + 1);
  }
  return result;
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
}  // namespace texts

}  // namespace ulmaro
