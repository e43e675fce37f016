// Simulated Holter recorders behind an in-process USB bridge: several
// devices with their own ids, endpoints and open results, each with a
// HolterRecorder (or none: a device that never answers), and faults on the
// Nth transfer of a device. Nothing sleeps: a time-out answers at once.
#ifndef HOLTERSIM_SIMUSBBRIDGE_H
#define HOLTERSIM_SIMUSBBRIDGE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "holtersim/HolterRecorder.h"
#include "pexolin/platform/UsbBridge.h"

namespace holtersim {

enum class TransferFault {
    Failure,     // the transfer fails
    TimeOut,     // the transfer does not finish in time
    ShortPacket, // an IN transfer brings only `value` bytes (the packet is used up)
    DeviceGone,  // the device is unplugged: this and every later transfer fails
    Throw,       // the USB layer throws
};

struct SimDevice {
    SimDevice() {
        endpoints.push_back(0x02);
        endpoints.push_back(0x86);
    }

    HolterRecorder* recorder = nullptr;  // nullptr: never answers
    uint16_t vendorId = 0x04B4;
    uint16_t productId = 0x8618;
    std::vector<uint8_t> endpoints;  // OUT 0x02 and IN 0x86 by default
    bool openFails = false;
    bool gone = false;  // unplugged (by a DeviceGone fault or the test)

    struct Fault {
        int transfer = 1;  // 1-based count of this device's transfers, both directions
        TransferFault kind = TransferFault::Failure;
        int value = 0;
    };
    std::vector<Fault> faults;
    void AddFault(int transfer, TransferFault kind, int value = 0) {
        faults.push_back(Fault{transfer, kind, value});
    }

    int transfers = 0;  // transfers tried
    int opens = 0;      // successful opens
    int closes = 0;
};

// How one transfer on a simulated device ended.
enum class TransferOutcome {
    Done,      // `length` bytes transferred
    Failed,    // a transfer error
    TimedOut,  // never finishes
    Gone,      // the device is unplugged
    Thrown,    // the USB layer throws
};
struct SimTransfer {
    TransferOutcome outcome = TransferOutcome::Failed;
    int length = 0;
};
// One transfer on the device (IN when bit 7 of the endpoint is set): counts
// it, applies its planned fault, and otherwise hands an OUT transfer to the
// recorder or fills an IN transfer with its next packet.
SimTransfer RunSimTransfer(SimDevice& device, uint8_t endpoint, uint8_t* data, int length);

// The bridge over a list of devices that the test owns; the list must stay
// alive and unchanged in length while the bridge is used.
std::unique_ptr<pexolin::platform::UsbBridge> MakeSimUsbBridge(std::vector<SimDevice>& devices);

// Installs a bridge factory over the devices; removes it when destroyed.
class ScopedSimUsbBridge {
public:
    explicit ScopedSimUsbBridge(std::vector<SimDevice>& devices);
    ~ScopedSimUsbBridge();
};

}  // namespace holtersim

#endif
