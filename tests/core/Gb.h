#pragma once
#include <string>

#include "queue/QueueItem.h"
#include "text/Texts.h"

// A GB18030 byte string from a UTF-8 literal, for readable test tables.
inline ulmaro::Bytes G(const std::string& utf8) { return ulmaro::GbText(utf8.c_str()); }

// A queue row for an entry of directory `dir`, all given in UTF-8.
inline ulmaro::QueueItem QueueRow(const std::string& dir, const std::string& from,
                                  const std::string& to = "") {
  return ulmaro::QueueItem{G(from), G(to), G(dir), {}, false};
}
