// Music tags through TagLib, over the open file: TagLib never sees the path.

#include <taglib/apetag.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/tdebuglistener.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tiostream.h>

#include <mutex>

#include "metadata/Readers.h"
#include "text/Codec.h"

namespace ulmaro::metadata {

namespace {

// Drops every TagLib debug message.
class SilentListener : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String&) override {}
};

void QuietTagLib() {
  static std::once_flag once;
  static SilentListener listener;
  // call_once installs the listener only once per process, and being static it stays alive for as
  // long as TagLib may call it.
  std::call_once(once, [] { TagLib::setDebugListener(&listener); });
}

// Reads with pread at its own position; refuses every write.
class FdStream : public TagLib::IOStream {
 public:
  explicit FdStream(const OpenFile& file) : file_(file) {}
  TagLib::FileName name() const override { return ""; }
  // The read is clamped to the bytes left: with size 100, pos_ 90 and length 64, 10 bytes are
  // read. A short read shrinks the block, and pos_ moves only by what was read.
  TagLib::ByteVector readBlock(unsigned long length) override {
    if (pos_ >= file_.size) return {};
    const auto want = static_cast<std::int64_t>(length) < file_.size - pos_
                          ? static_cast<std::size_t>(length)
                          : static_cast<std::size_t>(file_.size - pos_);
    TagLib::ByteVector block(static_cast<unsigned int>(want), '\0');
    const std::size_t got = ReadAt(file_.fd, pos_, block.data(), want);
    block.resize(static_cast<unsigned int>(got));
    pos_ += static_cast<std::int64_t>(got);
    return block;
  }
  // Writes, inserts, removals and truncation do nothing, in line with readOnly.
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }
  void seek(long offset, Position p) override {
    const std::int64_t base = p == Beginning ? 0 : p == Current ? pos_ : file_.size;
    const std::int64_t to = base + offset;
    // A seek before the start lands at 0. A seek past the end is kept, and readBlock then returns
    // an empty block.
    pos_ = to < 0 ? 0 : to;
  }
  long tell() const override { return static_cast<long>(pos_); }
  long length() override { return static_cast<long>(file_.size); }
  void truncate(long) override {}

 private:
  OpenFile file_;
  std::int64_t pos_ = 0;
};

// A value that is empty or all whitespace gives nullopt, so ReadAudio falls through to the next
// tag.
std::optional<Bytes> Unicode(const TagLib::String& s) {
  if (s.isEmpty()) return std::nullopt;
  const std::string utf8 = s.stripWhiteSpace().to8Bit(true);
  if (utf8.empty()) return std::nullopt;
  return Utf8ToGbLossy(utf8);
}

// A text that TagLib decoded as Latin-1: every character is one byte of the
// file, so to8Bit gives those bytes back.
std::optional<Bytes> FromLatin1(const TagLib::String& s) {
  if (s.isEmpty()) return std::nullopt;
  const std::string raw = s.stripWhiteSpace().to8Bit(false);
  if (raw.empty()) return std::nullopt;
  // Bytes marked Latin-1 may really be GBK: TagLatin1ToGb keeps them when they read as GBK pairs
  // and otherwise converts them as Latin-1.
  return TagLatin1ToGb(raw);
}

std::optional<Bytes> Id3v2Text(TagLib::ID3v2::Tag* tag, const char* id) {
  if (!tag) return std::nullopt;
  const auto& frames = tag->frameListMap();
  const auto it = frames.find(id);
  if (it == frames.end() || it->second.isEmpty()) return std::nullopt;
  // Only the first frame with this ID is read.
  const auto* frame = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(it->second.front());
  // A frame of another class is read as Unicode through its toString.
  if (!frame) return Unicode(it->second.front()->toString());
  return frame->textEncoding() == TagLib::String::Latin1 ? FromLatin1(frame->toString())
                                                         : Unicode(frame->toString());
}

// One row per text field: the ID3v2 frame ID, the TagLib::Tag getter used for APE, ID3v1 and other
// formats, and the MediaInfo member that receives the value.
struct TextFields {
  NameField field;
  const char* id3v2;
  TagLib::String (TagLib::Tag::*get)() const;
  std::optional<Bytes> MediaInfo::*out;
};
const TextFields kTextFields[] = {
    {NameField::Title, "TIT2", &TagLib::Tag::title, &MediaInfo::title},
    {NameField::Artist, "TPE1", &TagLib::Tag::artist, &MediaInfo::artist},
    {NameField::Album, "TALB", &TagLib::Tag::album, &MediaInfo::album},
};

}  // namespace

void ReadAudio(const OpenFile& file, FieldMask needed, MediaInfo& info) {
  QuietTagLib();
  FdStream stream(file);
  const bool wantsDuration = Has(needed, NameField::Duration);
  // Audio properties are read only when the duration is wanted, and then in TagLib's fast mode.
  TagLib::FileRef ref(&stream, wantsDuration, TagLib::AudioProperties::Fast);
  // A stream TagLib cannot parse leaves info untouched.
  if (ref.isNull()) return;

  auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(ref.file());
  for (const auto& f : kTextFields) {
    if (!Has(needed, f.field)) continue;
    std::optional<Bytes> value;
    if (mpeg) {
      // ID3v2 first, then APE (always Unicode), then ID3v1, whose bytes carry
      // no encoding at all.
      value = Id3v2Text(mpeg->ID3v2Tag(), f.id3v2);
      if (!value && mpeg->APETag()) value = Unicode((mpeg->APETag()->*f.get)());
      if (!value && mpeg->ID3v1Tag()) value = FromLatin1((mpeg->ID3v1Tag()->*f.get)());
    } else if (ref.tag()) {
      value = Unicode((ref.tag()->*f.get)());
    }
    // The member is assigned even when nothing was found, which clears any earlier value.
    info.*f.out = std::move(value);
  }
  if (TagLib::Tag* tag = ref.tag()) {
    // A track or year of 0 is treated as absent and left unset.
    if (Has(needed, NameField::Track) && tag->track() > 0) info.track = tag->track();
    if (Has(needed, NameField::Year) && tag->year() > 0) info.year = tag->year();
  }
  if (wantsDuration)
    if (const TagLib::AudioProperties* p = ref.audioProperties())
      if (p->lengthInMilliseconds() > 0) info.duration = p->lengthInMilliseconds() / 1000.0;
}

}  // namespace ulmaro::metadata
