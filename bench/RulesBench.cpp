// The rules over 100,000 generated names, as one preview computes them.
#include <benchmark/benchmark.h>

#include <vector>

#include "rules/InsertDeleteRules.h"
#include "rules/ReplaceRule.h"
#include "text/Texts.h"

using namespace ulmaro;

namespace {
// Built once, on the first call, as a function-local static, so every benchmark below reads the
// same 100,000 names. Odd i take the Chinese stem and even i take "holiday_photo_"; i % 3 nonzero
// gives ".jpg", otherwise ".tar.gz". For example, i = 0 gives holiday_photo_0.tar.gz, i = 1 gives
// the Chinese stem + "1.jpg", and i = 3 gives the Chinese stem + "3.tar.gz".
const std::vector<Bytes>& Names() {
  static const std::vector<Bytes> names = [] {
    const Bytes chinese = GbText("我的文件");
    std::vector<Bytes> v;
    v.reserve(100000);
    for (int i = 0; i < 100000; ++i)
      v.push_back((i % 2 ? chinese : Bytes("holiday_photo_")) + std::to_string(i) +
                  (i % 3 ? ".jpg" : ".tar.gz"));
    return v;
  }();
  return names;
}
}  // namespace

static void BM_ReplaceInName(benchmark::State& state) {
  // Half the names hold the find text, so both the matching and the non-matching paths of the
  // replace are timed.
  const Bytes find = GbText("文件"), with = GbText("图片");
  for (auto _ : state)
    for (const Bytes& n : Names()) benchmark::DoNotOptimize(ReplaceInName(n, false, find, with, true, true));
  // Counting names rather than iterations makes the report a per-name rate: iterations × 100,000.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Names().size()));
}
BENCHMARK(BM_ReplaceInName)->Unit(benchmark::kMillisecond);

static void BM_InsertInName(benchmark::State& state) {
  for (auto _ : state)
    for (const Bytes& n : Names()) benchmark::DoNotOptimize(InsertInName(n, "Img", 3, false));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Names().size()));
}
BENCHMARK(BM_InsertInName)->Unit(benchmark::kMillisecond);

static void BM_DeleteFromNameSettled(benchmark::State& state) {
  for (auto _ : state) {
    // The settling over the whole list runs inside the timed loop, so its cost counts. The fuzzer
    // shows that the settled count and position never exceed the 2 and 3 asked for, and these
    // settled values are what each name is cut with.
    const DeleteValues v = ClampDeleteValues(Names(), 2, 3);
    for (const Bytes& n : Names())
      benchmark::DoNotOptimize(DeleteFromName(n, v.count, v.position, false));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Names().size()));
}
BENCHMARK(BM_DeleteFromNameSettled)->Unit(benchmark::kMillisecond);

#include "imcode/IMCode.h"

static void BM_GetPinyin(benchmark::State& state) {
  // A large mixed text: Chinese, ASCII, full-width and symbols.
  std::string text;
  // The piece is repeated until the text reaches at least 1 << 20 = 1,048,576 bytes, so the rate
  // is reported in bytes, not names.
  const Bytes piece = GbText("我的文档2023年度报告（终稿）ＡＢｃ αβ ①②.txt ");
  while (text.size() < (1u << 20)) text += piece;
  // INT32_MAX is the cap on the result's bytes (the fuzzer checks size ≤ that argument), so here
  // the output is never cut.
  for (auto _ : state) benchmark::DoNotOptimize(imcode::GetPinyin(text, 1, INT32_MAX));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_GetPinyin)->Unit(benchmark::kMillisecond);

#include <cstdio>
#include <memory>

#include "platform/NameSet.h"
#include "pages/ContentPreview.h"
#include "pages/ListRename.h"
#include "pages/NameRules.h"
#include "verdict/Judge.h"
#include "verdict/Reasons.h"
#include "text/Codec.h"

namespace {
// A directory of 100,000 names whose listing the file system has kept: the
// judge's cost alone, without the disk.
class KeptListingFileSystem : public FileSystem {
 public:
  // Only ListNames gives anything back. Every other operation reports absence or failure, so no
  // file is ever read, written or renamed.
  explicit KeptListingFileSystem(std::shared_ptr<const NameSet> names) : names_(std::move(names)) {}
  // Every call hands out the same shared set, built once before timing.
  std::shared_ptr<const NameSet> ListNames(const NativePath&) override { return names_; }
  std::optional<std::vector<DirEntry>> ListDirectory(const NativePath&) override { return {}; }
  bool IsFile(const NativePath&) override { return false; }
  bool IsDirectory(const NativePath&) override { return false; }
  bool Exists(const NativePath&) override { return false; }
  NativePath CurrentDirectory() override { return NativePath("/"); }
  bool SetCurrentDirectory(const NativePath&) override { return false; }
  // Renames and copies always fail here, so a judging pass cannot change anything.
  RenameStatus RenameNoReplace(const NativePath&, const NativePath&) override {
    return RenameStatus::Failed;
  }
  FileStatus CopyNoOverwrite(const NativePath&, const NativePath&) override {
    return FileStatus::Failed;
  }
  std::optional<std::string> ReadFile(const NativePath&) override { return {}; }
  bool WriteFileAtomic(const NativePath&, const std::string&) override { return false; }
  FileStatus RewriteFile(const NativePath&, const RewriteFn&) override { return FileStatus::Failed; }

