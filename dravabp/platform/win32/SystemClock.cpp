// The operating system's clock on Windows: the system tick, Sleep and the
// C runtime's 64-bit time.
#include <windows.h>

#include <time.h>

#include "dravabp/platform/Clock.h"

namespace drav {
namespace platform {

namespace {

class Win32Clock : public Clock {
public:
    int64_t MonotonicMs() override { return static_cast<int64_t>(GetTickCount64()); }
    void SleepMs(int ms) override {
        if (ms > 0) Sleep(static_cast<DWORD>(ms));
    }
    int64_t WallSeconds() override { return static_cast<int64_t>(_time64(nullptr)); }
};

}  // namespace

Clock& SystemClock() {
    static Win32Clock clock;
    return clock;
}

}  // namespace platform
}  // namespace drav
