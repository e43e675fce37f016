// The simulated bootloader behind an in-process HID device (vendor 0x2047,
// product 0x0200), and a device search that also serves the recorder's HID
// device so that one test can send the recorder into its bootloader and
// back.
#ifndef BSLSIM_SIMBSLDEVICE_H
#define BSLSIM_SIMBSLDEVICE_H

#include <deque>
#include <memory>

#include "bslsim/Bootloader.h"
#include "dravabp/platform/HidPort.h"

namespace abpsim {
class SimHidDevice;
}

namespace bslsim {

const uint16_t kBslVendorId = 0x2047;
const uint16_t kBslProductId = 0x0200;

// Reports in and out of a Bootloader. Replies are queued at once; reading
// an empty queue waits the time-out on the library's clock.
class SimBslDevice {
public:
    explicit SimBslDevice(Bootloader& bootloader) : bootloader(bootloader) {}

    // An open handle, or nullptr when the bootloader is absent.
    std::unique_ptr<drav::platform::HidPort> Open();

    // Called by the handles: -1 once the handle's session has ended.
    int TakeOutputReport(int session, const uint8_t* report, int size);
    int NextInputReport(int session, uint8_t* buffer, int size, int timeoutMs);

    Bootloader& bootloader;
    int outputReports = 0;

private:
    std::deque<std::array<uint8_t, 64>> m_queue;
};

// Installs a device search for the bootloader and, when given, the
// recorder's HID device: the recorder is absent while it waits in its
// bootloader, and the bootloader is absent while the recorder runs. Once the
// bootloader has started the application the recorder answers again.
class ScopedSimBsl {
public:
    explicit ScopedSimBsl(SimBslDevice& device, abpsim::SimHidDevice* recorder = nullptr);
    ~ScopedSimBsl();
};

}  // namespace bslsim

#endif
