// Line buffer, content replacement, list import and block moves.
#include <algorithm>
#include <vector>

#include "FuzzInput.h"
#include "textfile/LineBuffer.h"
#include "textfile/ContentReplace.h"
#include "text/Codec.h"
#include "queue/BlockMoves.h"
#include "pages/ListFiles.h"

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
  const std::vector<Pair> pairs = {{from, to}};
  const auto rows = ImportLines(text);
  const std::string exported = ListExportText(rows);
  // A GB18030 export comes back as it went, unless it also reads as UTF-8 or
  // starts like a byte-order mark.
  const bool markLike = exported.rfind("\xEF\xBB\xBF", 0) == 0 || exported.rfind("\xFF\xFE", 0) == 0 ||
                        exported.rfind("\xFE\xFF", 0) == 0;
  FUZZ_CHECK(ImportLines(exported) == rows || IsValidUtf8(exported) || markLike);
  // Replacement streamed in small chunks gives what one pass gives.
  StringRewriteIo small(text, 3);
  const FileStatus status = ReplaceInFile(small, pairs, nullptr);
  FUZZ_CHECK((status == FileStatus::Done ? small.output() : text) == ReplaceInContent(text, pairs));
  FUZZ_CHECK(status != FileStatus::Unchanged || ReplaceInContent(text, pairs) == text);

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
