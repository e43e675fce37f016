// Time source of the library. Everything that waits or reads the wall clock
// goes through the current Clock, so tests can put a manual one in place.
#ifndef DRAVABP_PLATFORM_CLOCK_H
#define DRAVABP_PLATFORM_CLOCK_H

#include <cstdint>

namespace drav {
namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds of a monotonic clock with an arbitrary origin.
    virtual int64_t MonotonicMs() = 0;
    // Blocks the calling thread for the given milliseconds (<= 0: returns at once).
    virtual void SleepMs(int ms) = 0;
    // Seconds since 1970-01-01 00:00:00 UTC.
    virtual int64_t WallSeconds() = 0;
};

// The operating system's clock.
Clock& SystemClock();
// The clock in force: the system clock unless one was installed.
Clock& CurrentClock();
// Installs a clock; nullptr puts the system clock back. Not thread-safe:
// tests call it while no library call runs.
void SetClock(Clock* clock);

// Shorthands for the current clock.
inline void SleepMs(int ms) { CurrentClock().SleepMs(ms); }
inline int64_t MonotonicMs() { return CurrentClock().MonotonicMs(); }

}  // namespace platform
}  // namespace drav

#endif
