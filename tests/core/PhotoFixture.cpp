/*
 * Writes small test photos and pins local time. TinyJpeg builds the bytes of a JPEG with the asked
 * width and height, using Put16 for each 16-bit field, high byte first. WritePhoto writes those
 * bytes, then reopens the file with exiv2 and stores each tag as EXIF, but only when tags are
 * given. ChinaTime saves TZ, or notes that it was unset, and sets a fixed UTC+8 zone. Its
 * destructor puts back the saved value or unsets TZ. Each change is followed by tzset so the C
 * library reads TZ again.
 */
#include "PhotoFixture.h"

#include <cstdlib>
#include <ctime>
#include <fstream>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace {

void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xFF);
}

std::string TinyJpeg(unsigned width, unsigned height) {
  std::string j = "\xFF\xD8";
  j += "\xFF\xC0";
  Put16(j, 11);
  j += '\x08';
  Put16(j, height);
  Put16(j, width);
  j += std::string("\x01\x01\x11\x00", 4);
  j += "\xFF\xDA";
  Put16(j, 8);
  j += std::string("\x01\x01\x00\x00\x3F\x00", 6);
  j += std::string(16, '\0');
  j += "\xFF\xD9";
  return j;
}

}  // namespace

void WritePhoto(const std::string& path, const std::vector<std::pair<const char*, const char*>>& tags) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << TinyJpeg(64, 48);
  }
  // With no tags, the photo is the bare JPEG and exiv2 is never opened.
  if (tags.empty()) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  auto image = Exiv2::ImageFactory::open(path);
#pragma GCC diagnostic pop
  image->readMetadata();
  Exiv2::ExifData exif;
  for (const auto& [key, value] : tags) exif[key] = std::string(value);
  image->setExifData(exif);
  image->writeMetadata();
}

ChinaTime::ChinaTime() {
  if (const char* tz = std::getenv("TZ")) saved_ = tz;
  setenv("TZ", "CST-8", 1);
  tzset();
}

ChinaTime::~ChinaTime() {
  if (saved_)
    setenv("TZ", saved_->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
