// The millisecond tick count the exports time the recorder's opening with.
// Tests put their own in place with SetTickClock.
#ifndef PEXOLIN_TICKCLOCK_H
#define PEXOLIN_TICKCLOCK_H

#include <cstdint>
#include <functional>

namespace pexolin {

// Milliseconds of a monotonic clock, wrapping at 32 bits.
uint32_t TickCountMs();
// Replaces the clock; an empty function puts the steady clock back.
void SetTickClock(std::function<uint32_t()> clock);

}  // namespace pexolin

#endif
