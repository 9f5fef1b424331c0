/*
 * Rewrites a file through RewriteIo in two passes: the first reads every line so EncodingDecider
 * can choose an encoding while the lines are counted, and the second feeds each line and its break
 * to a RangeEditor and writes what it produces. An optional callback between the passes can end
 * the run with its own status.
 */
#include "content/ContentFiles.h"

#include "lists/LineBuffer.h"

namespace ulmaro {

namespace {
// Output is written once 1 << 20 = 1,048,576 bytes are pending, which bounds memory on long files.
constexpr std::size_t kFlushBytes = std::size_t{1} << 20;

// Callers pass only steps other than Line and End; any step besides ZeroByte and TooLong counts as
// a failure.
FileStatus FromStep(LineReader::Step step) {
  if (step == LineReader::Step::ZeroByte) return FileStatus::NotText;
  return step == LineReader::Step::TooLong ? FileStatus::TooLarge : FileStatus::Failed;
}
}  // namespace

FileStatus RangeEditFile(RewriteIo& io, const ContentPageOptions& options,
                         const std::function<FileStatus()>& beforeWrite, EncodingDecider::Choice* choice,
                         std::size_t maxLine) {
  EncodingDecider decider;
  std::size_t lines = 0;
  LineReader::Step step;
  {
    LineReader reader(io, maxLine, true);
    while ((step = reader.Next()) == LineReader::Step::Line) {
      decider.AddLine(reader.line);
      ++lines;
    }
    if (step != LineReader::Step::End) return FromStep(step);
  }
  const EncodingDecider::Choice decided = decider.Decide();
  if (choice) *choice = decided;
  if (beforeWrite) {
    const FileStatus s = beforeWrite();
    if (s != FileStatus::Done) return s;
  }
  // The block around the first reader has ended, so the reread starts with a fresh reader.
  if (!io.Rewind()) return FileStatus::Failed;
  RangeEditor editor(options, decided.encoding, lines);
  LineReader reader(io, maxLine);
  std::string out;
  while ((step = reader.Next()) == LineReader::Step::Line) {
    editor.Feed(reader.line, reader.lineBreak, out);
    if (out.size() >= kFlushBytes) {
      if (!io.Write(out)) return FileStatus::Failed;
      out.clear();
    }
  }
  if (step != LineReader::Step::End) return FromStep(step);
  editor.Finish(out);
  if (!editor.Changed()) return FileStatus::Unchanged;  // what was written is dropped
  return io.Write(out) ? FileStatus::Done : FileStatus::Failed;
}

}  // namespace ulmaro
