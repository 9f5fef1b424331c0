/*
 * Checks ReadMediaInfo and its helpers against small media files built by the tests themselves.
 * These are JPEG photos with chosen EXIF tags from the photo fixture, MP3 files with
 * hand-assembled ID3v2 and ID3v1 tags, a FLAC file with STREAMINFO and a Vorbis comment block, and
 * MP4 files written by libavformat. The byte builders in the anonymous namespace follow each
 * container's published layout, so the readers parse real headers. Each test passes a field mask,
 * then checks which fields come back, which stay empty and how times become local time. Damaged,
 * special and missing files must leave the content fields empty.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

extern "C" {
#include <libavformat/avformat.h>
}

#include "Gb.h"
#include "PhotoFixture.h"
#include "TempDir.h"
#include "metadata/MediaInfo.h"
#include "metadata/Readers.h"
#include "text/Codec.h"

using namespace ulmaro;

namespace {

// Tests passing kAll ask for every media field at once.
constexpr FieldMask kAll = kMediaFields;

// Local time is China's for every test here, whatever the machine's zone.
class Metadata : public ::testing::Test {
 protected:
  // Members are built in declaration order before each test body, so every time conversion in a
  // test already sees the fixed zone, and the temporary directory is made after it.
  ChinaTime chinaTime_;
  TempDir dir_;
};

// Appends bits 8 to 15 and then bits 0 to 7 of v, high byte first.
void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xFF);
}
// Appends v as four big-endian bytes, as ID3v2.3 frame sizes need.
void Put32(std::string& s, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}

// Writes a JPEG with the given EXIF tags through WritePhoto and returns its full path for
// ReadMediaInfo.
std::string Photo(const TempDir& dir, const std::string& name,
                  const std::vector<std::pair<const char*, const char*>>& tags) {
  const std::string path = dir.path() + "/" + name;
  WritePhoto(path, tags);
  return path;
}

// MPEG-1 layer III frames, 128 kbit/s at 44.1 kHz, silent.
std::string MpegFrames(int count) {
  // Only the four header bytes are set and the rest of each frame is zero. At 128 kbit/s and 44.1
  // kHz a layer III frame is 144 × 128000 / 44100 ≈ 417.9 bytes, which is 417 without padding, so
  // the frames line up back to back.
  std::string frame("\xFF\xFB\x90\x00", 4);
  frame.resize(417, '\0');
  std::string out;
  for (int i = 0; i < count; ++i) out += frame;
  return out;
}

// Builds one ID3v2.3 frame: the four-letter id, a big-endian size that counts the text plus the
// encoding byte, two zero flag bytes, then the encoding byte (0 for Latin-1, 1 for UTF-16 with
// BOM) and the text.
std::string Id3v2Frame(const char* id, char encoding, const std::string& text) {
  std::string f = id;
  Put32(f, static_cast<std::uint32_t>(text.size() + 1));
  f += std::string(2, '\0');
  f += encoding;
  return f + text;
}

// Puts a version 2.3 tag header with no flags in front of the frames. The tag size is synchsafe,
// seven bits per byte over four bytes, so a 300-byte body becomes 00 00 02 2C.
std::string Id3v2(const std::string& frames) {
  std::string tag("ID3\x03\x00\x00", 6);
  const auto n = static_cast<std::uint32_t>(frames.size());
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((n >> shift) & 0x7F);
  return tag + frames;
}

// Builds the fixed 128-byte ID3v1.1 tag: "TAG", 30-byte title, artist and album, a 4-byte year, a
// 28-byte comment, a zero byte that marks the next byte as the track number, and a genre byte.
// resize cuts or zero-pads each field to its width.
std::string Id3v1(const std::string& title, const std::string& artist, const std::string& album,
                  const std::string& year, int track) {
  auto field = [](std::string s, std::size_t n) {
    s.resize(n, '\0');
    return s;
  };
  return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) +
         field("", 28) + '\0' + static_cast<char>(track) + '\xFF';
}

// Builds a FLAC metadata block header: one byte with the last-block flag in the top bit and the
// block type below it, then the body length as 24-bit big-endian. Type 0 is STREAMINFO and type 4
// is VORBIS_COMMENT.
std::string FlacBlock(int type, bool last, const std::string& body) {
  std::string b(1, static_cast<char>((last ? 0x80 : 0) | type));
  const auto n = static_cast<std::uint32_t>(body.size());
  b += static_cast<char>(n >> 16);
  b += static_cast<char>((n >> 8) & 0xFF);
  b += static_cast<char>(n & 0xFF);
  return b + body;
}

// Vorbis comment lengths and counts are little-endian, unlike the FLAC block headers.
std::string LittleEndian32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// STREAMINFO for 2 s of 44.1 kHz stereo, and a Vorbis comment block.
std::string TinyFlac(const std::vector<std::string>& comments) {
  std::string info;
  // Minimum and maximum block size are both 4096. The six zero bytes after them leave the frame
  // sizes unknown.
  Put16(info, 4096);
  Put16(info, 4096);
  info += std::string(6, '\0');
  // One 64-bit big-endian word holds the 20-bit sample rate, channels minus one (1, so stereo),
  // bits per sample minus one (15, so 16) and the 36-bit total sample count. 88200 samples at
  // 44100 Hz give the 2.0 s the FLAC test expects.
  const std::uint64_t packed = (std::uint64_t{44100} << 44) | (std::uint64_t{1} << 41) |
                               (std::uint64_t{15} << 36) | 88200;
  for (int shift = 56; shift >= 0; shift -= 8) info += static_cast<char>((packed >> shift) & 0xFF);
  // The 16-byte MD5 of the audio is left zero.
  info += std::string(16, '\0');
  // The vendor string "test" comes with its length, then the comment count, then each
  // length-prefixed KEY=value entry.
  std::string vc = LittleEndian32(4) + "test" + LittleEndian32(static_cast<std::uint32_t>(comments.size()));
  for (const auto& c : comments) vc += LittleEndian32(static_cast<std::uint32_t>(c.size())) + c;
  // STREAMINFO must come first, and only the comment block carries the last-block flag.
  return "fLaC" + FlacBlock(0, false, info) + FlacBlock(4, true, vc);
}

// An MP4 of 50 frames at 25 per second, 320x240, recorded at the given UTC
// time: made by libavformat itself, the frames' contents never looked at.
void WriteMp4(const std::string& path, const char* creationTime) {
  AVFormatContext* out = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()), 0);
  AVStream* s = avformat_new_stream(out, nullptr);
  s->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  s->codecpar->codec_id = AV_CODEC_ID_MJPEG;
  s->codecpar->width = 320;
  s->codecpar->height = 240;
  s->time_base = AVRational{1, 25};
  // creation_time goes into the container metadata. Passing nullptr leaves the file without one,
  // which the bare file below needs.
  if (creationTime) av_dict_set(&out->metadata, "creation_time", creationTime, 0);
  ASSERT_GE(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(avformat_write_header(out, nullptr), 0);
  for (int i = 0; i < 50; ++i) {
    AVPacket* p = av_packet_alloc();
    ASSERT_GE(av_new_packet(p, 64), 0);
    // Writing the header may change the stream's time base, so each packet's times are rescaled
    // into s->time_base after that call instead of being written as raw frame numbers.
    p->pts = p->dts = av_rescale_q(i, AVRational{1, 25}, s->time_base);
    p->duration = av_rescale_q(1, AVRational{1, 25}, s->time_base);
    p->flags |= AV_PKT_FLAG_KEY;
    p->stream_index = 0;
    ASSERT_GE(av_interleaved_write_frame(out, p), 0);
    av_packet_free(&p);
  }
  ASSERT_GE(av_write_trailer(out), 0);
  // avio_closep closes the output and clears pb before the context is freed.
  avio_closep(&out->pb);
  avformat_free_context(out);
}

std::string Cut(const std::string& content, std::size_t keep) { return content.substr(0, keep); }

// Reads the whole file as raw bytes, so the damaged variants below can be cut or patched in
// memory.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// DateTimeOriginal gives the taken time, and the later Image.DateTime is ignored; make and model
// combine into the camera name.
TEST_F(Metadata, PhotoTakenOnlyFromTheOriginalDates) {
  const auto original = Photo(dir_, "original.jpg",
                              {{"Exif.Photo.DateTimeOriginal", "2024:03:03 09:05:07"},
                               {"Exif.Image.DateTime", "2025:01:01 00:00:00"},
                               {"Exif.Image.Make", "Canon"},
                               {"Exif.Image.Model", "Canon EOS R5"}});
  const MediaInfo a = ReadMediaInfo(NativePath(original), kAll);
  ASSERT_TRUE(a.taken);
  EXPECT_EQ(*a.taken, (LocalTime{2024, 3, 3, 9, 5, 7}));  // a camera's wall clock, no zone shift
  EXPECT_EQ(a.camera, Bytes("Canon EOS R5"));
  EXPECT_EQ(a.width, 64);
  EXPECT_EQ(a.height, 48);
  EXPECT_FALSE(a.title);

  // DateTimeDigitized alone is enough for a taken time.
  const auto digitized = Photo(dir_, "digitized.jpg", {{"Exif.Photo.DateTimeDigitized", "2023:12:31 23:59:59"}});
  EXPECT_EQ(ReadMediaInfo(NativePath(digitized), kAll).taken, (LocalTime{2023, 12, 31, 23, 59, 59}));

  // The modification date is not when the photo was taken.
  const auto modified = Photo(dir_, "modified.jpg", {{"Exif.Image.DateTime", "2025:01:01 00:00:00"}});
  EXPECT_FALSE(ReadMediaInfo(NativePath(modified), kAll).taken);
  const auto none = Photo(dir_, "none.jpg", {});
  const MediaInfo n = ReadMediaInfo(NativePath(none), kAll);
  EXPECT_FALSE(n.taken);
  EXPECT_FALSE(n.camera);
  EXPECT_EQ(n.width, 64);  // the frame's own size, EXIF or not
  // A blank date, as some cameras write before their clock is set.
  const auto blank = Photo(dir_, "blank.jpg", {{"Exif.Photo.DateTimeOriginal", "0000:00:00 00:00:00"}});
  EXPECT_FALSE(ReadMediaInfo(NativePath(blank), kAll).taken);
}

// A mask holding only Taken fills that field and leaves camera, size and file times empty. A mask
// holding only Counter yields no taken time.
TEST_F(Metadata, ReadsOnlyWhatIsAsked) {
  const auto path = Photo(dir_, "p.jpg", {{"Exif.Photo.DateTimeOriginal", "2024:03:03 09:05:07"},
                                          {"Exif.Image.Model", "X100"}});
  const MediaInfo info = ReadMediaInfo(NativePath(path), FieldBit(NameField::Taken));
  EXPECT_TRUE(info.taken);
  EXPECT_FALSE(info.camera);
  EXPECT_FALSE(info.width);
  EXPECT_FALSE(info.mtime);
  EXPECT_FALSE(ReadMediaInfo(NativePath(path), FieldBit(NameField::Counter)).taken);
}

TEST_F(Metadata, CameraLeavesOutAMakeTheModelRepeats) {
  const struct {
    const char *make, *model, *camera;
  } cases[] = {
      {"Canon", "Canon EOS R5", "Canon EOS R5"},
      {"NIKON CORPORATION", "NIKON D750", "NIKON D750"},
      {"SONY", "ILCE-7M3", "SONY ILCE-7M3"},
      {"samsung", "SAMSUNG-SM-G930", "SAMSUNG-SM-G930"},
      {"", "X100", "X100"},
      {"FUJIFILM", "", "FUJIFILM"},
  };
  // Nikon shows the make is dropped even when only its first word opens the model, and samsung
  // shows the comparison ignores case. Sony keeps both because the model does not repeat the make,
  // and an empty side leaves the other as it is.
  for (const auto& c : cases) EXPECT_EQ(metadata::CameraName(c.make, c.model), c.camera) << c.make;
}

TEST_F(Metadata, FileTimesInLocalTime) {
  dir_.WriteFile("t.txt", "x");
  const std::string path = dir_.path() + "/t.txt";
  // The first timespec leaves the access time unchanged. With local time eight hours ahead of UTC,
  // the mtime reads 09:05:07.
  const timespec times[2] = {{0, UTIME_OMIT}, {1709427907, 0}};  // 2024-03-03 01:05:07 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const MediaInfo info = ReadMediaInfo(NativePath(path), kAll);
  EXPECT_EQ(info.mtime, (LocalTime{2024, 3, 3, 9, 5, 7}));
  EXPECT_FALSE(info.taken);
  // Birth time is optional, so it is checked only when the platform returns one.
  if (info.btime) {
    EXPECT_GE(info.btime->year, 2024);  // where the file system keeps one
  }
}

TEST(TagText, GbkPairsAreReadAsGb18030) {
  const struct {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"\xD6\xDC\xBD\xDC\xC2\xD7", "周杰伦"},          // GBK in a Latin-1 frame
      {"\xD2\xB6\xBB\xDD\xC3\xC0 2003", "叶惠美 2003"},
      {"Mot\xF6rhead", "Motörhead"},                   // F6 72 would be GBK, but "r" is ASCII
      {"Beyonc\xE9", "Beyoncé"},                       // a lone high byte at the end
      {"\xC0 la mode", "À la mode"},
      {"plain", "plain"},
  };
  // Each byte string stands for the raw text of a Latin-1 frame. TagLatin1ToGb decides per case
  // whether to read it as GBK, and the result is turned into UTF-8 for comparison.
  for (const auto& c : cases) EXPECT_EQ(GbToUtf8Lossy(TagLatin1ToGb(c.bytes)), c.utf8) << c.utf8;
}

TEST_F(Metadata, Mp3WithGbkInLatin1FramesAndId3v1) {
  const std::string gbk = "\xD6\xDC\xBD\xDC\xC2\xD7";  // 周杰伦
  // The file holds an ID3v2 tag, 100 silent frames, then the ID3v1 tag at the end. Artist and
  // title come from the Latin-1 frames; album, year and track exist only in ID3v1.
  dir_.WriteFile("gbk.mp3", Id3v2(Id3v2Frame("TPE1", '\0', gbk) +
                                  Id3v2Frame("TIT2", '\0', "Mot\xF6rhead")) +
                                MpegFrames(100) + Id3v1("v1 title", gbk, "\xD2\xB6\xBB\xDD\xC3\xC0", "2003", 7));
  const MediaInfo info = ReadMediaInfo(dir_ / "gbk.mp3", kAll);
  EXPECT_EQ(info.artist, G("周杰伦"));
  EXPECT_EQ(info.title, G("Motörhead"));  // ID3v2 wins over ID3v1
  EXPECT_EQ(info.album, G("叶惠美"));       // only in ID3v1
  EXPECT_EQ(info.year, 2003);
  EXPECT_EQ(info.track, 7);
  ASSERT_TRUE(info.duration);
  // Duration is frames times 1152 samples over 44100 Hz: 100 × 1152 / 44100 ≈ 2.61 s.
  EXPECT_NEAR(*info.duration, 100 * 1152 / 44100.0, 0.1);

  // Only ID3v1, no ID3v2 at all.
  dir_.WriteFile("v1.mp3", MpegFrames(20) + Id3v1(gbk, gbk, "", "", 0));
  // The mask asks only for Title, so the duration stays unread even though frames are present.
  const MediaInfo v1 = ReadMediaInfo(dir_ / "v1.mp3", FieldBit(NameField::Title));
  EXPECT_EQ(v1.title, G("周杰伦"));
  EXPECT_FALSE(v1.duration);
}

TEST_F(Metadata, Mp3WithUtf16Frame) {
  const std::string utf16("\xFF\xFE\x68\x54\x70\x67\x26\x4F", 8);  // BOM, 周杰伦
  // Encoding byte 1 marks the TPE1 text as UTF-16 with BOM. TRCK "3/12" gives track 3, the part
  // before the slash.
  dir_.WriteFile("u.mp3", Id3v2(Id3v2Frame("TPE1", '\x01', utf16) + Id3v2Frame("TRCK", '\0', "3/12")) +
                              MpegFrames(20));
  const MediaInfo info = ReadMediaInfo(dir_ / "u.mp3", kAll);
  EXPECT_EQ(info.artist, G("周杰伦"));
  EXPECT_EQ(info.track, 3);
  EXPECT_FALSE(info.title);
}

TEST_F(Metadata, FlacVorbisComments) {
  dir_.WriteFile("a.flac", TinyFlac({"TITLE=晴天", "ARTIST=周杰伦", "ALBUM=叶惠美", "TRACKNUMBER=3",
                                      "DATE=2003"}));
  // Duration comes from STREAMINFO, 88200 samples at 44100 Hz being 2.0 s, and a FLAC yields no
  // taken time.
  const MediaInfo info = ReadMediaInfo(dir_ / "a.flac", kAll);
  EXPECT_EQ(info.title, G("晴天"));
  EXPECT_EQ(info.artist, G("周杰伦"));
  EXPECT_EQ(info.album, G("叶惠美"));
  EXPECT_EQ(info.track, 3);
  EXPECT_EQ(info.year, 2003);
  ASSERT_TRUE(info.duration);
  EXPECT_NEAR(*info.duration, 2.0, 0.01);
  EXPECT_FALSE(info.taken);
}

TEST_F(Metadata, VideoCreationTimeSizeAndDuration) {
  const std::string path = dir_.path() + "/v.mp4";
  // The container's UTC time 01:05:07 reads as 09:05:07 local.
  WriteMp4(path, "2024-03-03T01:05:07.000000Z");
  const MediaInfo info = ReadMediaInfo(NativePath(path), kAll);
  EXPECT_EQ(info.taken, (LocalTime{2024, 3, 3, 9, 5, 7}));  // UTC made local
  EXPECT_EQ(info.width, 320);
  EXPECT_EQ(info.height, 240);
  ASSERT_TRUE(info.duration);
  // 50 frames at 25 per second last 2 s, and the duration field offered for names is that value as
  // the integer 2.
  EXPECT_NEAR(*info.duration, 2.0, 0.05);
  EXPECT_EQ(MediaFieldValue(info, NameField::Duration), std::optional<FieldValue>(std::int64_t{2}));

  const std::string bare = dir_.path() + "/bare.mp4";
  WriteMp4(bare, nullptr);
  EXPECT_FALSE(ReadMediaInfo(NativePath(bare), kAll).taken);
}

TEST_F(Metadata, DamagedFilesGiveMissingFields) {
  const auto jpeg = ReadAll(Photo(dir_, "src.jpg", {{"Exif.Photo.DateTimeOriginal", "2024:03:03 09:05:07"}}));
  const std::string mp3 = Id3v2(Id3v2Frame("TPE1", '\0', "abc")) + MpegFrames(20);
  const std::string flac = TinyFlac({"TITLE=x"});
  WriteMp4(dir_.path() + "/src.mp4", "2024-03-03T01:05:07Z");
  const std::string mp4 = ReadAll(dir_.path() + "/src.mp4");

  // Each variant is cut short or has its leading signature bytes changed. magic.mp4 alters the box
  // type that follows the first four size bytes.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"cut.jpg", Cut(jpeg, 30)},
      {"magic.jpg", "\x00" + jpeg.substr(1)},
      {"cut.mp3", Cut(mp3, 15)},
      {"magic.mp3", "XD3" + mp3.substr(3)},
      {"cut.flac", Cut(flac, 20)},
      {"magic.flac", "fLaX" + flac.substr(4)},
      {"cut.mp4", Cut(mp4, mp4.size() / 2)},
      {"head.mp4", Cut(mp4, 40)},
      {"magic.mp4", mp4.substr(0, 4) + "ftyX" + mp4.substr(8)},
      {"empty.jpg", ""},
  };
  for (const auto& [name, content] : files) {
    dir_.WriteFile(name, content);
    const MediaInfo info = ReadMediaInfo(dir_ / name, kAll);
    EXPECT_FALSE(info.taken) << name;
    EXPECT_FALSE(info.title) << name;
    EXPECT_FALSE(info.artist) << name;
    EXPECT_TRUE(info.mtime) << name;  // the file system's part still stands
  }
}

// Opening a FIFO for reading blocks until a writer appears, so the five-second bound shows the
// reader does not wait on it. Its mtime stays empty because it is not a regular file.
TEST_F(Metadata, OnlyRegularFilesAreOpened) {
  const std::string fifo = dir_.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  const MediaInfo info = ReadMediaInfo(NativePath(fifo), kAll);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(info.mtime);

  // A link is not followed, even to a photo.
  const auto photo = Photo(dir_, "p.jpg", {{"Exif.Photo.DateTimeOriginal", "2024:03:03 09:05:07"}});
  ASSERT_EQ(symlink(photo.c_str(), (dir_.path() + "/link.jpg").c_str()), 0);
  EXPECT_FALSE(ReadMediaInfo(dir_ / "link.jpg", kAll).taken);
  // A missing path and a directory both give an empty result, mtime included.
  EXPECT_FALSE(ReadMediaInfo(dir_ / "absent.jpg", kAll).mtime);
  EXPECT_FALSE(ReadMediaInfo(dir_.native(), kAll).mtime);  // a directory
}
