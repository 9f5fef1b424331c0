// 繁体→简体 over COUNT names, timed, as the rule does it (GB18030 names,
// only their runs of Han characters to OpenCC) or as a plain loop calling
// OpenCC on the same names in UTF-8. Both open OpenCC before the clock
// starts. Prints the seconds.
//   convert-bench ours|ref COUNT
#include <opencc/SimpleConverter.hpp>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "rules/Conversions.h"
#include "text/Codec.h"
#include "text/Texts.h"

using namespace ulmaro;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: convert-bench ours|ref COUNT\n");
    return 2;
  }
  const std::string mode = argv[1];
  const long count = std::stol(argv[2]);
  // Names as a download folder holds them: traditional script, numbers, Latin.
  const char* stems[] = {"我的檔案", "頭髮護理說明", "軟體發佈會錄影", "簡體與繁體轉換", "holiday_photo_"};
  std::vector<Bytes> names;
  names.reserve(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i)
    names.push_back(GbText(stems[i % 5]) + std::to_string(i) + (i % 3 ? ".jpg" : ".tar.gz"));
  std::size_t sink = 0;
  using Clock = std::chrono::steady_clock;
  Clock::time_point t0;
  if (mode == "ours") {
    sink += ConvertName(Conversion::T2S, names.front(), "").size();  // opens OpenCC
    t0 = Clock::now();
    for (const Bytes& n : names) sink += ConvertName(Conversion::T2S, n, "").size();
  } else {
    std::vector<std::string> utf8;
    for (const Bytes& n : names) utf8.push_back(*GbToUtf8(n));
    const opencc::SimpleConverter cc("t2s.json");
    t0 = Clock::now();
    for (const std::string& n : utf8) sink += cc.Convert(n).size();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("%.6f\n", seconds);
  return sink == 0 ? 1 : 0;
}
