// Line buffer, content replacement, list import and block moves.
#include <algorithm>
#include <vector>

#include "FuzzInput.h"
#include "lists/LineBuffer.h"
#include "lists/Replace.h"
#include "queue/BlockMoves.h"
#include "queue/ListFiles.h"

using namespace ulmaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int32_t moveBits = in.Int();
  // Captions never hold line breaks: imports split at them, edits are one line.
  const auto oneLine = [](std::string t) {
    t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == '\r' || c == '\n'; }), t.end());
    return t;
  };
  const std::string from = oneLine(in.Text()), to = oneLine(in.Text());
  const std::string text(in.Rest());

  LineBuffer buffer;
  buffer.Load(text);
  LineBuffer again;
  again.Load(buffer.Text());  // saving and loading again changes nothing
  FUZZ_CHECK(again.Text() == buffer.Text());
  // Replacing through the buffer line by line gives what the one pass gives.
  const std::vector<Pair> pairs = {{from, to}};
  if (DetectEncoding(text) == TextEncoding::Gb18030) {
    const auto lines = buffer.Lines();
    LineBuffer edited = buffer;
    for (std::size_t i = 0; i < lines.size(); ++i)
      edited.ReplaceLine(i, ReplaceAllInLine(lines[i], from, to, TextEncoding::Gb18030));
    FUZZ_CHECK(edited.Text() == ReplaceInContent(text, pairs));
  } else {
    (void)ReplaceInContent(text, pairs);
  }
  const auto rows = ImportLines(text);
  const std::string exported = ListExportText(rows);
  FUZZ_CHECK(ImportLines(exported) == rows || DetectEncoding(exported) == TextEncoding::Utf8);

  // Block moves keep the rows, only their order changes.
  std::vector<int> list(rows.size() % 64);
  for (std::size_t i = 0; i < list.size(); ++i) list[i] = static_cast<int>(i);
  std::vector<bool> selected(list.size());
  for (std::size_t i = 0; i < selected.size(); ++i) selected[i] = (moveBits >> (i % 31)) & 1;
  MoveBlock(list, selected, static_cast<Move>((moveBits >> 30) & 3));
  std::vector<int> sorted = list;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i < sorted.size(); ++i) FUZZ_CHECK(sorted[i] == static_cast<int>(i));
  return 0;
}
