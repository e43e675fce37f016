// A clock that only moves when told to, for tests that must not sleep.
#ifndef TESTS_SUPPORT_MANUALCLOCK_H
#define TESTS_SUPPORT_MANUALCLOCK_H

#include <atomic>
#include <cstdint>

#include "dravabp/platform/Clock.h"

class ManualClock : public drav::platform::Clock {
public:
    explicit ManualClock(int64_t wallSeconds = 1700000000) : m_wall(wallSeconds) {}
    int64_t MonotonicMs() override { return m_ms.load(); }
    void SleepMs(int ms) override {
        if (ms > 0) m_ms += ms;
        m_slept += ms > 0 ? ms : 0;
    }
    int64_t WallSeconds() override { return m_wall.load() + m_ms.load() / 1000; }

    void SetWallSeconds(int64_t s) { m_wall = s - m_ms.load() / 1000; }
    int64_t SleptMs() const { return m_slept.load(); }

private:
    std::atomic<int64_t> m_ms{0};
    std::atomic<int64_t> m_slept{0};
    std::atomic<int64_t> m_wall;
};

// Installs a ManualClock for the lifetime of the guard.
class ScopedManualClock {
public:
    explicit ScopedManualClock(int64_t wallSeconds = 1700000000) : clock(wallSeconds) {
        drav::platform::SetClock(&clock);
    }
    ~ScopedManualClock() { drav::platform::SetClock(nullptr); }
    ManualClock clock;
};

#endif
