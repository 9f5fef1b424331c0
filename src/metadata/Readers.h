#pragma once
// The readers behind ReadMediaInfo, one per library. Each takes an open
// regular file (never a path a library could reopen), fills what it finds
// and may throw; ReadMediaInfo catches.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "metadata/MediaInfo.h"

namespace ulmaro::metadata {

struct OpenFile {
  int fd;
  std::int64_t size;
};

void ReadPhoto(const OpenFile& file, FieldMask needed, MediaInfo& info);
void ReadAudio(const OpenFile& file, FieldMask needed, MediaInfo& info);
void ReadVideo(const OpenFile& file, FieldMask needed, MediaInfo& info);

// Reads up to `size` bytes at `offset`, retrying short reads; the count read.
std::size_t ReadAt(int fd, std::int64_t offset, void* buffer, std::size_t size);

// A photo's camera from EXIF make and model (exposed for tests).
std::string CameraName(std::string_view make, std::string_view model);

std::optional<LocalTime> LocalFromEpoch(std::time_t seconds);

// Text of unknown encoding from a file (EXIF ASCII fields): UTF-8 when it
// is, else as TagLatin1ToGb takes it.
Bytes ForeignTextToGb(std::string_view bytes);

}  // namespace ulmaro::metadata
