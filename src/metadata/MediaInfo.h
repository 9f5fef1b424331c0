#pragma once
// What a file says about itself: a photo's EXIF, a song's tags, a video
// container's header, and the file system's own times. Read for a name
// pattern, so only the fields it needs are read.

#include <cstdint>
#include <optional>

#include "text/NativePath.h"
#include "rules/NamePattern.h"
#include "text/Bytes.h"

namespace ulmaro {

struct MediaInfo {
  std::optional<LocalTime> mtime;
  std::optional<LocalTime> btime;  // absent where the file system keeps none
  // Photos: the original date (never the modification date EXIF also
  // holds); videos: the container's creation time, in local time.
  std::optional<LocalTime> taken;
  std::optional<Bytes> camera;  // make and model, GB18030
  std::optional<std::int64_t> width, height;
  std::optional<double> duration;  // seconds
  std::optional<Bytes> title, artist, album;
  std::optional<std::int64_t> track, year;
};

// Reads the fields of `needed` that `path` has. Never follows a symbolic
// link and opens nothing but a regular file; a damaged or unknown file
// gives missing fields. Never throws.
MediaInfo ReadMediaInfo(const NativePath& path, FieldMask needed);

// A field of `info` as a pattern takes it (duration in whole seconds,
// rounded); nullopt for a missing one and for the fields the file's name
// and place give (原名, 扩展名, 目录名, 序号).
std::optional<FieldValue> MediaFieldValue(const MediaInfo& info, NameField field);

// The fields ReadMediaInfo can read.
inline constexpr FieldMask kMediaFields =
    FieldBit(NameField::Mtime) | FieldBit(NameField::Btime) | FieldBit(NameField::Taken) |
    FieldBit(NameField::Camera) | FieldBit(NameField::Width) | FieldBit(NameField::Height) |
    FieldBit(NameField::Duration) | FieldBit(NameField::Title) | FieldBit(NameField::Artist) |
    FieldBit(NameField::Album) | FieldBit(NameField::Track) | FieldBit(NameField::Year);

// Text from a tag that was stored as Latin-1 (or with no encoding at all):
// GB18030 when its bytes are GBK pairs, as Chinese tag writers left them,
// else the Latin-1 characters. Exposed for tests.
Bytes TagLatin1ToGb(std::string_view bytes);

}  // namespace ulmaro
