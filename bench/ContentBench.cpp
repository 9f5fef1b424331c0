// Range edits over a large text file, against the one pass over its lines
// that any edit needs, and names taken from 100,000 files' first lines.
#include <benchmark/benchmark.h>

#include "textfile/ExtractName.h"
#include "textfile/RangeEdit.h"
#include "text/Texts.h"

using namespace ulmaro;

namespace {

// 16 MB of GB18030 lines: Chinese, ASCII, full-width spaces, a four-byte character.
const std::string& Text() {
  // Built once, on the first call, and shared by every benchmark in this file.
  static const std::string text = [] {
    const Bytes line = GbText("　第一章　我的文件 holiday photo 2023 Ö年度报告（终稿）  \r\n");
    std::string t;
    while (t.size() < (16u << 20)) t += line;
    return t;
  }();
  return text;
}

// Only the operation is set here; each delete benchmark adds its own range on top.
ContentPageOptions DeleteOptions() {
  ContentPageOptions o;
  o.operation = ContentOperation::Delete;
  return o;
}

void Edit(benchmark::State& state, const ContentPageOptions& o) {
  // Every iteration edits the whole text, and DoNotOptimize keeps the result from being dropped.
  for (auto _ : state) benchmark::DoNotOptimize(EditContent(Text(), o, TextEncoding::Gb18030));
  // Throughput counts input bytes, as BM_LinePassOnly does, so the two figures compare directly.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}

}  // namespace

static void BM_LinePassOnly(benchmark::State& state) {
  for (auto _ : state) {
    std::string out;
    // Reserving the full size keeps regrowth out of the loop, leaving only the split and the copy.
    out.reserve(Text().size());
    // Each line's text and its break arrive separately, and appending both rebuilds the input.
    // This is the floor that the edit benchmarks are set against.
    ForEachTextLine(Text(), [&](std::string_view text, std::string_view brk) {
      out.append(text);
      out.append(brk);
    });
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}
BENCHMARK(BM_LinePassOnly)->Unit(benchmark::kMillisecond);

static void BM_RangeEditDeleteChars(benchmark::State& state) {
  ContentPageOptions o = DeleteOptions();
  // Both bounds are switched on, from char 3 to char 12, so every line is cut within its first
  // characters.
  o.fromChar = o.toChar = true;
  o.fromCharValue = 3;
  o.toCharValue = 12;
  Edit(state, o);
}
BENCHMARK(BM_RangeEditDeleteChars)->Unit(benchmark::kMillisecond);

static void BM_RangeEditTrim(benchmark::State& state) {
  ContentPageOptions o = DeleteOptions();
  o.trim = true;
  Edit(state, o);
}
BENCHMARK(BM_RangeEditTrim)->Unit(benchmark::kMillisecond);

static void BM_RangeEditDeleteLastLines(benchmark::State& state) {
  ContentPageOptions o = DeleteOptions();
  // The line bound is counted from the end, with 1000 as its value and no end bound set.
  o.fromEnd = o.fromLine = true;
  o.fromLineValue = 1000;
  Edit(state, o);
}
BENCHMARK(BM_RangeEditDeleteLastLines)->Unit(benchmark::kMillisecond);

static void BM_ExtractNamesOf100000Files(benchmark::State& state) {
  // The text opens with a line break, and the line after it holds a slash, a colon and full-width
  // brackets before the body line.
  const std::string first = GbText("\r\n　第一章：我的文件 holiday/photo 2023 Ö年度报告（终稿）\r\n正文");
  ContentPageOptions o;
  o.operation = ContentOperation::Extract;
  const Bytes original = "a.txt";
  for (auto _ : state)
    for (int i = 0; i < 100000; ++i)
      benchmark::DoNotOptimize(ExtractName(first, TextEncoding::Gb18030, o, original));
  // Each iteration makes 100,000 calls, so items are iterations × 100,000.
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ExtractNamesOf100000Files)->Unit(benchmark::kMillisecond);
