// Result-time repair against the host clock.
#include "dravabp/device/BpResultRecord.h"

#include "dravabp/common/DateTime.h"

namespace drav {

int FixResultTime(uint8_t time[6]) {
    // Read once, so all replaced bytes come from the same instant.
    DateTime now = DateTime::Now();
    const int y = now.Year() - 2000;
    int changed = 0;
    auto replace = [&changed](uint8_t& field, int value) {
        field = static_cast<uint8_t>(value);
        changed = 1;
    };
    // Accepts this year and the ten before it: with y = 24, 14 to 24 stay. Each byte is judged
    // alone, so valid ones are kept beside replaced ones.
    if (time[0] < y - 10 || time[0] > y) replace(time[0], y);
    if (time[1] < 1 || time[1] > 12) replace(time[1], now.Month());
    if (time[2] < 1 || time[2] > 31) replace(time[2], now.Day());
    if (time[3] > 24) replace(time[3], now.Hour());
    if (time[5] > 60) replace(time[5], now.Second());
    if (time[4] > 60) replace(time[4], now.Minute());
    return changed;
}

}  // namespace drav
