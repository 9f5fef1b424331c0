#include "platform/CoarseClock.h"

#include <unistd.h>

namespace ulmaro {

bool AwaitCoarseRealtimePast(std::uint64_t nanoseconds) {
  for (int i = 0; i < 1000; ++i) {
    timespec coarse{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
    if (static_cast<std::uint64_t>(coarse.tv_sec) * 1000000000u + static_cast<std::uint64_t>(coarse.tv_nsec) >
        nanoseconds)
      return true;
    ::usleep(100);
  }
  return false;
}

}  // namespace ulmaro
