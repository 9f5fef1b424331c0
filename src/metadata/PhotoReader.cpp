// Photos through exiv2, from memory: the library never sees the path.

#include <cstdio>
#include <mutex>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // the 0.27 API hands out auto_ptr
#include <exiv2/exiv2.hpp>

#include "metadata/Readers.h"

namespace ulmaro::metadata {

namespace {

// Files past this are not read into memory for their EXIF; no camera
// writes a photo this large.
constexpr std::int64_t kMaxPhotoBytes = std::int64_t{512} << 20;

void QuietExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
  });
}

std::string_view Trimmed(const std::string& s) {
  std::string_view v(s);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) v.remove_suffix(1);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\0')) v.remove_prefix(1);
  return v;
}

// "YYYY:MM:DD hh:mm:ss", a camera's wall clock; some write "-" in the date.
std::optional<LocalTime> ParseExifDate(std::string_view text) {
  LocalTime t;
  char s1 = 0, s2 = 0;
  const std::string copy(text.substr(0, 40));
  if (std::sscanf(copy.c_str(), "%4d%c%2d%c%2d %2d:%2d:%2d", &t.year, &s1, &t.month, &s2, &t.day,
                  &t.hour, &t.minute, &t.second) != 8)
    return std::nullopt;
  if ((s1 != ':' && s1 != '-') || s2 != s1) return std::nullopt;
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 ||
      t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60)
    return std::nullopt;
  return t;
}

std::optional<std::string> Tag(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end()) return std::nullopt;
  return it->toString();
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

// Make and model as one text, the make left out when the model already
// names it ("Canon" + "Canon EOS R5"; "NIKON CORPORATION" + "NIKON D750").
std::string CameraName(std::string_view make, std::string_view model) {
  if (model.empty()) return std::string(make);
  if (make.empty()) return std::string(model);
  const std::string_view firstWord = make.substr(0, make.find(' '));
  if (StartsNoCase(model, make) || StartsNoCase(model, firstWord)) return std::string(model);
  return std::string(make) + " " + std::string(model);
}

void ReadPhoto(const OpenFile& file, FieldMask needed, MediaInfo& info) {
  if (file.size <= 0 || file.size > kMaxPhotoBytes) return;
  QuietExiv2();
  std::vector<Exiv2::byte> data(static_cast<std::size_t>(file.size));
  const std::size_t got = ReadAt(file.fd, 0, data.data(), data.size());
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data.data(), static_cast<long>(got));
  if (!image.get()) return;
  image->readMetadata();
  const Exiv2::ExifData& exif = image->exifData();

  if (Has(needed, NameField::Taken)) {
    // Never Exif.Image.DateTime: that is when the file was last changed.
    for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized"}) {
      if (auto text = Tag(exif, key))
        if ((info.taken = ParseExifDate(Trimmed(*text)))) break;
    }
  }
  if (Has(needed, NameField::Camera)) {
    const std::string make = Tag(exif, "Exif.Image.Make").value_or("");
    const std::string model = Tag(exif, "Exif.Image.Model").value_or("");
    const std::string name = CameraName(Trimmed(make), Trimmed(model));
    if (!name.empty()) info.camera = ForeignTextToGb(name);
  }
  if (Has(needed, NameField::Width) || Has(needed, NameField::Height)) {
    std::int64_t w = image->pixelWidth(), h = image->pixelHeight();
    if (w <= 0 || h <= 0) {
      const auto x = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"));
      const auto y = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension"));
      if (x != exif.end() && y != exif.end()) {
        w = x->toLong();
        h = y->toLong();
      }
    }
    if (w > 0 && h > 0) {
      if (Has(needed, NameField::Width)) info.width = w;
      if (Has(needed, NameField::Height)) info.height = h;
    }
  }
}

}  // namespace ulmaro::metadata

#pragma GCC diagnostic pop
