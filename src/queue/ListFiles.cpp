/*
 * Builds the texts of exported lists through LineBuffer, splits imported files into lines, and
 * makes the default export file name.
 */
#include "queue/ListFiles.h"

#include <cstdio>

#include "lists/LineBuffer.h"
#include "lists/Replace.h"
#include "text/Codec.h"

namespace ulmaro {

std::string QueueExportText(const RenameQueue& queue) {
  LineBuffer buffer;
  for (const QueueItem& r : queue)
    buffer.AppendLine(r.OriginalName + "     " + r.NewName + "       " + r.Path);
  return buffer.Text();
}

std::string ListExportText(const std::vector<Bytes>& captions) {
  LineBuffer buffer;
  for (const Bytes& c : captions) buffer.AppendLine(c);
  return buffer.Text();
}

std::vector<Bytes> ImportLines(std::string_view fileBytes) {
  LineBuffer buffer;
  buffer.Load(fileBytes);
  std::vector<Bytes> lines = buffer.Lines();
  // Only a file detected as UTF-8 is converted, and the conversion is lossy.
  if (DetectEncoding(fileBytes) == TextEncoding::Utf8)
    for (Bytes& l : lines) l = Utf8ToGbLossy(l);
  return lines;
}

Bytes DefaultExportName(std::string_view prefix, const std::tm& t) {
  char stamp[32];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions; the 14 digits fit the 32-byte
  // buffer.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return StripInvalidChars(Bytes(prefix) + stamp);
}

}  // namespace ulmaro
