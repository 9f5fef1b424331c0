/*
 * Settles the file identities of a batch of rename intents by waiting until the clock passes their
 * latest born-by bound, or else drops them.
 */
#include "run/IdentitySettling.h"

#include <algorithm>

#include "platform/CoarseClock.h"

namespace ulmaro {

IdentitySettler::IdentitySettler(AwaitPast await) : await_(await) {}
IdentitySettler::IdentitySettler() : await_(&AwaitCoarseRealtimePast) {}

void IdentitySettler::Settle(std::span<RenameIntent> intents) {
  std::uint64_t bound = 0;
  for (const RenameIntent& in : intents)
    if (in.id && *in.id) bound = std::max(bound, (*in.id)->bornBy);
  // Bounds at or below one already reached return without waiting.
  if (bound <= clockPast_) return;
  if (!clockStands_ && await_(bound)) {
    clockPast_ = bound;
    return;
  }
  clockStands_ = true;
  for (RenameIntent& in : intents)
    if (in.id && *in.id && (*in.id)->bornBy != 0) in.id.reset();
}

}  // namespace ulmaro
