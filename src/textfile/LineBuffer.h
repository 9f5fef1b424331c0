#pragma once
// The line buffer through which text files are read and written: loading
// turns CR LF, lone CR and lone LF into CR LF; lines are split at CR LF; a
// CR LF at the very end starts no further line. Byte-exact otherwise.

#include <string>
#include <string_view>
#include <vector>

namespace ulmaro {

class LineBuffer {
 public:
  void Clear() { text_.clear(); }
  void Load(std::string_view bytes);
  std::vector<std::string> Lines() const;
  void ReplaceLine(std::size_t index, std::string_view line);
  void AppendLine(std::string_view line);
  // What saving writes, byte for byte.
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Calls f(text, lineBreak) for each line of `bytes`. A break at the very end
// starts no further line, so "" has no lines and "a\n" has one. CR and LF
// never occur inside a GB18030 or UTF-8 character, so this walk is byte-wise.
template <typename F>
void ForEachTextLine(std::string_view bytes, F&& f) {
  std::size_t start = 0;
  const std::size_t n = bytes.size();
  while (start < n) {
    std::size_t end = start;
    while (end < n && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    if (end == n) {
      f(bytes.substr(start), std::string_view());
      return;
    }
    const std::size_t breakLength = (bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n') ? 2 : 1;
    f(bytes.substr(start, end - start), bytes.substr(end, breakLength));
    start = end + breakLength;
  }
}

// Calls f(line, hasBreak) for each line of `bytes` as the buffer would split
// it after loading; hasBreak is false only for a last line without a break.
template <typename F>
void ForEachLine(std::string_view bytes, F&& f) {
  ForEachTextLine(bytes, [&](std::string_view line, std::string_view lineBreak) {
    f(line, !lineBreak.empty());
  });
}

}  // namespace ulmaro

#include <cstdint>

#include "platform/FileSystem.h"

namespace ulmaro {

// Splits what a RewriteIo reads into lines, each with its own break ("\n",
// "\r\n", "\r", or nothing for a last line without one). Holds at most one
// line in memory, and refuses one longer than `maxLine`.
class LineReader {
 public:
  enum class Step { Line, End, ReadError, TooLong, ZeroByte };
  // With `stopAtZero`, a zero byte ends the reading (ZeroByte) as soon as
  // its chunk is read.
  LineReader(RewriteIo& io, std::size_t maxLine, bool stopAtZero = false)
      : io_(io), maxLine_(maxLine), stopAtZero_(stopAtZero) {}
  Step Next();
  // Whether any byte read so far was zero (checked by chunks, so a file
  // that is not text is known before its first line ends).
  bool sawZero() const { return zero_; }
  // The line read last, valid until the next call.
  std::string_view line, lineBreak;
  std::uint64_t offset = 0;  // of the line's first byte in the file

 private:
  bool Refill();
  RewriteIo& io_;
  std::size_t maxLine_;
  bool stopAtZero_;
  std::string_view chunk_;
  std::size_t pos_ = 0;
  std::uint64_t base_ = 0;  // file offset of chunk_[0]
  bool eof_ = false, carried_ = false, inLine_ = false, zero_ = false;
  std::string carry_;
};

}  // namespace ulmaro
