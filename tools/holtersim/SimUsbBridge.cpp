// The in-process bridge: the devices' list, the open device and its
// transfers with the planned faults.
#include "holtersim/SimUsbBridge.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace holtersim {

namespace {

class SimUsbBridge : public pexolin::platform::UsbBridge {
public:
    explicit SimUsbBridge(std::vector<SimDevice>& devices) : m_devices(devices) {}

    int DeviceCount() override {
        int count = 0;
        for (const SimDevice& d : m_devices) {
            if (!d.gone && d.vendorId == 0x04B4) ++count;
        }
        return count;
    }

    bool Open(int index) override {
        Close();
        SimDevice* device = Listed(index);
        if (!device || device->openFails) return false;
        ++device->opens;
        m_open = device;
        return true;
    }

    void Close() override {
        if (m_open) ++m_open->closes;
        m_open = nullptr;
    }

    uint16_t VendorId() override { return m_open ? m_open->vendorId : 0; }
    uint16_t ProductId() override { return m_open ? m_open->productId : 0; }

    bool HasEndpoint(uint8_t address) override {
        if (!m_open) return false;
        const std::vector<uint8_t>& e = m_open->endpoints;
        return std::find(e.begin(), e.end(), address) != e.end();
    }

    int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int /*timeoutMs*/) override {
        if (!m_open || !data || length < 0 || !HasEndpoint(endpoint)) return -1;
        SimDevice& device = *m_open;
        const int n = ++device.transfers;
        if (device.gone) return -1;
        for (const SimDevice::Fault& f : device.faults) {
            if (f.transfer != n) continue;
            switch (f.kind) {
            case TransferFault::Failure:
            case TransferFault::TimeOut:
                return -1;
            case TransferFault::DeviceGone:
                device.gone = true;
                return -1;
            case TransferFault::Throw:
                throw std::runtime_error("simulated USB layer failure");
            case TransferFault::ShortPacket:
                if (endpoint & 0x80) {
                    Packet packet;
                    if (!device.recorder || !device.recorder->NextPacket(packet)) return -1;
                    const int kept = std::max(0, std::min({f.value, length, kPacketBytes}));
                    std::memcpy(data, packet.data(), static_cast<size_t>(kept));
                    return kept;
                }
                return std::max(0, std::min(f.value, length));
            }
        }
        if (!device.recorder) return -1;  // never answers: a time-out
        if (endpoint & 0x80) {
            Packet packet;
            if (!device.recorder->NextPacket(packet)) return -1;
            const int count = std::min(length, kPacketBytes);
            std::memcpy(data, packet.data(), static_cast<size_t>(count));
            return count;
        }
        device.recorder->TakeCommand(data, length);
        return length;
    }

private:
    // The index-th listed device (vendor 0x04B4, present).
    SimDevice* Listed(int index) {
        int i = 0;
        for (SimDevice& d : m_devices) {
            if (d.gone || d.vendorId != 0x04B4) continue;
            if (i++ == index) return &d;
        }
        return nullptr;
    }

    std::vector<SimDevice>& m_devices;
    SimDevice* m_open = nullptr;
};

}  // namespace

std::unique_ptr<pexolin::platform::UsbBridge> MakeSimUsbBridge(std::vector<SimDevice>& devices) {
    return std::unique_ptr<pexolin::platform::UsbBridge>(new SimUsbBridge(devices));
}

ScopedSimUsbBridge::ScopedSimUsbBridge(std::vector<SimDevice>& devices) {
    std::vector<SimDevice>* list = &devices;
    pexolin::platform::SetUsbBridgeFactory([list] { return MakeSimUsbBridge(*list); });
}

ScopedSimUsbBridge::~ScopedSimUsbBridge() { pexolin::platform::SetUsbBridgeFactory(nullptr); }

}  // namespace holtersim
