/*
 * Reads file times and media tags for one path into a MediaInfo. ReadMediaInfo checks the entry
 * with lstat, opens it without following links and confirms that the open file is that same
 * regular file. It takes the times through statx, then sniffs the first 512 bytes and passes the
 * open descriptor to the photo, audio or video reader whose fields were requested. MediaFieldValue
 * turns filled fields into FieldValues.
 */
#include "metadata/MediaInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "metadata/Readers.h"
#include "text/Codec.h"

using namespace std::string_view_literals;

namespace ulmaro {

namespace metadata {

// Reads until size bytes have come, retrying on EINTR. End of file or an error stops the loop, so
// fewer bytes may come back and callers must use the count.
std::size_t ReadAt(int fd, std::int64_t offset, void* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, static_cast<char*>(buffer) + done, size - done,
                            static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::optional<LocalTime> LocalFromEpoch(std::time_t seconds) {
  std::tm tm{};
  if (!localtime_r(&seconds, &tm)) return std::nullopt;
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

Bytes ForeignTextToGb(std::string_view bytes) {
  // Valid UTF-8 is read as UTF-8; anything else goes through TagLatin1ToGb, which may keep it as
  // GBK.
  if (IsValidUtf8(bytes)) return Utf8ToGbLossy(bytes);
  return TagLatin1ToGb(bytes);
}

}  // namespace metadata

namespace {

using metadata::OpenFile;

// Closes the descriptor on every return path of ReadMediaInfo. Copying is deleted, so the
// descriptor is closed once, and a failed open, being negative, is not closed.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

enum class Kind { Unknown, Photo, Audio, Video };

bool Starts(std::string_view head, std::string_view magic, std::size_t at = 0) {
  return head.size() >= at + magic.size() && head.substr(at, magic.size()) == magic;
}

// By content, never by extension: a renamed file is read for what it is,
// and a file no reader knows goes to none of them.
Kind Sniff(std::string_view head) {
  // RIFF and FORM containers are told apart by the four bytes at offset 8.
  if (Starts(head, "\xFF\xD8\xFF") || Starts(head, "II*\0"sv) || Starts(head, "MM\0*"sv) ||
      Starts(head, "\x89PNG\r\n\x1A\n") || (Starts(head, "RIFF") && Starts(head, "WEBP", 8)) ||
      Starts(head, "IIRO") || Starts(head, "IIU\0"sv))
    return Kind::Photo;
  if (Starts(head, "ID3") || Starts(head, "fLaC") || Starts(head, "OggS") ||
      (Starts(head, "RIFF") && Starts(head, "WAVE", 8)) || Starts(head, "MAC ") ||
      Starts(head, "wvpk") || (Starts(head, "FORM") && Starts(head, "AIF", 8)))
    return Kind::Audio;
  // "ftyp" sits at offset 4 with the brand at offset 8; a brand not listed below counts as video.
  if (Starts(head, "ftyp", 4)) {
    if (Starts(head, "M4A ", 8) || Starts(head, "M4B ", 8) || Starts(head, "M4P ", 8))
      return Kind::Audio;
    if (Starts(head, "heic", 8) || Starts(head, "heix", 8) || Starts(head, "mif1", 8) ||
        Starts(head, "avif", 8))
      return Kind::Unknown;  // still images no reader here takes
    return Kind::Video;
  }
  if (Starts(head, "\x1A\x45\xDF\xA3") || (Starts(head, "RIFF") && Starts(head, "AVI ", 8)) ||
      Starts(head, "FLV\x01") || Starts(head, "\x30\x26\xB2\x75\x8E\x66\xCF\x11") ||
      (head.size() > 188 && head[0] == 0x47 && head[188] == 0x47))
    return Kind::Video;
  // An MPEG audio frame's sync word (a JPEG's FF D8 is not one).
  if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
      (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0)
    return Kind::Audio;
  return Kind::Unknown;
}

// The fields each reader can fill. A kind is read only when needed shares a bit with its mask.
constexpr FieldMask kPhotoFields = FieldBit(NameField::Taken) | FieldBit(NameField::Camera) |
                                   FieldBit(NameField::Width) | FieldBit(NameField::Height);
constexpr FieldMask kAudioFields = FieldBit(NameField::Title) | FieldBit(NameField::Artist) |
                                   FieldBit(NameField::Album) | FieldBit(NameField::Track) |
                                   FieldBit(NameField::Year) | FieldBit(NameField::Duration);
constexpr FieldMask kVideoFields = FieldBit(NameField::Taken) | FieldBit(NameField::Width) |
                                   FieldBit(NameField::Height) | FieldBit(NameField::Duration);

void ReadFileTimes(int fd, FieldMask needed, MediaInfo& info) {
  struct statx stx{};
  // The empty path with AT_EMPTY_PATH makes statx describe the descriptor itself rather than a
  // name that could have changed.
  if (statx(fd, "", AT_EMPTY_PATH, STATX_MTIME | STATX_BTIME, &stx) != 0) return;
  // stx_mask tells which times the filesystem supplied; a missing birth time leaves btime unset.
  if (Has(needed, NameField::Mtime) && (stx.stx_mask & STATX_MTIME))
    info.mtime = metadata::LocalFromEpoch(static_cast<std::time_t>(stx.stx_mtime.tv_sec));
  if (Has(needed, NameField::Btime) && (stx.stx_mask & STATX_BTIME))
    info.btime = metadata::LocalFromEpoch(static_cast<std::time_t>(stx.stx_btime.tv_sec));
}

}  // namespace

MediaInfo ReadMediaInfo(const NativePath& path, FieldMask needed) {
  MediaInfo info;
  // Fields outside kMediaFields are dropped, so a request for none of them returns at once with
  // nothing read.
  needed &= kMediaFields;
  if (needed == 0) return info;
  try {
    // The entry is looked at before it is opened: opening a device can do
    // things (rewind a tape), and a FIFO must not be read at all.
    struct stat before{};
    if (lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return info;
    // O_NOFOLLOW fails on a symlink put in place after lstat, and O_NONBLOCK keeps open from
    // waiting if a FIFO was put there.
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return info;
    struct stat st{};
    // The device and inode must match what lstat saw, so the entry that was checked is the one
    // that was opened.
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != before.st_dev ||
        st.st_ino != before.st_ino)
      return info;
    ReadFileTimes(fd.get(), needed, info);
    const OpenFile file{fd.get(), static_cast<std::int64_t>(st.st_size)};
    // Times come before sniffing, so a request for times alone returns without reading any
    // content.
    if ((needed & (kPhotoFields | kAudioFields | kVideoFields)) == 0) return info;

    char head[512];
    const std::size_t n = metadata::ReadAt(fd.get(), 0, head, sizeof head);
    switch (Sniff(std::string_view(head, n))) {
      case Kind::Photo:
        if (needed & kPhotoFields) metadata::ReadPhoto(file, needed, info);
        break;
      case Kind::Audio:
        if (needed & kAudioFields) metadata::ReadAudio(file, needed, info);
        break;
      case Kind::Video:
        if (needed & kVideoFields) metadata::ReadVideo(file, needed, info);
        break;
      case Kind::Unknown: break;
    }
  } catch (...) {
    // A reader gave up halfway: what it filled so far stands.
  }
  return info;
}

std::optional<FieldValue> MediaFieldValue(const MediaInfo& info, NameField field) {
  auto time = [](const std::optional<LocalTime>& t) -> std::optional<FieldValue> {
    if (t) return FieldValue{*t};
    return std::nullopt;
  };
  auto text = [](const std::optional<Bytes>& t) -> std::optional<FieldValue> {
    if (t && !t->empty()) return FieldValue{*t};
    return std::nullopt;
  };
  auto number = [](const std::optional<std::int64_t>& v) -> std::optional<FieldValue> {
    if (v) return FieldValue{*v};
    return std::nullopt;
  };
  switch (field) {
    case NameField::Mtime: return time(info.mtime);
    case NameField::Btime: return time(info.btime);
    case NameField::Taken: return time(info.taken);
    case NameField::Camera: return text(info.camera);
    case NameField::Width: return number(info.width);
    case NameField::Height: return number(info.height);
    case NameField::Duration:
      // Rounds to whole seconds: 215.4 gives 215 and 215.5 gives 216. NaN, infinities, negatives
      // and values from 1e15 up give nothing, which keeps the result within int64.
      if (info.duration && std::isfinite(*info.duration) && *info.duration >= 0 &&
          *info.duration < 1e15)
        return FieldValue{static_cast<std::int64_t>(std::llround(*info.duration))};
      return std::nullopt;
    case NameField::Title: return text(info.title);
    case NameField::Artist: return text(info.artist);
    case NameField::Album: return text(info.album);
    case NameField::Track: return number(info.track);
    case NameField::Year: return number(info.year);
    default: return std::nullopt;
  }
}

Bytes TagLatin1ToGb(std::string_view bytes) {
  // GBK text is high bytes in pairs, both halves 0x81 and up for every
  // character of GB2312; Latin-1 text has its accented letters one at a
  // time between ASCII ones ("Motörhead"). A pair with an ASCII second
  // byte is taken as Latin-1: such GBK characters are rare, such Latin-1
  // words are not.
  bool pairs = false, gbk = true;
  // The loop stops at the first high byte that does not start a pair. A high byte at the very end
  // has 0 as its next byte, so it ends the GBK reading.
  for (std::size_t i = 0; i < bytes.size() && gbk; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) continue;
    const auto next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    if (c >= 0x81 && c <= 0xFE && next >= 0x80 && next <= 0xFE) {
      pairs = true;
      ++i;
    } else {
      gbk = false;
    }
  }
  // The bytes are kept as GBK only when at least one pair was seen, every high byte was in a pair
  // and GbToUtf8 accepts them.
  if (pairs && gbk && GbToUtf8(bytes)) return Bytes(bytes);
  std::string utf8;
  utf8.reserve(bytes.size() * 2);
  // Each byte is taken as the Latin-1 code point of its value and written as UTF-8. For example,
  // "Motörhead" has ö as F6 followed by 'r', so it is read as Latin-1, and F6 becomes C3 B6.
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      utf8 += ch;
    } else {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return Utf8ToGbLossy(utf8);
}

}  // namespace ulmaro
