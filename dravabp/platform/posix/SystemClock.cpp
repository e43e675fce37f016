// The operating system's clock on POSIX systems.
#include <time.h>

#include <cerrno>

#include "dravabp/platform/Clock.h"

namespace drav {
namespace platform {

namespace {

// Supplies monotonic time, wall time and sleeping through one shared object without state; a sleep
// interrupted by a signal resumes with the time that remained.
class PosixClock : public Clock {
public:
    int64_t MonotonicMs() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    void SleepMs(int ms) override {
        if (ms <= 0) return;
        // The nanosecond field must stay below one second: 2500 ms becomes 2 s and 500000000 ns.
        timespec req{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
        timespec rem{};
        while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
    }
    int64_t WallSeconds() override { return static_cast<int64_t>(::time(nullptr)); }
};

}  // namespace

Clock& SystemClock() {
    static PosixClock clock;
    return clock;
}

}  // namespace platform
}  // namespace drav
