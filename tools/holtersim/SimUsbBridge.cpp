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
            // The same filter as in Listed, so indexes from 0 to count - 1 are the ones Open can
            // find.
            if (!d.gone && d.vendorId == 0x04B4) ++count;
        }
        return count;
    }

    bool DeviceIds(int index, uint16_t& vendorId, uint16_t& productId) override {
        const SimDevice* device = Listed(index);
        if (!device) return false;
        vendorId = device->vendorId;
        productId = device->productId;
        return true;
    }

    bool Open(int index) override {
        // The device open before is closed first, so a failed Open leaves none open.
        Close();
        SimDevice* device = Listed(index);
        if (!device || device->openFails) return false;
        ++device->opens;
        m_open = device;
        return true;
    }

    void Close() override {
        // Counted when a device was open; closing twice adds one.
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
        // Calls turned away here do not reach the device's transfer count, so they do not shift
        // the transfer number a fault waits for.
        if (!m_open || !data || length < 0 || !HasEndpoint(endpoint)) return -1;
        const SimTransfer t = RunSimTransfer(*m_open, endpoint, data, length);
        switch (t.outcome) {
        case TransferOutcome::Done:
            return t.length;
        case TransferOutcome::Thrown:
            throw std::runtime_error("simulated USB layer failure");
        default:
            // Failure, time-out and unplugging all look the same to the caller.
            return -1;
        }
    }

private:
    // The index-th listed device (vendor 0x04B4, present).
    SimDevice* Listed(int index) {
        int i = 0;
        for (SimDevice& d : m_devices) {
            if (d.gone || d.vendorId != 0x04B4) continue;
            // Skipped devices take no index: with the first of three unplugged, index 1 is the
            // third. Unplugging a device thus renumbers those after it.
            if (i++ == index) return &d;
        }
        return nullptr;
    }

    std::vector<SimDevice>& m_devices;
    SimDevice* m_open = nullptr;
};

}  // namespace

SimTransfer RunSimTransfer(SimDevice& device, uint8_t endpoint, uint8_t* data, int length) {
    // Counted before anything can fail, so the first transfer is 1 and failed ones use up a
    // number.
    const int n = ++device.transfers;
    if (device.gone) return {TransferOutcome::Gone, 0};
    for (const SimDevice::Fault& f : device.faults) {
        if (f.transfer != n) continue;
        switch (f.kind) {
        case TransferFault::Failure:
            // The recorder is not involved in this or the time-out: a waiting packet stays for the
            // next IN transfer, and an OUT command is lost.
            return {TransferOutcome::Failed, 0};
        case TransferFault::TimeOut:
            return {TransferOutcome::TimedOut, 0};
        case TransferFault::DeviceGone:
            device.gone = true;
            return {TransferOutcome::Gone, 0};
        case TransferFault::Throw:
            return {TransferOutcome::Thrown, 0};
        case TransferFault::ShortPacket: {
            // Limits the planned size to the buffer and the packet: 100 stays 100, 3000 with a
            // 2048-byte buffer gives 2048, and a negative value gives 0.
            const int kept = std::max(0, std::min({f.value, length, kPacketBytes}));
            if (endpoint & 0x80) {
                Packet packet;
                if (!device.recorder || !device.recorder->NextPacket(packet)) {
                    return {TransferOutcome::TimedOut, 0};
                }
                std::memcpy(data, packet.data(), static_cast<size_t>(kept));
            }
            // An OUT transfer cut short does not reach the recorder, though it is reported as done
            // with the kept length.
            return {TransferOutcome::Done, kept};
        }
        }
    }
    if (!device.recorder) return {TransferOutcome::TimedOut, 0};  // never answers
    if (endpoint & 0x80) {
        Packet packet;
        if (!device.recorder->NextPacket(packet)) return {TransferOutcome::TimedOut, 0};
        const int count = std::min(length, kPacketBytes);
        // The packet has already left the queue, so a 512-byte read loses its other 1536 bytes.
        std::memcpy(data, packet.data(), static_cast<size_t>(count));
        return {TransferOutcome::Done, count};
    }
    // The answer is ignored: a command the recorder does not know still counts as fully
    // transferred.
    device.recorder->TakeCommand(data, length);
    return {TransferOutcome::Done, length};
}

std::unique_ptr<pexolin::platform::UsbBridge> MakeSimUsbBridge(std::vector<SimDevice>& devices) {
    return std::unique_ptr<pexolin::platform::UsbBridge>(new SimUsbBridge(devices));
}

ScopedSimUsbBridge::ScopedSimUsbBridge(std::vector<SimDevice>& devices) {
    std::vector<SimDevice>* list = &devices;
    // The factory captures the address of the caller's list, not this object, so the list must
    // outlive the bridges made from it.
    pexolin::platform::SetUsbBridgeFactory([list] { return MakeSimUsbBridge(*list); });
}

ScopedSimUsbBridge::~ScopedSimUsbBridge() { pexolin::platform::SetUsbBridgeFactory(nullptr); }

}  // namespace holtersim
