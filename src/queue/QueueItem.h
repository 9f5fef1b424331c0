#pragma once
#include <vector>

#include "text/Bytes.h"

namespace ulmaro {

// One row of the rename queue. Texts are GB18030.
struct QueueItem {
  Bytes OriginalName;  // bare name inside Path
  Bytes NewName;       // written by the rules
  Bytes Path;          // directory, no trailing "/" except the root "/"
  Bytes Result;        // empty, 成功 or 失败
  // The name or directory on disk is not valid UTF-8, so OriginalName shows
  // it with replacement marks; such a row is never renamed.
  bool Undecodable = false;
};

using RenameQueue = std::vector<QueueItem>;

}  // namespace ulmaro
