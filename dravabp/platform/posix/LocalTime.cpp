// Local-time conversions on POSIX systems (the TZ rules of the C library).
#include "dravabp/platform/LocalTime.h"

#include <time.h>

namespace drav {
namespace platform {

bool ToLocalTime(int64_t seconds, std::tm& out) {
    tzset();
    time_t t = static_cast<time_t>(seconds);
    if (static_cast<int64_t>(t) != seconds) return false;
    return localtime_r(&t, &out) != nullptr;
}

int64_t FromLocalTime(std::tm& tm) {
    tzset();
    time_t t = mktime(&tm);
    return static_cast<int64_t>(t);
}

}  // namespace platform
}  // namespace drav
