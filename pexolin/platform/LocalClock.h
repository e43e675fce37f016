// The local time of day for the log's time stamps, the archive names and the
// clock the recorder is set to. Tests put a fixed time in place with
// SetLocalClock.
#ifndef PEXOLIN_PLATFORM_LOCALCLOCK_H
#define PEXOLIN_PLATFORM_LOCALCLOCK_H

#include <functional>

namespace pexolin {
namespace platform {

struct LocalTime {
    int year = 1970;  // four digits
    int month = 1;    // 1 to 12
    int day = 1;      // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The clock in force: the hook's, or the system's.
LocalTime LocalNow();
// The system's local time (platform implementation).
LocalTime SystemLocalNow();
// Replaces the clock; an empty function puts the system's back.
using LocalClock = std::function<LocalTime()>;
void SetLocalClock(LocalClock clock);

}  // namespace platform
}  // namespace pexolin

#endif
