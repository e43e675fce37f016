// Selection of the USB bridge in force.
#include "pexolin/platform/UsbBridge.h"

#include <utility>

namespace pexolin {
namespace platform {

namespace {
// Makes bridges through an installed factory, or the system's when the slot is empty, and keeps
// the open device's ids and bulk endpoints together for the system bridges.
UsbBridgeFactory& InstalledFactory() {
    static UsbBridgeFactory factory;
    return factory;
}
}  // namespace

std::unique_ptr<UsbBridge> OpenUsbBridge() {
    const UsbBridgeFactory& factory = InstalledFactory();
    return factory ? factory() : OpenSystemUsbBridge();
}

// Compares the whole address, direction bit included: with only 0x86 stored, 0x06 is not found.
bool OpenDeviceBridge::HasEndpoint(uint8_t address) {
    for (uint8_t e : m_endpoints) {
        if (e == address) return true;
    }
    return false;
}

void OpenDeviceBridge::TakeOpenDevice(uint16_t vendorId, uint16_t productId,
                                      std::vector<uint8_t> bulkEndpoints) {
    m_vendorId = vendorId;
    m_productId = productId;
    m_endpoints = std::move(bulkEndpoints);
}

// Afterwards both ids read 0 and HasEndpoint is false for every address.
void OpenDeviceBridge::ForgetOpenDevice() {
    m_vendorId = m_productId = 0;
    m_endpoints.clear();
}

void SetUsbBridgeFactory(UsbBridgeFactory factory) { InstalledFactory() = std::move(factory); }

}  // namespace platform
}  // namespace pexolin
