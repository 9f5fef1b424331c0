// Reading 拍摄时间 from 1,000 small photos: ReadMediaInfo against the plain
// loop any program would write with exiv2 (open the path, read, find the tag).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "metadata/MediaInfo.h"

using namespace ulmaro;

namespace {

// The number of files written and read, and the item count per iteration.
constexpr int kPhotos = 1000;

// be16 appends a 16-bit value high byte first. The result is only a shell that exiv2 can open and
// write Exif into.
std::string TinyJpeg() {
  auto be16 = [](std::string& s, unsigned v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v & 0xFF);
  };
  std::string j = "\xFF\xD8\xFF\xC0";
  be16(j, 11);
  j += '\x08';
  be16(j, 480);
  be16(j, 640);
  j += std::string("\x01\x01\x11\x00\xFF\xDA", 6);
  be16(j, 8);
  j += std::string("\x01\x01\x00\x00\x3F\x00", 6) + std::string(2048, '\x55') + "\xFF\xD9";
  return j;
}

// The photos, in a directory that lives as long as the process.
const std::vector<std::string>& Photos() {
  // Built once, on the first call; every benchmark reads these same paths.
  static const std::vector<std::string> paths = [] {
    const char* shm = "/dev/shm";
    // /dev/shm is used when it exists, else /tmp. mkdtemp fills in the XXXXXX, and its failure
    // aborts the process.
    std::string dir = std::string(std::filesystem::is_directory(shm) ? shm : "/tmp") + "/ulmaro-bench.XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    const std::string first = dir + "/0.jpg";
    std::ofstream(first, std::ios::binary) << TinyJpeg();
    // Only the first file gets metadata, written through exiv2 after reading what is there.
    auto image = Exiv2::ImageFactory::open(first);
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = std::string("Canon");
    exif["Exif.Image.Model"] = std::string("Canon EOS R5");
    exif["Exif.Image.DateTime"] = std::string("2025:01:01 00:00:00");
    // This is the tag both benchmarks look up; DateTime carries a different time beside it.
    exif["Exif.Photo.DateTimeOriginal"] = std::string("2024:03:03 09:05:07");
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    image->setExifData(exif);
    image->writeMetadata();
    std::vector<std::string> v{first};
    // The rest are byte copies of the first, so all 1000 carry the same tags. copy_file without
    // options throws if a target exists, which a fresh mkdtemp directory rules out.
    for (int i = 1; i < kPhotos; ++i) {
      v.push_back(dir + "/" + std::to_string(i) + ".jpg");
      std::filesystem::copy_file(first, v.back());
    }
    // Kept apart from `paths`, which is gone by the time atexit runs.
    static const std::string* removeAtExit = new std::string(dir);
    // The lambda cannot capture, so it reaches the directory through the static pointer.
    std::atexit([] { std::filesystem::remove_all(*removeAtExit); });
    return v;
  }();
  return paths;
}

}  // namespace

static void BM_TakenByReadMediaInfo(benchmark::State& state) {
  std::vector<NativePath> paths;
  // The paths are converted before the timed loop, so only the reading is measured.
  for (const auto& p : Photos()) paths.emplace_back(p);
  for (auto _ : state)
    for (const auto& p : paths) {
      // The mask asks for the capture time alone.
      const MediaInfo info = ReadMediaInfo(p, FieldBit(NameField::Taken));
      // A file without a capture time ends the run as an error rather than a fast result.
      if (!info.taken) state.SkipWithError("no taken");
      benchmark::DoNotOptimize(info);
    }
  state.SetItemsProcessed(state.iterations() * kPhotos);
}
BENCHMARK(BM_TakenByReadMediaInfo)->Unit(benchmark::kMillisecond);

static void BM_TakenByPlainExiv2(benchmark::State& state) {
  // Muting exiv2's log keeps its warnings out of the timing.
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  for (auto _ : state)
    for (const auto& p : Photos()) {
      // Each photo is opened by path and its metadata read afresh, with nothing kept between
      // files.
      auto image = Exiv2::ImageFactory::open(p);
      image->readMetadata();
      const auto& exif = image->exifData();
      const auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
      if (it == exif.end()) state.SkipWithError("no taken");
      benchmark::DoNotOptimize(it->toString());
    }
  state.SetItemsProcessed(state.iterations() * kPhotos);
}
BENCHMARK(BM_TakenByPlainExiv2)->Unit(benchmark::kMillisecond);

#pragma GCC diagnostic pop
