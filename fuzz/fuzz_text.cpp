// Text helpers and the codec: no crash; round trips and length bounds hold.
#include "FuzzInput.h"
#include "text/Bytes.h"
#include "text/Codec.h"
#include "text/IntegerText.h"

using namespace ulmaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string s(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(StripInvalidChars(s).size() <= s.size());
  FUZZ_CHECK(RemoveFileExt(s).size() <= s.size());
  FUZZ_CHECK(ExtractFileExt(s).size() <= s.size());
  FUZZ_CHECK(ExtractFileName(s).size() <= s.size());
  FUZZ_CHECK(AnsiUpperCase(s).size() == s.size() && AnsiLowerCase(s).size() == s.size());
  FUZZ_CHECK(AsciiUpperCase(s).size() == s.size());
  if (const auto v = TryStrToInt(s)) FUZZ_CHECK(TryStrToInt(std::to_string(*v)) == v);
  // Every valid UTF-8 text has a GB18030 form that converts back exactly.
  if (const auto gb = Utf8ToGb(s)) FUZZ_CHECK(GbToUtf8(*gb) == s);
  (void)GbToUtf8(s);
  (void)GbToUtf8Lossy(s);
  (void)Utf8Lossy(s);
  // A name read from disk: UTF-8 converts back exactly, a GB18030 name is
  // its own bytes, and a path reads as its names one by one.
  DiskForm form;
  const Bytes read = ReadDiskName(NativeView(s), form);
  if (form == DiskForm::Native) FUZZ_CHECK(GbToNative(read) == NativePath(s));
  if (form == DiskForm::Gb) FUZZ_CHECK(read == s && !IsValidUtf8(s) && GbToUtf8(s));
  DiskForm pathForm;
  const Bytes path = ReadDiskPath(NativeView(s), pathForm);
  if (pathForm == DiskForm::Native) FUZZ_CHECK(path == read);
  if (pathForm == DiskForm::Gb) FUZZ_CHECK(GbToUtf8(path).has_value());
  if (const auto reading = GbReadingOfCloseCall(NativeView(s))) FUZZ_CHECK(*reading == s && IsValidUtf8(s));
  std::size_t walked = 0;
  while (walked < s.size()) walked += CharLength(s, walked);
  FUZZ_CHECK(walked == s.size());
  return 0;
}
