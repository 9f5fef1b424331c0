// Video containers through libavformat, over the open file by a custom I/O
// context: the demuxer never opens a path, nor any other file (the list of
// formats it may take leaves out those that open more).

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/parseutils.h>
}

#include <mutex>

#include "metadata/Readers.h"

namespace ulmaro::metadata {

namespace {

constexpr int kBufferSize = 32 * 1024;
constexpr const char* kFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,flv,mpegts,asf";

struct Cursor {
  OpenFile file;
  std::int64_t pos = 0;
};

int ReadPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* c = static_cast<Cursor*>(opaque);
  if (size <= 0 || c->pos >= c->file.size) return AVERROR_EOF;
  const std::size_t got = ReadAt(c->file.fd, c->pos, buffer, static_cast<std::size_t>(size));
  if (got == 0) return AVERROR_EOF;
  c->pos += static_cast<std::int64_t>(got);
  return static_cast<int>(got);
}

std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
  auto* c = static_cast<Cursor*>(opaque);
  if (whence & AVSEEK_SIZE) return c->file.size;
  whence &= ~AVSEEK_FORCE;
  std::int64_t base = 0;
  if (whence == SEEK_CUR)
    base = c->pos;
  else if (whence == SEEK_END)
    base = c->file.size;
  else if (whence != SEEK_SET)
    return -1;
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
  c->pos = base + offset;
  return c->pos;
}

struct Demuxer {
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  ~Demuxer() {
    avformat_close_input(&format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

// "2024-03-03T09:05:07.000000Z": UTC as containers keep it.
std::optional<LocalTime> CreationTime(const AVDictionary* metadata) {
  const AVDictionaryEntry* e = av_dict_get(metadata, "creation_time", nullptr, 0);
  if (!e || !e->value) return std::nullopt;
  std::int64_t micros = 0;
  if (av_parse_time(&micros, e->value, 0) < 0 || micros <= 0) return std::nullopt;
  return LocalFromEpoch(static_cast<std::time_t>(micros / 1000000));
}

}  // namespace

void ReadVideo(const OpenFile& file, FieldMask needed, MediaInfo& info) {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });

  Cursor cursor{file};
  Demuxer d;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (!buffer) return;
  d.io = avio_alloc_context(buffer, kBufferSize, 0, &cursor, ReadPacket, nullptr, Seek);
  if (!d.io) {
    av_free(buffer);
    return;
  }
  d.format = avformat_alloc_context();
  if (!d.format) return;
  d.format->pb = d.io;
  d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", kFormats, 0);
  const int opened = avformat_open_input(&d.format, "", nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return;  // avformat_open_input freed the context

  if (Has(needed, NameField::Taken)) {
    info.taken = CreationTime(d.format->metadata);
    for (unsigned i = 0; !info.taken && i < d.format->nb_streams; ++i)
      info.taken = CreationTime(d.format->streams[i]->metadata);
  }
  if (Has(needed, NameField::Width) || Has(needed, NameField::Height)) {
    for (unsigned i = 0; i < d.format->nb_streams; ++i) {
      const AVStream* s = d.format->streams[i];
      if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
          (s->disposition & AV_DISPOSITION_ATTACHED_PIC) || s->codecpar->width <= 0 ||
          s->codecpar->height <= 0)
        continue;
      if (Has(needed, NameField::Width)) info.width = s->codecpar->width;
      if (Has(needed, NameField::Height)) info.height = s->codecpar->height;
      break;
    }
  }
  if (Has(needed, NameField::Duration) && d.format->duration != AV_NOPTS_VALUE &&
      d.format->duration > 0)
    info.duration = static_cast<double>(d.format->duration) / AV_TIME_BASE;
}

}  // namespace ulmaro::metadata
