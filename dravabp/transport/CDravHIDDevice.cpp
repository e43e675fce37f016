// USB HID transport: reports in and out through the platform's HID device.
#include "dravabp/transport/CDravHIDDevice.h"

#include <algorithm>
#include <cstring>

#include "dravabp/platform/HidPort.h"

namespace drav {

namespace {
// Reports queued by the device that DiscardInput drops at most.
const int kMaxDiscardedReports = 64;
// Report id and payload length byte ahead of the payload.
const int kReportHeader = 2;
}  // namespace

CDravHIDDevice::CDravHIDDevice()
    : m_vendorId(RecorderVendorId),
      m_productId(RecorderProductId),
      m_inputReportLength(0),
      m_outputReportLength(0),
      m_buffersReady(false),
      m_inputReport{},
      m_outputReport{},
      m_kept{},
      m_keptStart(0),
      m_keptEnd(0) {}

CDravHIDDevice::~CDravHIDDevice() { Close(); }

// Both report buffers start all zero with the report id, at their first use.
void CDravHIDDevice::PrepareBuffers() {
    if (m_buffersReady) return;
    std::memset(m_inputReport, 0, sizeof m_inputReport);
    std::memset(m_outputReport, 0, sizeof m_outputReport);
    m_inputReport[0] = ReportId;
    m_outputReport[0] = ReportId;
    m_buffersReady = true;
}

bool CDravHIDDevice::Open() {
    if (m_port) return false;
    uint16_t inputLength = 0;
    uint16_t outputLength = 0;
    std::unique_ptr<drav::platform::HidPort> port =
        drav::platform::FindHidDevice(m_vendorId, m_productId, &inputLength, &outputLength);
    if (!port) return false;
    // The report buffers hold 64 bytes; a report must carry a payload byte.
    if (inputLength > ReportSize || outputLength > ReportSize ||
        inputLength <= kReportHeader || outputLength <= kReportHeader)
        return false;
    m_inputReportLength = inputLength;
    m_outputReportLength = outputLength;
    m_port = std::move(port);
    m_keptStart = m_keptEnd = 0;
    return true;
}

void CDravHIDDevice::Close() {
    m_port.reset();
    m_keptStart = m_keptEnd = 0;
}

bool CDravHIDDevice::IsOpen() const { return m_port != nullptr; }

// Copies kept payload bytes first; the number copied.
int CDravHIDDevice::TakeKept(uint8_t* buffer, int count) {
    int n = std::min(count, m_keptEnd - m_keptStart);
    if (n <= 0) return 0;
    std::memcpy(buffer, m_kept + m_keptStart, static_cast<size_t>(n));
    m_keptStart += n;
    if (m_keptStart == m_keptEnd) m_keptStart = m_keptEnd = 0;
    return n;
}

int CDravHIDDevice::Read(uint8_t* buffer, int count) {
    if (!m_port || !buffer || count <= 0) return 0;
    PrepareBuffers();
    int collected = TakeKept(buffer, count);
    while (collected < count) {
        int got = m_port->ReadReport(m_inputReport, m_inputReportLength, TransferWaitMs);
        if (got <= 0) break;  // no report within the wait, or the device failed
        // The length byte counts only bytes the report really carried; a
        // report too short to hold it carries nothing.
        int payload = got > kReportHeader ? std::min<int>(m_inputReport[1], MaxPayload) : 0;
        payload = std::min(payload, std::max(0, got - kReportHeader));
        int take = std::min(payload, count - collected);
        std::memcpy(buffer + collected, m_inputReport + kReportHeader, static_cast<size_t>(take));
        collected += take;
        if (payload > take) {
            m_keptStart = 0;
            m_keptEnd = payload - take;
            std::memcpy(m_kept, m_inputReport + kReportHeader + take, static_cast<size_t>(m_keptEnd));
        }
    }
    return collected;
}

int CDravHIDDevice::Write(const uint8_t* data, int count) {
    if (!m_port || count < 0 || (!data && count > 0)) return -1;
    PrepareBuffers();
    const int perReport = std::min(MaxPayload, m_outputReportLength - kReportHeader);
    int sent = 0;
    while (sent < count) {
        int n = std::min(perReport, count - sent);
        m_outputReport[1] = static_cast<uint8_t>(n);
        std::memcpy(m_outputReport + kReportHeader, data + sent, static_cast<size_t>(n));
        std::memset(m_outputReport + kReportHeader + n, 0,
                    static_cast<size_t>(ReportSize - kReportHeader - n));
        int written = m_port->WriteReport(m_outputReport, m_outputReportLength, TransferWaitMs);
        if (written != m_outputReportLength) return -1;
        sent += n;
    }
    return count;
}

void CDravHIDDevice::DiscardInput() {
    m_keptStart = m_keptEnd = 0;
    if (!m_port) return;
    PrepareBuffers();
    for (int i = 0; i < kMaxDiscardedReports; ++i)
        if (m_port->ReadReport(m_inputReport, m_inputReportLength, 0) <= 0) break;
}

}  // namespace drav
