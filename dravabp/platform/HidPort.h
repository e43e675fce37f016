// HID devices: the small interface the USB HID transport drives, the device
// search, and the hook through which tests put a simulated device in place
// of the system's.
#ifndef DRAVABP_PLATFORM_HIDPORT_H
#define DRAVABP_PLATFORM_HIDPORT_H

#include <cstdint>
#include <functional>
#include <memory>

namespace drav {
namespace platform {

// An open HID device. Reports are passed whole, report id in byte 0.
class HidPort {
public:
    virtual ~HidPort() = default;

    // Waits up to timeoutMs (0: no wait) for one input report and copies at
    // most size bytes of it into buffer. The bytes copied, 0 when no report
    // came in time, -1 when the device failed.
    virtual int ReadReport(uint8_t* buffer, int size, int timeoutMs) = 0;
    // Writes one output report of size bytes, giving up after timeoutMs.
    // The bytes written, 0 when the device did not take the report in time,
    // -1 when it failed.
    virtual int WriteReport(const uint8_t* report, int size, int timeoutMs) = 0;
};

// Opens the first present HID device with the vendor and product id. Stores
// its input and output report lengths in bytes (report id included) where
// asked; nullptr when no such device is present.
std::unique_ptr<HidPort> FindHidDevice(uint16_t vendorId, uint16_t productId,
                                       uint16_t* inputReportLength,
                                       uint16_t* outputReportLength);

// Opens the index-th (0-based, in the system's order) present HID device
// with the ids; nullptr when there are not that many or it cannot be opened.
std::unique_ptr<HidPort> FindHidDeviceAt(uint16_t vendorId, uint16_t productId, int index,
                                         uint16_t* inputReportLength,
                                         uint16_t* outputReportLength);

// Number of present HID devices with the ids among the first maxInterfaces
// HID interfaces; nothing is opened. With a search installed: 1 when it
// finds one, else 0.
int CountHidDevices(uint16_t vendorId, uint16_t productId, int maxInterfaces);

// The system's own devices (platform implementation).
std::unique_ptr<HidPort> FindSystemHidDevice(uint16_t vendorId, uint16_t productId,
                                             uint16_t* inputReportLength,
                                             uint16_t* outputReportLength);
std::unique_ptr<HidPort> FindSystemHidDeviceAt(uint16_t vendorId, uint16_t productId, int index,
                                               uint16_t* inputReportLength,
                                               uint16_t* outputReportLength);
int CountSystemHidDevices(uint16_t vendorId, uint16_t productId, int maxInterfaces);

// Replaces how FindHidDevice searches; an empty function puts the system's
// devices back. Not thread-safe: set it while no library call runs.
using HidDeviceFinder = std::function<std::unique_ptr<HidPort>(
    uint16_t vendorId, uint16_t productId, uint16_t* inputReportLength,
    uint16_t* outputReportLength)>;
void SetHidDeviceFinder(HidDeviceFinder finder);

}  // namespace platform
}  // namespace drav

#endif
