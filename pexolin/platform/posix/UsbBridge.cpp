// The USB bridge on Linux through libusb-1.0: devices of the bridge's vendor
// are listed, and their ids read, from their descriptors without opening
// any; only the opened device loses its kernel driver and has interface 0
// claimed; transfers are synchronous bulk transfers.
#include "pexolin/platform/UsbBridge.h"

#include <libusb.h>

#include <vector>

namespace pexolin {
namespace platform {

namespace {

// Lists the USB devices of one vendor, opens one by its place in that list and moves data over its
// endpoints. DeviceCount takes a new list, and Open reads its index against the list last taken,
// so an index holds only until the next DeviceCount. Open passes the ids and bulk endpoints to
// TakeOpenDevice, and Close undoes this with ForgetOpenDevice. The object owns the context, a
// reference to each listed device and the open handle.
constexpr uint16_t kBridgeVendorId = 0x04B4;
constexpr int kBridgeInterface = 0;

class LibusbBridge : public OpenDeviceBridge {
public:
    explicit LibusbBridge(libusb_context* context) : m_context(context) {}
    ~LibusbBridge() override {
        // The handle and the device references belong to the context, so both must go before
        // libusb_exit ends it.
        Close();
        ForgetDevices();
        libusb_exit(m_context);
    }

    int DeviceCount() override {
        TakeDeviceList();
        return static_cast<int>(m_devices.size());
    }

    bool DeviceIds(int index, uint16_t& vendorId, uint16_t& productId) override {
        libusb_device* device = Listed(index);
        libusb_device_descriptor descriptor{};
        if (device == nullptr || libusb_get_device_descriptor(device, &descriptor) != 0) return false;
        vendorId = descriptor.idVendor;
        productId = descriptor.idProduct;
        return true;
    }

    bool Open(int index) override {
        Close();
        libusb_device* device = Listed(index);
        if (device == nullptr) return false;
        libusb_device_handle* handle = nullptr;
        if (libusb_open(device, &handle) != 0 || !handle) return false;
        libusb_set_auto_detach_kernel_driver(handle, 1);
        if (libusb_claim_interface(handle, kBridgeInterface) != 0) {
            libusb_close(handle);
            return false;
        }
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(device, &descriptor) != 0) {
            libusb_release_interface(handle, kBridgeInterface);
            libusb_close(handle);
            return false;
        }
        m_handle = handle;
        TakeOpenDevice(descriptor.idVendor, descriptor.idProduct, BulkEndpoints(device));
        return true;
    }

    void Close() override {
        if (m_handle) {
            libusb_release_interface(m_handle, kBridgeInterface);
            libusb_close(m_handle);
        }
        m_handle = nullptr;
        ForgetOpenDevice();
    }

    int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int timeoutMs) override {
        if (!m_handle || !data || length < 0) return -1;
        int transferred = 0;
        const int rc = libusb_bulk_transfer(m_handle, endpoint, data, length, &transferred,
                                            static_cast<unsigned>(timeoutMs));
        // A time-out gives a nonzero rc and so -1, even if part of the data had moved.
        return rc == 0 ? transferred : -1;
    }

private:
    // The listed device of that index (the list is taken when there is none).
    libusb_device* Listed(int index) {
        if (m_devices.empty()) TakeDeviceList();
        if (index < 0 || index >= static_cast<int>(m_devices.size())) return nullptr;
        return m_devices[static_cast<size_t>(index)];
    }

    // A fresh list of the vendor's devices, in the system's order.
    void TakeDeviceList() {
        ForgetDevices();
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(m_context, &list);
        // On an error n is negative, so the loop is skipped and the list stays empty.
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(list[i], &descriptor) == 0 &&
                descriptor.idVendor == kBridgeVendorId) {
                // The added reference keeps the device alive when the list is freed below, where
                // the 1 drops the list's own references.
                m_devices.push_back(libusb_ref_device(list[i]));
            }
        }
        if (list) libusb_free_device_list(list, 1);
    }

    void ForgetDevices() {
        for (libusb_device* d : m_devices) libusb_unref_device(d);
        m_devices.clear();
    }

    // The bulk endpoints of interface 0, setting 0, of the active configuration.
    static std::vector<uint8_t> BulkEndpoints(libusb_device* device) {
        std::vector<uint8_t> endpoints;
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(device, &config) != 0 || !config) return endpoints;
        if (config->bNumInterfaces > kBridgeInterface &&
            config->interface[kBridgeInterface].num_altsetting > 0) {
            const libusb_interface_descriptor& setting = config->interface[kBridgeInterface].altsetting[0];
            for (int i = 0; i < setting.bNumEndpoints; ++i) {
                const libusb_endpoint_descriptor& e = setting.endpoint[i];
                if ((e.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK) {
                    // The address keeps its direction bit: 0x82 is endpoint 2 towards the host,
                    // 0x02 the same number away from it.
                    endpoints.push_back(e.bEndpointAddress);
                }
            }
        }
        libusb_free_config_descriptor(config);
        return endpoints;
    }

    libusb_context* m_context;
    std::vector<libusb_device*> m_devices;
    libusb_device_handle* m_handle = nullptr;
};

}  // namespace

std::unique_ptr<UsbBridge> OpenSystemUsbBridge() {
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) return nullptr;
    return std::unique_ptr<UsbBridge>(new LibusbBridge(context));
}

}  // namespace platform
}  // namespace pexolin
