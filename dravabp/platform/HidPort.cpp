// Selection of the HID device search in force.
#include "dravabp/platform/HidPort.h"

#include <utility>

namespace drav {
namespace platform {

namespace {
// Routes device searches and counts to an installed function when there is one, else to the
// system's implementation. The function lives in a static local built on first use, so installing
// one works even during static initialisation. The reference returned here lets SetHidDeviceFinder
// replace what later searches read, without a lock.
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

std::unique_ptr<HidPort> FindHidDeviceAt(uint16_t vendorId, uint16_t productId, int index,
                                         uint16_t* inputReportLength,
                                         uint16_t* outputReportLength) {
    if (index < 0) return nullptr;
    HidDeviceFinder& finder = InstalledFinder();
    // An installed search knows one device per pair of ids.
    if (finder) return index == 0 ? finder(vendorId, productId, inputReportLength, outputReportLength) : nullptr;
    return FindSystemHidDeviceAt(vendorId, productId, index, inputReportLength, outputReportLength);
}

int CountHidDevices(uint16_t vendorId, uint16_t productId, int maxInterfaces) {
    HidDeviceFinder& finder = InstalledFinder();
    // The finder gets null length pointers here and must accept them. The port it returns is a
    // temporary, destroyed within this statement, and maxInterfaces plays no part.
    if (finder) return finder(vendorId, productId, nullptr, nullptr) ? 1 : 0;
    return CountSystemHidDevices(vendorId, productId, maxInterfaces);
}

void SetHidDeviceFinder(HidDeviceFinder finder) { InstalledFinder() = std::move(finder); }

}  // namespace platform
}  // namespace drav
