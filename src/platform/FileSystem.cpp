#include "platform/FileSystem.h"

#include <cerrno>

namespace ulmaro {

RenameStatus RenameStatusOfErrno(int e) {
  switch (e) {
    case 0: return RenameStatus::Done;
    case EEXIST:
    case ENOTEMPTY: return RenameStatus::TargetExists;
    case ENOENT: return RenameStatus::SourceMissing;
    case EACCES:
    case EPERM:
    case EROFS: return RenameStatus::PermissionDenied;
    case ENAMETOOLONG: return RenameStatus::NameTooLong;
    case EINVAL:
    case EILSEQ: return RenameStatus::InvalidName;
    default: return RenameStatus::Failed;
  }
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir + "/" + name;
}

}  // namespace ulmaro
