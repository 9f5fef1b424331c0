#pragma once
// The text files lists are exported to and imported from.

#include <ctime>
#include <string>
#include <vector>

#include "queue/QueueItem.h"

namespace ulmaro {

// Name, five spaces, new name, seven spaces, path, CR LF per row.
std::string QueueExportText(const RenameQueue& queue);
// One caption per line, CR LF after each.
std::string ListExportText(const std::vector<Bytes>& captions);
// The rows an imported file gives: one per line, empty lines included.
// The file's encoding is decided as for contents (EncodingDecider); a
// byte-order mark says UTF-8 or UTF-16 and is dropped. A UTF-8 file with a
// few bytes that are not UTF-8 stays UTF-8: those become "?" and the first
// such row is named in `invalidRow` (1-based; 0 when there is none).
struct ImportedList {
  std::vector<Bytes> lines;
  std::size_t invalidRow = 0;
};
ImportedList ImportList(std::string_view fileBytes);
std::vector<Bytes> ImportLines(std::string_view fileBytes);

// prefix + YYYYMMDDHHNNSS of the local time, through StripInvalidChars.
Bytes DefaultExportName(std::string_view prefix, const std::tm& localTime);

}  // namespace ulmaro
