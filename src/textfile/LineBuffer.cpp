/*
 * Two line tools. LineBuffer keeps a whole text with every break rewritten to CR LF and edits it
 * line by line. LineReader pulls chunks from a RewriteIo and yields one line at a time with its
 * original break. It copies into carry_ only the lines that span chunks.
 */
#include "textfile/LineBuffer.h"

#include <cstring>

namespace ulmaro {

void LineBuffer::Load(std::string_view bytes) {
  text_.clear();
  // Leaves spare room for LF and lone CR breaks that grow into CR LF.
  text_.reserve(bytes.size() + bytes.size() / 32);
  ForEachLine(bytes, [&](std::string_view line, bool hasBreak) {
    text_.append(line);
    if (hasBreak) text_.append("\r\n");
  });
}

std::vector<std::string> LineBuffer::Lines() const {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text_.size()) {
    // A CR LF at the very end leaves start equal to the size, so no empty line follows it.
    const std::size_t end = text_.find("\r\n", start);
    if (end == std::string::npos) {
      out.emplace_back(text_.substr(start));
      break;
    }
    out.emplace_back(text_.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

void LineBuffer::ReplaceLine(std::size_t index, std::string_view line) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    const std::size_t end = text_.find("\r\n", start);
    // An index past the last line changes nothing.
    if (end == std::string::npos) return;
    start = end + 2;
  }
  // With index 0 an empty buffer receives the line; a later index just after a final CR LF lies
  // past the end and is ignored.
  if (start >= text_.size() && index > 0) return;
  std::size_t end = text_.find("\r\n", start);
  if (end == std::string::npos) end = text_.size();
  // Only the line's bytes are replaced; its CR LF stays.
  text_.replace(start, end - start, line);
}

void LineBuffer::AppendLine(std::string_view line) {
  text_.append(line);
  text_.append("\r\n");
}

}  // namespace ulmaro

namespace ulmaro {

namespace {
std::size_t FindBreak(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    // The first test lets every byte above CR skip the two comparisons.
    if (c <= '\r' && (c == '\n' || c == '\r')) return i;
  }
  return n;
}
}  // namespace

bool LineReader::Refill() {
  const auto next = io_.Read();
  if (!next) return false;
  // base_ moves past the finished chunk, so offsets stay counted from the start of the file.
  base_ += chunk_.size();
  chunk_ = *next;
  pos_ = 0;
  // An empty read marks the end of the file.
  if (chunk_.empty()) eof_ = true;
  if (!zero_ && std::memchr(chunk_.data(), 0, chunk_.size())) zero_ = true;
  return true;
}

LineReader::Step LineReader::Next() {
  // The previous line may have viewed carry_, so it is cleared only when the caller asks for the
  // next one.
  if (carried_) {
    carry_.clear();
    carried_ = false;
  }
  while (true) {
    if (pos_ >= chunk_.size()) {
      if (eof_) {
        if (!inLine_) return Step::End;
        // At the end of the file a pending partial line comes out once, without a break.
        inLine_ = false;
        line = carry_;
        lineBreak = {};
        carried_ = true;
        return Step::Line;
      }
      if (!Refill()) return Step::ReadError;
      if (zero_ && stopAtZero_) return Step::ZeroByte;
      continue;
    }
    if (!inLine_) {
      inLine_ = true;
      offset = base_ + pos_;
    }
    const char* p = chunk_.data() + pos_;
    const std::size_t n = chunk_.size() - pos_;
    const std::size_t i = FindBreak(p, n);
    if (i == n) {
      // The limit is checked before appending, so carry_ never grows past maxLine.
      if (carry_.size() + n > maxLine_) return Step::TooLong;
      carry_.append(p, n);
      pos_ = chunk_.size();
      continue;
    }
    if (carry_.empty()) {
      // A line lying wholly inside the chunk is a view of it, with no copy.
      line = std::string_view(p, i);
    } else {
      if (carry_.size() + i > maxLine_) return Step::TooLong;
      carry_.append(p, i);
      line = carry_;
      carried_ = true;
    }
    if (carry_.size() > maxLine_ || i > maxLine_) return Step::TooLong;
    inLine_ = false;
    if (p[i] == '\n') {
      lineBreak = "\n";
      pos_ += i + 1;
    } else if (i + 1 < n) {
      lineBreak = p[i + 1] == '\n' ? std::string_view("\r\n") : std::string_view("\r");
      pos_ += i + lineBreak.size();
    } else {
      // A CR ends the chunk: the next one tells whether an LF follows, and
      // reading it ends the life of the current chunk.
      if (!carried_) {
        carry_.assign(line);
        line = carry_;
        carried_ = true;
      }
      if (!Refill()) return Step::ReadError;
      if (zero_ && stopAtZero_) return Step::ZeroByte;
      // At the end of the file the new chunk is empty, so chunk_[0] is read only when more data
      // came. When no LF follows, pos_ stays 0 for the next call.
      if (!eof_ && chunk_[0] == '\n') {
        lineBreak = "\r\n";
        pos_ = 1;
      } else {
        lineBreak = "\r";
      }
    }
    return Step::Line;
  }
}

}  // namespace ulmaro
