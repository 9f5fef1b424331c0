// Range edits and names taken from a line: valid text stays valid, both
// encodings of one text edit alike, deleting never adds bytes, and a name
// is always one the file system takes.
#include <limits>

#include "FuzzInput.h"
#include "textfile/ExtractName.h"
#include "textfile/RangeEdit.h"
#include "text/Codec.h"

using namespace ulmaro;

namespace {

// Small numbers mostly, with the extremes now and then.
std::int64_t Number(FuzzInput& in) {
  // The low three bits choose the shape. For example, v = 40 (40 & 7 = 0) gives the int64 maximum,
  // v = 41 gives -(41 >> 3) = -5, and v = 42 gives (42 >> 3) & 15 = 5. The other six cases all
  // fall in 0..15.
  const int32_t v = in.Int();
  switch (v & 7) {
    case 0: return std::numeric_limits<std::int64_t>::max();
    case 1: return -(v >> 3);
    default: return (v >> 3) & 15;
  }
}

bool IsNameByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  // Refuses control bytes, DEL and the nine listed separator and wildcard characters.
  return u >= 0x20 && u != 0x7F && std::string_view("/*\\?<>\"|:").find(c) == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  ContentPageOptions o;
  const int32_t bits = in.Int();
  // Bits 0 and 1 add up to 1, 2, 2 or 3, so only these three operation values are ever made.
  o.operation = static_cast<ContentOperation>(1 + (bits & 1) + ((bits >> 1) & 1));
  o.fromLine = bits & 4;
  o.toLine = bits & 8;
  o.fromChar = bits & 16;
  o.toChar = bits & 32;
  o.trim = bits & 64;
  o.dropBlank = bits & 128;
  o.fromEnd = bits & 256;
  o.fromLineValue = Number(in);
  o.toLineValue = Number(in);
  o.fromCharValue = Number(in);
  o.toCharValue = Number(in);
  o.text = Utf8ToGbLossy(in.Text());
  const std::string original = Utf8ToGbLossy(in.Text());
  // What is left after the two zero-terminated texts becomes the content.
  const std::string content(in.Rest());

  const std::optional<Bytes> gb = Utf8ToGb(content);  // valid UTF-8 only
  const bool validGb = GbToUtf8(content).has_value();
  if (o.operation == ContentOperation::Extract) {
    for (const TextEncoding enc : {TextEncoding::Gb18030, TextEncoding::Utf8}) {
      if (enc == TextEncoding::Utf8 && !IsValidUtf8(content)) continue;
      const Bytes name = ExtractName(content, enc, o, original);
      if (name.empty()) continue;
      const std::optional<std::string> native = GbToUtf8(name);
      FUZZ_CHECK(native && native->size() <= 255);
      // The extension kept from the original is cut off in its UTF-8 length, so only the extracted
      // part is checked byte by byte.
      const std::string_view base = std::string_view(*native).substr(0, native->size() - GbToUtf8(KeptExtension(original))->size());
      for (const char c : base) FUZZ_CHECK(IsNameByte(c));
      FUZZ_CHECK(base.front() != ' ' && base.back() != ' ');
    }
    // The same text, given as GB18030 and as UTF-8, must yield the same name.
    if (gb) FUZZ_CHECK(ExtractName(*gb, TextEncoding::Gb18030, o, original) ==
                       ExtractName(content, TextEncoding::Utf8, o, original));
    return 0;
  }
  if (CheckContentOptions(o) != ContentOptionsError::None) return 0;

  // The content is streamed line by line, as a file would be. The editor is told the line count up
  // front, since the options may count from the end.
  RangeEditor editor(o, TextEncoding::Gb18030, CountTextLines(content));
  std::string out;
  ForEachTextLine(content, [&](std::string_view text, std::string_view brk) { editor.Feed(text, brk, out); });
  editor.Finish(out);
  // Changed must agree with whether the output really differs.
  FUZZ_CHECK(editor.Changed() == (out != content));
  if (validGb) FUZZ_CHECK(GbToUtf8(out).has_value());
  if (o.operation == ContentOperation::Delete) FUZZ_CHECK(out.size() <= content.size());
  if (gb) {
    const std::string utf8 = EditContent(content, o, TextEncoding::Utf8);
    FUZZ_CHECK(IsValidUtf8(utf8));
    // Editing the GB18030 form, once decoded, must equal editing the UTF-8 form directly.
    FUZZ_CHECK(GbToUtf8(EditContent(*gb, o, TextEncoding::Gb18030)) == utf8);
  }
  return 0;
}
