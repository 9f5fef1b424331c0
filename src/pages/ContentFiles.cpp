/*
 * Streams one file's range edit through a rewrite, writing only from the first changed line on,
 * and builds the backup step and the texts that explain a skipped or failed file.
 */
#include "pages/ContentFiles.h"

#include <cstdint>

#include "text/Texts.h"
#include "textfile/LineBuffer.h"

namespace ulmaro {

namespace {
// Output is written in pieces once it reaches 1 MiB, so memory stays bounded on large files.
constexpr std::size_t kFlushBytes = std::size_t{1} << 20;
}  // namespace

FileStatus RangeEditFile(RewriteIo& io, const ContentPageOptions& options,
                         const std::function<FileStatus()>& beforeWrite, EncodingDecider::Choice* choice,
                         std::size_t maxLine) {
  EncodingDecider decider;
  std::size_t lines = 0;
  EncodingDecider::Choice decided;
  // The first pass picks the encoding, counts lines for RangeEditor and runs beforeWrite; any
  // status but Done ends the file here.
  if (const FileStatus s = DecideEncoding(io, decider, maxLine, beforeWrite, decided, choice, &lines);
      s != FileStatus::Done)
    return s;
  RangeEditor editor(options, decided.encoding, lines);
  LineReader reader(io, maxLine);
  LineReader::Step step;
  std::string out;
  // Until the first change the output is the file's own bytes: nothing is
  // written for them (a file the edit leaves alone is never written, and a
  // read-only one is no error); from there on they are copied once.
  std::uint64_t same = 0;
  bool started = false;
  const auto start = [&] {
    started = true;
    return io.CopyOriginal(0, same);
  };
  while ((step = reader.Next()) == LineReader::Step::Line) {
    editor.Feed(reader.line, reader.lineBreak, out);
    if (!started) {
      // Unchanged output is only counted, e.g. two lines of 10 output bytes each give same = 20
      // for CopyOriginal.
      if (!editor.Changed()) {
        same += out.size();
        out.clear();
        continue;
      }
      if (!start()) return FileStatus::Failed;
    }
    if (out.size() >= kFlushBytes) {
      if (!io.Write(out)) return FileStatus::Failed;
      out.clear();
    }
  }
  // A read that stops short of the end returns its cause instead of writing partial output.
  if (step != LineReader::Step::End) return ReadFailure(step);
  editor.Finish(out);
  if (!editor.Changed()) return FileStatus::Unchanged;
  if (!started && !start()) return FileStatus::Failed;
  return io.Write(out) ? FileStatus::Done : FileStatus::Failed;
}

std::function<FileStatus()> BackupBeforeWrite(FileSystem& fs, bool backup, const QueueItem& row,
                                              std::optional<Backup>& made) {
  // fs, row and made are captured by reference and must outlive the returned function.
  return [&fs, backup, &row, &made] {
    made = BackupQueueItem(fs, backup, row);
    return made->failed ? FileStatus::Failed : FileStatus::Done;
  };
}

Bytes WithReason(const Bytes& text, FileStatus why) {
  return text + GbText("（") + GbText(FileStatusText(why)) + GbText("）");
}

Bytes BackupFailedText(const Bytes& shown, FileStatus why) {
  return WithReason(GbText("无法备份文件 \"") + shown + GbText("\"，未改写"), why);
}

}  // namespace ulmaro
