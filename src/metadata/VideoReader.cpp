// Video containers through libavformat, over the open file by a custom I/O
// context: the demuxer never opens a path, nor any other file (the list of
// formats it may take leaves out those that open more).
//
// The library is loaded the first time a video is read: linked in, it and
// the codecs it brings (over a hundred libraries) cost every run of the
// program some 30 MB and its start-up time, though most never read a video.

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/parseutils.h>
}

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "metadata/Readers.h"

namespace ulmaro::metadata {

namespace {

// The calls this reader makes, from the libraries of the version it was
// built against (their sonames carry the major version).
struct AvLibrary {
  decltype(&::av_log_set_level) log_set_level = nullptr;
  decltype(&::av_malloc) malloc = nullptr;
  decltype(&::av_free) free = nullptr;
  decltype(&::av_freep) freep = nullptr;
  decltype(&::av_dict_set) dict_set = nullptr;
  decltype(&::av_dict_get) dict_get = nullptr;
  decltype(&::av_dict_free) dict_free = nullptr;
  decltype(&::av_parse_time) parse_time = nullptr;
  decltype(&::avio_alloc_context) avio_alloc_context = nullptr;
  decltype(&::avio_context_free) avio_context_free = nullptr;
  decltype(&::avformat_alloc_context) avformat_alloc_context = nullptr;
  decltype(&::avformat_open_input) avformat_open_input = nullptr;
  decltype(&::avformat_close_input) avformat_close_input = nullptr;
  bool loaded = false;
};

template <typename F>
bool Resolve(void* library, const char* name, F& f) {
  f = reinterpret_cast<F>(::dlsym(library, name));
  return f != nullptr;
}

const AvLibrary& Av() {
  static const AvLibrary av = [] {
    AvLibrary a;
    const std::string util = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);
    const std::string format = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
    void* u = ::dlopen(util.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* f = u ? ::dlopen(format.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!f) return a;  // no video information then; the rest reads as before
    a.loaded = Resolve(u, "av_log_set_level", a.log_set_level) && Resolve(u, "av_malloc", a.malloc) &&
               Resolve(u, "av_free", a.free) && Resolve(u, "av_freep", a.freep) &&
               Resolve(u, "av_dict_set", a.dict_set) && Resolve(u, "av_dict_get", a.dict_get) &&
               Resolve(u, "av_dict_free", a.dict_free) && Resolve(u, "av_parse_time", a.parse_time) &&
               Resolve(f, "avio_alloc_context", a.avio_alloc_context) &&
               Resolve(f, "avio_context_free", a.avio_context_free) &&
               Resolve(f, "avformat_alloc_context", a.avformat_alloc_context) &&
               Resolve(f, "avformat_open_input", a.avformat_open_input) &&
               Resolve(f, "avformat_close_input", a.avformat_close_input);
    if (a.loaded) a.log_set_level(AV_LOG_QUIET);
    return a;
  }();
  return av;
}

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
    const AvLibrary& av = Av();
    av.avformat_close_input(&format);
    if (io) av.freep(&io->buffer);
    av.avio_context_free(&io);
  }
};

// "2024-03-03T09:05:07.000000Z": UTC as containers keep it.
std::optional<LocalTime> CreationTime(const AVDictionary* metadata) {
  const AVDictionaryEntry* e = Av().dict_get(metadata, "creation_time", nullptr, 0);
  if (!e || !e->value) return std::nullopt;
  std::int64_t micros = 0;
  if (Av().parse_time(&micros, e->value, 0) < 0 || micros <= 0) return std::nullopt;
  return LocalFromEpoch(static_cast<std::time_t>(micros / 1000000));
}

}  // namespace

void ReadVideo(const OpenFile& file, FieldMask needed, MediaInfo& info) {
  const AvLibrary& av = Av();
  if (!av.loaded) return;
  Cursor cursor{file};
  Demuxer d;
  auto* buffer = static_cast<unsigned char*>(av.malloc(kBufferSize));
  if (!buffer) return;
  d.io = av.avio_alloc_context(buffer, kBufferSize, 0, &cursor, ReadPacket, nullptr, Seek);
  if (!d.io) {
    av.free(buffer);
    return;
  }
  d.format = av.avformat_alloc_context();
  if (!d.format) return;
  d.format->pb = d.io;
  d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* options = nullptr;
  av.dict_set(&options, "format_whitelist", kFormats, 0);
  const int opened = av.avformat_open_input(&d.format, "", nullptr, &options);
  av.dict_free(&options);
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
