#pragma once
// Identities read from a listing hold only once the clock file times use
// has passed their bound (FileSystem::ListingIdentity).

#include <cstdint>
#include <span>

#include "run/RunObserver.h"

namespace ulmaro {

class IdentitySettler {
 public:
  // Waits until the clock is past a time (nanoseconds since the epoch);
  // false when it stands still.
  using AwaitPast = bool (*)(std::uint64_t nanoseconds);
  explicit IdentitySettler(AwaitPast await);
  IdentitySettler();  // the coarse real-time clock

  // Makes the listed identities of `intents` safe to record: waits for the
  // latest bound among them, mostly long past by the time a plan is
  // announced. Should the clock stand still, those identities are dropped
  // (the journal looks at each entry itself), then and for the rest of the
  // run, which waits no more.
  void Settle(std::span<RenameIntent> intents);

 private:
  AwaitPast await_;
  std::uint64_t clockPast_ = 0;  // a bound the clock is known to be past
  bool clockStands_ = false;
};

}  // namespace ulmaro
