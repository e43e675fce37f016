// The in-process simulated bootloader device.
#include "bslsim/SimBslDevice.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "abpsim-hid/SimHidDevice.h"
#include "dravabp/platform/Clock.h"

namespace bslsim {

namespace {

// Wraps bootloader commands and replies in 64-byte HID reports and decides which device a search
// finds. Each handle keeps the session number it was opened in; its output reports are unwrapped
// and fed to the bootloader, and the replies wait in a queue that input reports drain one by one.
// The queue belongs to the device, so a successful open clears what an earlier handle left. The
// finder of ScopedSimBsl compares the recorder's and the bootloader's state afresh at each search.
const int kReportSize = 64;

class SimBslPort : public drav::platform::HidPort {
public:
    SimBslPort(SimBslDevice& device, int session) : m_device(device), m_session(session) {}
    int ReadReport(uint8_t* buffer, int size, int timeoutMs) override {
        return m_device.NextInputReport(m_session, buffer, size, timeoutMs);
    }
    int WriteReport(const uint8_t* report, int size, int) override {
        return m_device.TakeOutputReport(m_session, report, size);
    }

private:
    SimBslDevice& m_device;
    int m_session;
};

}  // namespace

std::unique_ptr<drav::platform::HidPort> SimBslDevice::Open() {
    if (!bootloader.Open()) return nullptr;
    m_queue.clear();
    return std::unique_ptr<drav::platform::HidPort>(new SimBslPort(*this, bootloader.Session()));
}

int SimBslDevice::TakeOutputReport(int session, const uint8_t* report, int size) {
    if (session != bootloader.Session() || bootloader.Unplugged() || !bootloader.InBootloader()) return -1;
    ++outputReports;
    // A report that is too short or has another report ID is taken as written but never reaches
    // the bootloader.
    if (size < 2 || report[0] != 0x3F) return size;
    // The length byte is capped by the 62 payload bytes of a report and by what was really passed:
    // a claimed 80 in a 64-byte report feeds 62.
    const size_t n = std::min<size_t>(report[1], std::min(62, size - 2));
    for (const Bytes& reply : bootloader.Feed(report + 2, n)) {
        std::array<uint8_t, 64> in{};
        in[0] = 0x3F;
        in[1] = static_cast<uint8_t>(std::min<size_t>(reply.size(), 62));
        std::copy(reply.begin(), reply.begin() + in[1], in.begin() + 2);
        m_queue.push_back(in);
    }
    return size;
}

int SimBslDevice::NextInputReport(int session, uint8_t* buffer, int size, int timeoutMs) {
    // Tested before the queue, so replies still waiting when the session ends are not delivered.
    if (session != bootloader.Session() || bootloader.Unplugged()) return -1;
    if (m_queue.empty()) {
        drav::platform::SleepMs(timeoutMs);
        // Zero means a time-out, distinct from the -1 of an ended session.
        return 0;
    }
    const int n = std::min(size, kReportSize);
    std::memcpy(buffer, m_queue.front().data(), static_cast<size_t>(std::max(0, n)));
    m_queue.pop_front();
    return n;
}

ScopedSimBsl::ScopedSimBsl(SimBslDevice& device, abpsim::SimHidDevice* recorder) {
    // Holds the number of upgrade commands already acted on. It is shared, so copies of the finder
    // agree on it and one command does not enter the bootloader twice.
    auto entered = std::make_shared<int>(0);
    drav::platform::SetHidDeviceFinder(
        [&device, recorder, entered](uint16_t vid, uint16_t pid, uint16_t* in,
                                     uint16_t* out) -> std::unique_ptr<drav::platform::HidPort> {
            if (vid != kBslVendorId) return nullptr;
            Bootloader& bsl = device.bootloader;
            if (recorder) {
                // Each command 17 restarts the recorder into its bootloader;
                // once the bootloader has left, the recorder runs again.
                const int upgrades = recorder->recorder.CountOf(drav::CmdFirmwareUpgrade);
                if (upgrades > *entered) {
                    *entered = upgrades;
                    // Must come before the InBootloader test below: a bootloader that left after
                    // an earlier upgrade would otherwise clear upgradeMode for the new one.
                    bsl.EnterRom();
                }
                if (!bsl.InBootloader()) recorder->recorder.upgradeMode = false;
            }
            if (pid == kBslProductId) {
                if (recorder && !recorder->recorder.upgradeMode) return nullptr;
                std::unique_ptr<drav::platform::HidPort> port = device.Open();
                if (port) {
                    if (in) *in = kReportSize;
                    if (out) *out = kReportSize;
                }
                return port;
            }
            if (!recorder || recorder->recorder.upgradeMode) return nullptr;
            return recorder->Open(vid, pid, in, out);
        });
}

ScopedSimBsl::~ScopedSimBsl() { drav::platform::SetHidDeviceFinder(nullptr); }

}  // namespace bslsim
