// The USB bridge behind which the Holter recorder sits: the list of the
// bridge's devices (vendor 0x04B4 only), opening one by index, its ids and
// bulk endpoints, and synchronous bulk transfers with a time-out. On Linux
// it is libusb-1.0 (interface 0 claimed); on Windows WinUSB through the
// device interfaces of SetupAPI. Tests put a simulated bridge in place with
// SetUsbBridgeFactory.
#ifndef PEXOLIN_PLATFORM_USBBRIDGE_H
#define PEXOLIN_PLATFORM_USBBRIDGE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pexolin {
namespace platform {

// The devices of the bridge's vendor and the one of them that is open.
// Transfers may throw; the reader catches that per transfer.
class UsbBridge {
public:
    virtual ~UsbBridge() = default;

    // Devices of the bridge's vendor present now (none opened to count).
    virtual int DeviceCount() = 0;
    // Vendor and product id of the device of that 0-based index, from its
    // device descriptor, without opening it; false when the bridge cannot
    // tell them before opening (Open then gives them).
    virtual bool DeviceIds(int index, uint16_t& vendorId, uint16_t& productId) {
        (void)index, (void)vendorId, (void)productId;
        return false;
    }
    // Opens the device of that 0-based index, closing the open one first.
    // false when it cannot be opened.
    virtual bool Open(int index) = 0;
    // Closes the open device; safe to call at any time.
    virtual void Close() = 0;
    // Ids of the open device (0 when none is open).
    virtual uint16_t VendorId() = 0;
    virtual uint16_t ProductId() = 0;
    // Whether the open device has a bulk endpoint of that address.
    virtual bool HasEndpoint(uint8_t address) = 0;
    // One bulk transfer on the endpoint (IN when bit 7 of the address is
    // set): length bytes from or into data, waiting at most timeoutMs. The
    // bytes transferred (an IN transfer may bring fewer than asked), -1 when
    // the transfer failed, did not finish in time or the device is gone.
    virtual int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int timeoutMs) = 0;
};

// What the system bridges keep of their open device: its ids and the
// addresses of its bulk endpoints.
class OpenDeviceBridge : public UsbBridge {
public:
    uint16_t VendorId() override { return m_vendorId; }
    uint16_t ProductId() override { return m_productId; }
    bool HasEndpoint(uint8_t address) override;

protected:
    void TakeOpenDevice(uint16_t vendorId, uint16_t productId, std::vector<uint8_t> bulkEndpoints);
    void ForgetOpenDevice();

private:
    uint16_t m_vendorId = 0;
    uint16_t m_productId = 0;
    std::vector<uint8_t> m_endpoints;
};

// The bridge in force: the factory's, or the system's.
std::unique_ptr<UsbBridge> OpenUsbBridge();
// The system's bridge (platform implementation); null when the USB layer
// cannot be started.
std::unique_ptr<UsbBridge> OpenSystemUsbBridge();

// Replaces how OpenUsbBridge makes the bridge; an empty function puts the
// system's back. Not thread-safe: set it while no library call runs.
using UsbBridgeFactory = std::function<std::unique_ptr<UsbBridge>()>;
void SetUsbBridgeFactory(UsbBridgeFactory factory);

}  // namespace platform
}  // namespace pexolin

#endif
