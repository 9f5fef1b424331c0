#pragma once
// Previews that read files: names from content, and what content
// replacement would change.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "queue/QueueItem.h"
#include "textfile/ContentReplace.h"
#include "textfile/RangeEdit.h"

namespace ulmaro {

// 提取改名: each queued regular file is named after a line of its content
// (content/ExtractName.h). Rows whose content gives no name keep their name
// (Unchanged), and each one but a directory gets a note saying why: a
// special file, a file that cannot be read, a binary (a zero byte) or
// Office file, or no line that gives a name. Reads only as much of a file
// as the name needs (its start, unless lines count from the end); the
// encoding is decided from what was read. The options must have passed
// CheckContentOptions with operation Extract.
struct ExtractNote {
  std::size_t row = 0;
  Bytes text;  // GB18030, naming the file
};
std::vector<ExtractNote> PreviewExtractName(RenameQueue& queue, const ContentPageOptions& o,
                                            FileSystem& fs);

// ---- Replacement inside files ----

// A queued file that the pairs would change, with the number of
// replacements (a file can change with none: its line breaks become CR LF).
struct ContentChange {
  std::size_t row = 0;
  std::size_t replacements = 0;
};
struct ContentPreview {
  std::vector<ContentChange> changes;
  std::optional<Bytes> error;  // "无法读取文件 ..." ends the preview there
};
// Reads every queued file that is not a directory and holds no zero byte, as
// the execution would, and writes nothing.
ContentPreview PreviewContent(const RenameQueue& queue, const std::vector<Pair>& pairs,
                              const DirectoryTest& isDirectory, FileSystem& fs);

}  // namespace ulmaro
