#pragma once
// A clock read cheaply enough to ask per row: the system's last tick
// (a few milliseconds).

#include <cstdint>
#include <ctime>

namespace ulmaro {

// A time as nanoseconds since its clock's epoch.
inline std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Waits until the coarse real-time clock (the one file times are taken
// from) is past `nanoseconds` since the epoch: a tick at most. False for a
// clock that does not move within a tenth of a second.
bool AwaitCoarseRealtimePast(std::uint64_t nanoseconds);

inline std::int64_t CoarseMilliseconds() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace ulmaro
