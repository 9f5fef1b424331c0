/*
 * Polls the coarse real-time clock every 100 µs, at most 1000 times, until it passes a given
 * instant.
 */
#include "platform/CoarseClock.h"

#include <unistd.h>

namespace ulmaro {

bool AwaitCoarseRealtimePast(std::uint64_t nanoseconds) {
  for (int i = 0; i < 1000; ++i) {
    timespec coarse{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
    if (static_cast<std::uint64_t>(Nanoseconds(coarse)) > nanoseconds) return true;
    ::usleep(100);
  }
  return false;
}

}  // namespace ulmaro
