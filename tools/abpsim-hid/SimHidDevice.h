// The simulated recorder behind an in-process HID device. Time runs on the
// library's current clock, so with a manual clock nothing sleeps.
#ifndef ABPSIM_HID_SIMHIDDEVICE_H
#define ABPSIM_HID_SIMHIDDEVICE_H

#include <deque>
#include <memory>

#include "abpsim-hid/HidReports.h"
#include "dravabp/platform/HidPort.h"

namespace abpsim {

// A HID recorder on a Recorder: output reports feed it, its replies come
// back as input reports at their times.
class SimHidDevice {
public:
    explicit SimHidDevice(Recorder& recorder) : recorder(recorder) {}

    // Takes one output report; schedules the reply's reports.
    void TakeOutputReport(const uint8_t* report, int size);
    // Waits (on the current clock) up to timeoutMs for the next report.
    // The bytes copied, or 0.
    int NextInputReport(uint8_t* buffer, int size, int timeoutMs);
    // An open handle with the report lengths, or nullptr when the device is
    // absent or the ids are not the recorder's.
    std::unique_ptr<drav::platform::HidPort> Open(uint16_t vendorId, uint16_t productId, uint16_t* in,
                                                  uint16_t* out);

    Recorder& recorder;
    HidFramingOptions framing;
    int inputReportLength = 64;
    int outputReportLength = 64;
    bool present = true;
    int opens = 0;
    int held = 0;              // devices open now
    int outputReports = 0;
    int inputReports = 0;

private:
    std::deque<TimedReport> m_queue;
};

// Installs a HID device search that finds the simulated device (when it is
// present and the ids are the recorder's); removes it again when destroyed.
class ScopedSimHid {
public:
    explicit ScopedSimHid(SimHidDevice& device);
    ~ScopedSimHid();
};

}  // namespace abpsim

#endif