 private:
  std::shared_ptr<const NameSet> names_;
};
}  // namespace

// The rows of bench/run's figures: a000000.txt ... numbered 1.txt ... (none
// of them taken), or with Chinese names (converted per row).
static void BM_JudgeQueue(benchmark::State& state) {
  // Arg(0) runs plain ASCII names and Arg(1) runs names with Chinese prefixes.
  const bool chinese = state.range(0) != 0;
  auto names = std::make_shared<NameSet>();
  RenameQueue q(100000);
  for (int i = 0; i < 100000; ++i) {
    char old[32];
    // For i = 5, the old name is a000005.txt and the new one is 6.txt (with a Chinese prefix when
    // chinese), so each row's target is the number after its own.
    std::snprintf(old, sizeof old, "a%06d.txt", i);
    q[i].Path = "/home/user/pictures";
    q[i].OriginalName = chinese ? GbText("照片") + old : Bytes(old);
    q[i].NewName = (chinese ? GbText("图") : Bytes()) + std::to_string(i + 1) + ".txt";
    // The listing holds every original name in native form, so each source is found present when
    // the queue is judged.
    names->Insert(*GbToNative(q[i].OriginalName));
  }
  KeptListingFileSystem fs(names);
  // The queue is judged afresh each iteration. The same rows and the same listing are used every
  // time.
  for (auto _ : state) JudgeQueue(q, fs);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(q.size()));
}
BENCHMARK(BM_JudgeQueue)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#include <opencc/SimpleConverter.hpp>

#include "rules/Conversions.h"

namespace {
// Traditional-script names as a download folder holds them, in GB18030.
const std::vector<Bytes>& TraditionalNames() {
  static const std::vector<Bytes> names = [] {
    // Five stems are cycled by i % 5. The fifth is ASCII, so a fifth of the names carry no Han
    // text for the conversion to touch.
    const Bytes stems[] = {GbText("我的檔案"), GbText("頭髮護理說明"), GbText("軟體發佈會錄影"),
                           GbText("簡體與繁體轉換"), Bytes("holiday_photo_")};
    std::vector<Bytes> v;
    v.reserve(100000);
    for (int i = 0; i < 100000; ++i)
      v.push_back(stems[i % 5] + std::to_string(i) + (i % 3 ? ".jpg" : ".tar.gz"));
    return v;
  }();
  return names;
}
}  // namespace

#include "imcode/PinyinWords.h"

// Pinyin of 100,000 typical Chinese file names, reading by words or each
// character alone.
namespace {
const std::vector<Bytes>& ChineseNames() {
  static const std::vector<Bytes> names = [] {
    const char* topics[] = {"重庆旅行照片", "长沙会议记录", "音乐专辑", "银行对账单",
                            "厦门大学毕业论文", "年度工作总结", "长城风景", "乐器演奏视频",
                            "我的文档", "北京地图", "项目合同扫描件", "孩子成长日记"};
    const char* extensions[] = {".jpg", ".docx", ".mp3", ".pdf"};
    std::vector<Bytes> v;
    v.reserve(100000);
    for (int i = 0; i < 100000; ++i)
      v.push_back(GbText(topics[i % 12]) + "_" + std::to_string(2000 + i % 25) + GbText("年") +
                  std::to_string(i) + extensions[i % 4]);
    return v;
  }();
  return names;
}
}  // namespace

// t2s through the rule: split, GB18030 to UTF-8 and back, Han runs only.
static void BM_ConvertNameT2S(benchmark::State& state) {
  (void)ConvertName(Conversion::T2S, TraditionalNames().front(), "");  // opens OpenCC
  // The warm-up call above, made before the loop, keeps the one-time opening out of every timed
  // iteration.
  for (auto _ : state)
    for (const Bytes& n : TraditionalNames()) benchmark::DoNotOptimize(ConvertName(Conversion::T2S, n, ""));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(TraditionalNames().size()));
}
BENCHMARK(BM_ConvertNameT2S)->Unit(benchmark::kMillisecond);

// The floor: OpenCC alone on the same names, already in UTF-8.
static void BM_OpenccT2SDirect(benchmark::State& state) {
  std::vector<std::string> utf8;
  // The UTF-8 conversion is done before timing, so only the converter's own work is measured.
  for (const Bytes& n : TraditionalNames()) utf8.push_back(*GbToUtf8(n));
  const opencc::SimpleConverter cc("t2s.json");
  for (auto _ : state)
    for (const std::string& n : utf8) benchmark::DoNotOptimize(cc.Convert(n));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(utf8.size()));
}
BENCHMARK(BM_OpenccT2SDirect)->Unit(benchmark::kMillisecond);

static void BM_PinyinNames(benchmark::State& state) {
  // range(0) selects reading by words, and 255 caps each result at 255 bytes, the same cut the
  // fuzzer checks for ToPinyin.
  const imcode::PinyinOptions options{state.range(0) != 0, false, 255};
  for (auto _ : state)
    for (const Bytes& name : ChineseNames()) benchmark::DoNotOptimize(imcode::ToPinyin(name, options));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ChineseNames().size()));
}
BENCHMARK(BM_PinyinNames)->ArgName("words")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
