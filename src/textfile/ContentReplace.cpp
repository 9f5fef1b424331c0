/*
 * Replaces strings in a text file in two passes over a RewriteIo: the first reads every line so
 * EncodingDecider can pick the file's encoding, the second rewinds and applies each pair to each
 * line. Pairs arrive as GB18030 and are converted to UTF-8 when the file is not read as GB18030.
 * Output begins only at the first changed line, so a file without a match is never written and
 * reports Unchanged.
 */
#include "textfile/ContentReplace.h"

#include <cstring>

#include "textfile/LineBuffer.h"
#include "text/Codec.h"

namespace ulmaro {


// Steps by characters of enc, so a match never starts on a second byte; after a match the scan
// resumes past it, so matches never overlap: "aaa" with "aa" matches once, at 0.
std::string ReplaceAllInLine(std::string_view line, std::string_view from, std::string_view to,
                             TextEncoding enc, std::size_t* matches) {
  if (from.empty() || line.size() < from.size()) return std::string(line);
  std::string out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < line.size(); i += CharLengthIn(line, i, enc)) {
    if (i < copied) continue;
    if (line[i] != from[0] || line.compare(i, from.size(), from) != 0) continue;
    out.append(line, copied, i - copied);
    out.append(to);
    copied = i + from.size();
    if (matches) ++*matches;
  }
  // copied stays 0 only when nothing matched, since any match sets it to at least from.size().
  if (copied == 0) return std::string(line);
  out.append(line, copied, std::string_view::npos);
  return out;
}


FileStatus ReadFailure(LineReader::Step step) {
  if (step == LineReader::Step::ZeroByte) return FileStatus::NotText;
  return step == LineReader::Step::TooLong ? FileStatus::TooLarge : FileStatus::Failed;
}

FileStatus DecideEncoding(RewriteIo& io, EncodingDecider& decider, std::size_t maxLine,
                          const std::function<FileStatus()>& beforeWrite,
                          EncodingDecider::Choice& decided, EncodingDecider::Choice* choice,
                          std::size_t* lines) {
  LineReader reader(io, maxLine, true);
  LineReader::Step step;
  while ((step = reader.Next()) == LineReader::Step::Line) {
    decider.AddLine(reader.line);
    if (lines) ++*lines;
  }
  // A zero byte, an over-long line or a read error stops here, before anything is written.
  if (step != LineReader::Step::End) return ReadFailure(step);
  decided = decider.Decide();
  if (choice) *choice = decided;
  // beforeWrite runs once the encoding is known and before the rewind for the second pass; any
  // status other than Done aborts.
  if (beforeWrite) {
    const FileStatus s = beforeWrite();
    if (s != FileStatus::Done) return s;
  }
  return io.Rewind() ? FileStatus::Done : FileStatus::Failed;
}

FileStatus ReplaceInFile(RewriteIo& io, const std::vector<Pair>& pairs,
                         const std::function<FileStatus()>& beforeWrite,
                         EncodingDecider::Choice* choice, std::size_t maxLine,
                         std::size_t* replacements) {
  std::vector<Bytes> needles;
  for (const Pair& p : pairs) needles.push_back(p.first);
  EncodingDecider decider(needles);
  EncodingDecider::Choice decided;
  if (const FileStatus s = DecideEncoding(io, decider, maxLine, beforeWrite, decided, choice);
      s != FileStatus::Done)
    return s;

  const TextEncoding enc = decided.encoding;
  std::vector<std::pair<std::string, std::string>> active;
  for (const Pair& p : pairs) {
    if (enc == TextEncoding::Gb18030) {
      active.emplace_back(p.first, p.second);
      continue;
    }
    auto from = GbToUtf8(p.first);
    auto to = GbToUtf8(p.second);
    // A pair with no UTF-8 form has nothing to match in UTF-8 text.
    if (from && to) active.emplace_back(std::move(*from), std::move(*to));
  }
  LineReader reader(io, maxLine);
  LineReader::Step step;
  bool started = false;
  std::string line, next;
  while ((step = reader.Next()) == LineReader::Step::Line) {
    // Most lines hold no old string: nothing is copied for them until the
    // first change, and then they go straight to the output.
    std::string_view current = reader.line;
    bool changed = false;
    // Pairs apply in order, each to the output of the one before, so a later pair can match text
    // an earlier one inserted.
    for (const auto& [from, to] : active) {
      if (from.empty() || current.find(from) == std::string_view::npos) continue;
      next = ReplaceAllInLine(current, from, to, enc, replacements);
      // find can hit an occurrence that ReplaceAllInLine skips because it starts inside a
      // character; the line then stays as it was.
      if (next == current) continue;
      line.swap(next);
      current = line;
      changed = true;
    }
    if (!started && !changed) continue;
    if (!started) {
      // The unchanged lines before the first change are copied from the original in one block.
      if (!io.CopyOriginal(0, reader.offset)) return FileStatus::Failed;
      started = true;
    }
    if (!io.Write(current) || !io.Write(reader.lineBreak)) return FileStatus::Failed;
  }
  if (step != LineReader::Step::End) return ReadFailure(step);
  return started ? FileStatus::Done : FileStatus::Unchanged;
}

std::string ReplaceInContent(std::string_view content, const std::vector<Pair>& pairs) {
  StringRewriteIo io(content);
  const FileStatus s = ReplaceInFile(io, pairs, nullptr);
  // On Unchanged or any failure the content comes back as given.
  return s == FileStatus::Done ? io.output() : std::string(content);
}

}  // namespace ulmaro
