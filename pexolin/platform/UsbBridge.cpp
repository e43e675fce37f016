// Selection of the USB bridge in force.
#include "pexolin/platform/UsbBridge.h"

#include <utility>

namespace pexolin {
namespace platform {

namespace {
UsbBridgeFactory& InstalledFactory() {
    static UsbBridgeFactory factory;
    return factory;
}
}  // namespace

std::unique_ptr<UsbBridge> OpenUsbBridge() {
    const UsbBridgeFactory& factory = InstalledFactory();
    return factory ? factory() : OpenSystemUsbBridge();
}

void SetUsbBridgeFactory(UsbBridgeFactory factory) { InstalledFactory() = std::move(factory); }

}  // namespace platform
}  // namespace pexolin
