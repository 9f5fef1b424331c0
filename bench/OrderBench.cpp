// Ordering before numbering, each beside the least a program doing the same
// job must do: natural sort of 100,000 names against ICU's keys sorted
// directly, and adding 1,000 folders of 100 files each against nftw.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/PosixFileSystem.h"
#include "queue/FilesBelow.h"
#include "queue/QueueSort.h"
#include "text/Codec.h"
#include "text/Texts.h"

using namespace ulmaro;

namespace {

// Both sort benchmarks use this many names.
constexpr int kNames = 100000;

// Names as they come from cameras and downloads, half Chinese, shuffled.
const std::vector<std::string>& Utf8Names() {
  // Built once; both sorts read the same shuffled list.
  static const std::vector<std::string> names = [] {
    const char* stems[] = {"IMG_", "照片", "holiday photo ", "张三的文件", "scan-", "会议记录 第"};
    std::vector<std::string> v;
    v.reserve(kNames);
    for (int i = 0; i < kNames; ++i)
      v.push_back(stems[i % 6] + std::to_string(i * 7919 % kNames) + (i % 3 ? ".jpg" : ".pdf"));
    // The fixed seed gives the same order on every run.
    std::shuffle(v.begin(), v.end(), std::mt19937(42));
    return v;
  }();
  return names;
}

// Each name is converted to GB18030 and dereferenced directly, and every row shares the one path.
RenameQueue Queue() {
  RenameQueue q;
  q.reserve(kNames);
  const SharedBytes dir("/photos");
  for (const auto& n : Utf8Names()) {
    QueueItem row;
    row.OriginalName = *Utf8ToGb(n);
    row.Path = dir;
    q.push_back(std::move(row));
  }
  return q;
}

}  // namespace

static void BM_NaturalSortQueue(benchmark::State& state) {
  PosixFileSystem fs;
  const RenameQueue unsorted = Queue();
  for (auto _ : state) {
    // Copying the unsorted queue is kept out of the timing.
    state.PauseTiming();
    RenameQueue q = unsorted;
    state.ResumeTiming();
    SortQueue(q, SortKey::Natural, false, fs);
    benchmark::DoNotOptimize(q.data());
  }
}
BENCHMARK(BM_NaturalSortQueue)->Unit(benchmark::kMillisecond);

// The same collation keys, made from UTF-8 names and sorted, nothing else.
static void BM_NaturalSortReference(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  // Numeric collation orders digit runs by value, so "IMG_9" sorts before "IMG_10".
  UCollator* collator = ucol_open("zh", &status);
  ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
  const std::vector<std::string> unsorted = Utf8Names();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> names = unsorted;
    state.ResumeTiming();
    std::vector<std::string> keys(names.size());
    // Buffers are sized for these short names.
    UChar buf[512];
    uint8_t key[1024];
    for (std::size_t i = 0; i < names.size(); ++i) {
      int32_t len = 0;
      UErrorCode e = U_ZERO_ERROR;
      u_strFromUTF8(buf, 512, &len, names[i].data(), static_cast<int32_t>(names[i].size()), &e);
      const int32_t n = ucol_getSortKey(collator, buf, len, key, sizeof key);
      // The key length returned includes a terminating zero byte, which is dropped so that keys
      // compare as plain strings.
      keys[i].assign(reinterpret_cast<const char*>(key), static_cast<std::size_t>(n - 1));
    }
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Equal keys fall back to the raw bytes, and the stable sort keeps input order for names that
    // are still equal.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      if (const int c = keys[a].compare(keys[b]); c != 0) return c < 0;
      return names[a] < names[b];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const std::size_t i : order) sorted.push_back(std::move(names[i]));
    benchmark::DoNotOptimize(sorted.data());
  }
  ucol_close(collator);
}
BENCHMARK(BM_NaturalSortReference)->Unit(benchmark::kMillisecond);

namespace {

// 1,000 folders (ten of a hundred each, ten levels deep at most) of 100
// files each, on tmpfs where there is one.
const std::string& Tree() {
  // Kept to the end, for the removal at exit.
  static const std::string& root = *new std::string([] {
    // tmpfs is used when /dev/shm is writable, which keeps disk speed out of the walk.
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    // The process id keeps two concurrent runs apart.
    std::string dir = std::string(base) + "/ulmaro-order-bench." + std::to_string(::getpid());
    for (int f = 0; f < 1000; ++f) {
      // f / 100 picks top0..top9, a hundred folders each. f % 10 sets the depth: f = 13 gives
      // top0/level0/level1/level2/folder13.
      std::string folder = dir + "/top" + std::to_string(f / 100);
      for (int level = 0; level < f % 10; ++level) folder += "/level" + std::to_string(level);
      folder += "/folder" + std::to_string(f);
      std::filesystem::create_directories(folder);
      for (int i = 0; i < 100; ++i) {
        // A hundred empty files per folder, 100,000 in all.
        const std::string file = folder + "/照片" + std::to_string(i) + ".jpg";
        ::close(::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
      }
    }
    return dir;
  }());
  // The static initialiser registers the removal only once, however often Tree is called.
  static const int removed = std::atexit([] { std::filesystem::remove_all(Tree()); });
  (void)removed;
  return root;
}

// nftw's callback takes no user pointer, so the output vector is reached through this global.
std::vector<std::string>* walked;
int Collect(const char* path, const struct stat* st, int type, FTW*) {
  // Only regular files are kept, matching the files the queue benchmark adds.
  if (type == FTW_F && S_ISREG(st->st_mode)) walked->emplace_back(path);
  return 0;
}

}  // namespace

static void BM_AddFoldersBelow(benchmark::State& state) {
  // One root, and the listing descends through every level below it.
  const std::vector<NativePath> folders = {NativePath(Tree())};
  for (auto _ : state) {
    // A fresh file system and queue each iteration, so no state carries over.
    PosixFileSystem fs;
    RenameQueue q;
    // The "*.jpg" pattern matches every file that Tree created.
    AppendRows(ListFilesBelow(fs, folders, "*.jpg"), q);
    if (q.size() != 100000) state.SkipWithError("files missing");
    benchmark::DoNotOptimize(q.data());
  }
}
BENCHMARK(BM_AddFoldersBelow)->Unit(benchmark::kMillisecond);

// The walk alone: every entry stat'ed once, its path kept.
static void BM_AddFoldersNftwReference(benchmark::State& state) {
  const std::string root = Tree();
  for (auto _ : state) {
    std::vector<std::string> paths;
    walked = &paths;
    ::nftw(root.c_str(), Collect, 64, FTW_PHYS);
    if (paths.size() != 100000) state.SkipWithError("files missing");
    benchmark::DoNotOptimize(paths.data());
  }
}
BENCHMARK(BM_AddFoldersNftwReference)->Unit(benchmark::kMillisecond);
