// The tick count in force.
#include "pexolin/TickClock.h"

#include <chrono>
#include <utility>

namespace pexolin {

namespace {
// Keeps one replaceable clock function; without one, the steady clock's milliseconds are cut to 32
// bits, so 4294967297 reads as 1 and unsigned 32-bit differences survive the wrap.
std::function<uint32_t()>& Clock() {
    static std::function<uint32_t()> clock;
    return clock;
}
}  // namespace

uint32_t TickCountMs() {
    if (Clock()) return Clock()();
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetTickClock(std::function<uint32_t()> clock) { Clock() = std::move(clock); }

}  // namespace pexolin
