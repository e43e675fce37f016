// The in-process simulated HID recorder.
#include "abpsim-hid/SimHidDevice.h"

#include <algorithm>
#include <cstring>

#include "dravabp/platform/Clock.h"

namespace abpsim {

namespace {

// Lets library code talk to a simulated recorder through a HID port without a kernel device.
// ScopedSimHid routes the device search to Open, whose port forwards writes to TakeOutputReport
// and reads to NextInputReport. A write feeds the recorder and queues its replies with absolute
// due times; a read waits for the front one. The port holds a plain reference and counts itself in
// held, so the device must outlive its ports.
class SimHidPort : public drav::platform::HidPort {
public:
    explicit SimHidPort(SimHidDevice& device) : m_device(device) { ++m_device.held; }
    ~SimHidPort() override { --m_device.held; }
    int ReadReport(uint8_t* buffer, int size, int timeoutMs) override {
        return m_device.NextInputReport(buffer, size, timeoutMs);
    }
    int WriteReport(const uint8_t* report, int size, int) override {
        m_device.TakeOutputReport(report, size);
        return size;
    }

private:
    SimHidDevice& m_device;
};

}  // namespace

void SimHidDevice::TakeOutputReport(const uint8_t* report, int size) {
    ++outputReports;
    // A negative size becomes 0 here; converted directly it would turn into a huge unsigned
    // length.
    Bytes payload = OutputReportPayload(report, static_cast<size_t>(std::max(0, size)));
    if (payload.empty()) return;
    const int64_t now = drav::platform::MonotonicMs();
    std::vector<ReplyChunk> chunks = recorder.Feed(payload.data(), payload.size());
    // Reply times count from the request. Adding the same offset to all of them keeps equal times
    // equal, so bursts are still recognised.
    for (ReplyChunk& chunk : chunks) chunk.atMs += now;
    for (const TimedReport& r : CutIntoReports(chunks, framing)) m_queue.push_back(r);
}

int SimHidDevice::NextInputReport(uint8_t* buffer, int size, int timeoutMs) {
    const int64_t now = drav::platform::MonotonicMs();
    // A report due too late stays queued. With now 1000, a timeout of 50 and a report due at 1080,
    // this call sleeps 50 and returns 0; the next one sleeps 30 and delivers it.
    if (m_queue.empty() || m_queue.front().atMs > now + timeoutMs) {
        drav::platform::SleepMs(timeoutMs);
        return 0;
    }
    if (m_queue.front().atMs > now) drav::platform::SleepMs(static_cast<int>(m_queue.front().atMs - now));
    TimedReport r = m_queue.front();
    m_queue.pop_front();
    ++inputReports;
    // The report is already off the queue, so bytes beyond the caller's size are lost.
    // inputReportLength must not exceed the 64 bytes a report holds.
    int n = std::min(size, inputReportLength);
    std::memcpy(buffer, r.bytes.data(), static_cast<size_t>(std::max(0, n)));
    return n;
}

std::unique_ptr<drav::platform::HidPort> SimHidDevice::Open(uint16_t vendorId, uint16_t productId, uint16_t* in,
                                                            uint16_t* out) {
    if (!present || vendorId != 0x2047 || productId != 0x0301) return nullptr;
    if (in) *in = static_cast<uint16_t>(inputReportLength);
    if (out) *out = static_cast<uint16_t>(outputReportLength);
    ++opens;
    return std::unique_ptr<drav::platform::HidPort>(new SimHidPort(*this));
}

ScopedSimHid::ScopedSimHid(SimHidDevice& device) {
    // The finder keeps a reference to the device, which must therefore outlive this object. The
    // destructor clears the finder and does not bring back an earlier one.
    drav::platform::SetHidDeviceFinder(
        [&device](uint16_t vid, uint16_t pid, uint16_t* in, uint16_t* out) { return device.Open(vid, pid, in, out); });
}

ScopedSimHid::~ScopedSimHid() { drav::platform::SetHidDeviceFinder(nullptr); }

}  // namespace abpsim
