/*
 * Keeps the whole text in one string in which every line break is CR LF. Load rewrites the breaks
 * through ForEachLine, while Lines, ReplaceLine and AppendLine find lines only by searching that
 * string for CR LF.
 */
#include "lists/LineBuffer.h"

namespace ulmaro {

void LineBuffer::Load(std::string_view bytes) {
  text_.clear();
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
    if (end == std::string::npos) return;
    start = end + 2;
  }
  // For a text ending in CR LF, an index one past the last line changes nothing. Index 0 on an
  // empty text inserts the line with no break.
  if (start >= text_.size() && index > 0) return;
  std::size_t end = text_.find("\r\n", start);
  if (end == std::string::npos) end = text_.size();
  text_.replace(start, end - start, line);
}

void LineBuffer::AppendLine(std::string_view line) {
  text_.append(line);
  text_.append("\r\n");
}

}  // namespace ulmaro
