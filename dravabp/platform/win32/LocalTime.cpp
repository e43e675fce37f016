// Local-time conversions of the Windows C runtime, with 64-bit seconds.
#include "dravabp/platform/LocalTime.h"

#include <time.h>

namespace drav {
namespace platform {

bool ToLocalTime(int64_t seconds, std::tm& out) {
    _tzset();
    __time64_t t = static_cast<__time64_t>(seconds);
    return _localtime64_s(&out, &t) == 0;
}

int64_t FromLocalTime(std::tm& tm) {
    _tzset();
    return static_cast<int64_t>(_mktime64(&tm));
}

}  // namespace platform
}  // namespace drav
