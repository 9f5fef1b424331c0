#pragma once
// Small photos made on the spot: a JPEG of bare markers with the EXIF tags
// a test asks for, written with exiv2.
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Writes `path` (a new file) as a 64×48 JPEG holding `tags`, e.g.
// {"Exif.Photo.DateTimeOriginal", "2023:04:05 10:11:12"}.
void WritePhoto(const std::string& path, const std::vector<std::pair<const char*, const char*>>& tags);

// Local time is China's (UTC+8) while one lives, whatever the machine's zone.
class ChinaTime {
 public:
  ChinaTime();
  ~ChinaTime();
  ChinaTime(const ChinaTime&) = delete;
  ChinaTime& operator=(const ChinaTime&) = delete;

 private:
  std::optional<std::string> saved_;
};
