// The recorder object: its lifetime, opening and closing a connection and
// the raw reads and writes on the current transport.
#include "dravabp/device/CDravABPDevice.h"

#include <cstring>

#include "dravabp/platform/Clock.h"

namespace drav {

int SystemInfoRead = 0;

namespace {
const int kSerialBaud = 9600;
const int kSerialParity = 0;
const int kLinkPauseMs = 100;
}  // namespace

CDravABPDevice::CDravABPDevice()
    : m_transportType(TransportSerial), m_opened(0), m_replyTimeoutMs(DefaultReplyTimeoutMs) {
    // The clock is built first so that it outlives this object at unload.
    drav::platform::CurrentClock();
    std::memset(m_ioBuffer, 0, sizeof m_ioBuffer);
    m_systemInfo.Clear();
    m_pageInfo.Clear();
    m_result.Clear();
    std::memset(m_deviceClock, 0, sizeof m_deviceClock);
    m_oemInfo.Clear();
}

CDravABPDevice::~CDravABPDevice() { Close(); }

int CDravABPDevice::Open(int port, int type) {
    Close();
    m_transportType = type;
    if (type == TransportHid) {
        if (!m_hid.Open()) return 0;
    } else {
        if (!m_serial.Open(port, kSerialBaud, kSerialParity)) return 0;
        drav::platform::SleepMs(kLinkPauseMs);
        uint8_t linkOn = type == TransportInfrared    ? drav::CmdInfraredOn
                         : type == TransportBluetooth ? drav::CmdBluetoothOn
                                                      : drav::CmdNone;
        if (linkOn != drav::CmdNone && !SendCommand(linkOn, 0, 0, nullptr, 0, 0)) {
            Close();
            return 0;
        }
    }
    m_opened = 1;
    return 1;
}

void CDravABPDevice::Close() {
    if (m_transportType == TransportHid) {
        m_hid.Close();
    } else {
        if (m_opened) {
            if (m_transportType == TransportInfrared) {
                SendCommand(drav::CmdInfraredOff, 0, 0, nullptr, 0, 0);
                drav::platform::SleepMs(kLinkPauseMs);
            } else if (m_transportType == TransportBluetooth) {
                SendCommand(drav::CmdBluetoothOff, 0, 0, nullptr, 0, 0);
            }
        }
        if (m_serial.IsOpen()) m_serial.Close();
    }
    m_systemInfo.Clear();
    m_opened = 0;
}

int CDravABPDevice::Read(uint8_t* buffer, int count) {
    if (m_transportType == TransportHid) return m_hid.Read(buffer, count);
    return m_serial.Read(buffer, count);
}

void CDravABPDevice::Write(const uint8_t* data, int count) {
    if (m_transportType == TransportHid)
        m_hid.Write(data, count);
    else
        m_serial.Write(data, count);
}

// Drops input still pending from an earlier exchange, on either transport
// (the HID transport also keeps the surplus of its last report).
void CDravABPDevice::DiscardInput() {
    if (m_transportType == TransportHid)
        m_hid.DiscardInput();
    else
        m_serial.DiscardInput();
}

CDravABPDevice& TheDevice() {
    static CDravABPDevice device;
    return device;
}

namespace {
// Builds the object when the library loads, as the host expects.
[[maybe_unused]] CDravABPDevice& g_deviceAtLoad = TheDevice();
}  // namespace

}  // namespace drav
