// Selection of the local clock in force.
#include "pexolin/platform/LocalClock.h"

#include <utility>

namespace pexolin {
namespace platform {

namespace {
LocalClock& InstalledClock() {
    static LocalClock clock;
    return clock;
}
}  // namespace

LocalTime LocalNow() {
    const LocalClock& clock = InstalledClock();
    return clock ? clock() : SystemLocalNow();
}

void SetLocalClock(LocalClock clock) { InstalledClock() = std::move(clock); }

}  // namespace platform
}  // namespace pexolin
