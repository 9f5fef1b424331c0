// The metadata reader over arbitrary file contents: sniffing, the three
// libraries and the glue around them must give fields or none, never fail.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "metadata/MediaInfo.h"

using namespace ulmaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char dir[] = "/tmp/fuzz_metadata.XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    static const std::string kept(dir);  // outlives the path at exit
    std::atexit([] {
      unlink((kept + "/input").c_str());
      rmdir(kept.c_str());
    });
    return kept + "/input";
  }();
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    FUZZ_CHECK(n > 0);
    done += static_cast<size_t>(n);
  }
  close(fd);
  const MediaInfo info = ReadMediaInfo(NativePath(path), kMediaFields);
  FUZZ_CHECK(info.mtime.has_value());
  for (NameField f : {NameField::Title, NameField::Artist, NameField::Camera, NameField::Duration})
    (void)MediaFieldValue(info, f);
  // Tag text of any bytes.
  (void)TagLatin1ToGb(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
