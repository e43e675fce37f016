// Local time from the system clock.
#include "pexolin/platform/LocalClock.h"

#include <windows.h>

namespace pexolin {
namespace platform {

LocalTime SystemLocalNow() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    LocalTime t;
    t.year = st.wYear;
    t.month = st.wMonth;
    t.day = st.wDay;
    t.hour = st.wHour;
    t.minute = st.wMinute;
    t.second = st.wSecond;
    return t;
}

}  // namespace platform
}  // namespace pexolin
