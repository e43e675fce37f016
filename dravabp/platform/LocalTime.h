// Local-time conversions of the C runtime, with 64-bit seconds.
#ifndef DRAVABP_PLATFORM_LOCALTIME_H
#define DRAVABP_PLATFORM_LOCALTIME_H

#include <cstdint>
#include <ctime>

namespace drav {
namespace platform {

// Broken-down local time of a seconds count; false when the runtime refuses it.
bool ToLocalTime(int64_t seconds, std::tm& out);
// Seconds of a broken-down local time (normalising out-of-range fields, as
// mktime does); -1 on failure.
int64_t FromLocalTime(std::tm& tm);

}  // namespace platform
}  // namespace drav

#endif
