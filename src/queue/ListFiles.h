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
// A file that is UTF-8 with non-ASCII characters is converted to GB18030.
std::vector<Bytes> ImportLines(std::string_view fileBytes);

// prefix + YYYYMMDDHHNNSS of the local time, through StripInvalidChars.
Bytes DefaultExportName(std::string_view prefix, const std::tm& localTime);

}  // namespace ulmaro
