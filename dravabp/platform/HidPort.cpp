// Selection of the HID device search in force.
#include "dravabp/platform/HidPort.h"

#include <utility>

namespace drav {
namespace platform {

namespace {
HidDeviceFinder& InstalledFinder() {
    static HidDeviceFinder finder;
    return finder;
}
}  // namespace

std::unique_ptr<HidPort> FindHidDevice(uint16_t vendorId, uint16_t productId,
                                       uint16_t* inputReportLength,
                                       uint16_t* outputReportLength) {
    HidDeviceFinder& finder = InstalledFinder();
    if (finder) return finder(vendorId, productId, inputReportLength, outputReportLength);
    return FindSystemHidDevice(vendorId, productId, inputReportLength, outputReportLength);
}

void SetHidDeviceFinder(HidDeviceFinder finder) { InstalledFinder() = std::move(finder); }

}  // namespace platform
}  // namespace drav
