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

// Calls f(line, hasBreak) for each line of `bytes` as the buffer would split
// it after loading; hasBreak is false only for a last line without a break.
template <typename F>
void ForEachLine(std::string_view bytes, F&& f) {
  std::size_t start = 0;
  const std::size_t n = bytes.size();
  while (start < n) {
    std::size_t end = start;
    while (end < n && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    if (end == n) {
      f(bytes.substr(start), false);
      return;
    }
    f(bytes.substr(start, end - start), true);
    start = end + ((bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n') ? 2 : 1);
  }
}

}  // namespace ulmaro
