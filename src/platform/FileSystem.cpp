#include "platform/FileSystem.h"

namespace ulmaro {

std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir + "/" + name;
}

}  // namespace ulmaro
