#include "pages/ContentFiles.h"

#include "textfile/LineBuffer.h"

namespace ulmaro {

namespace {
constexpr std::size_t kFlushBytes = std::size_t{1} << 20;
}  // namespace

FileStatus RangeEditFile(RewriteIo& io, const ContentPageOptions& options,
                         const std::function<FileStatus()>& beforeWrite, EncodingDecider::Choice* choice,
                         std::size_t maxLine) {
  EncodingDecider decider;
  std::size_t lines = 0;
  EncodingDecider::Choice decided;
  if (const FileStatus s = DecideEncoding(io, decider, maxLine, beforeWrite, decided, choice, &lines);
      s != FileStatus::Done)
    return s;
  RangeEditor editor(options, decided.encoding, lines);
  LineReader reader(io, maxLine);
  LineReader::Step step;
  std::string out;
  while ((step = reader.Next()) == LineReader::Step::Line) {
    editor.Feed(reader.line, reader.lineBreak, out);
    if (out.size() >= kFlushBytes) {
      if (!io.Write(out)) return FileStatus::Failed;
      out.clear();
    }
  }
  if (step != LineReader::Step::End) return ReadFailure(step);
  editor.Finish(out);
  if (!editor.Changed()) return FileStatus::Unchanged;  // what was written is dropped
  return io.Write(out) ? FileStatus::Done : FileStatus::Failed;
}

}  // namespace ulmaro
