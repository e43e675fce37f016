// Report sizes from a HID report descriptor, as the device's capabilities
// state them: the longest input and output report in bytes, one byte of
// report id included (also for devices without numbered reports).
#ifndef DRAVABP_PLATFORM_HIDREPORTDESCRIPTOR_H
#define DRAVABP_PLATFORM_HIDREPORTDESCRIPTOR_H

#include <cstddef>
#include <cstdint>

namespace drav {
namespace platform {

struct HidReportLengths {
    uint32_t input = 0;   // 0 when the device has no input report
    uint32_t output = 0;  // 0 when the device has no output report
};

// Parses the descriptor; false when it is malformed (truncated item, or a
// Pop without a Push).
bool ParseHidReportLengths(const uint8_t* descriptor, size_t length, HidReportLengths* out);

}  // namespace platform
}  // namespace drav

#endif
