// The presets file reader: any bytes are refused with a reason or read into
// presets that are written back to the same presets.
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "presets/Presets.h"

using namespace ulmaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string reason;
  const auto file = ParsePresets(text, &reason);
  if (!file) {
    FUZZ_CHECK(!reason.empty());
    return 0;
  }
  const std::string written = FormatPresets(*file);
  const auto again = ParsePresets(written, nullptr);
  FUZZ_CHECK(again && *again == *file);
  FUZZ_CHECK(FormatPresets(*again) == written);
  return 0;
}
