// Serial-port transport: opening by number, line settings, raw reads and
// writes through the platform's serial port.
#include "dravabp/transport/CComConnectDriver.h"

#include "dravabp/platform/Clock.h"
#include "dravabp/platform/SerialPort.h"

namespace drav {

namespace {
const int kReadIntervalMs = 50;
const int kReadTotalMs = 100;
const int kWriteTotalMs = 200;
const int kWritePerByteMs = 100;
const int kWritePauseMs = 30;
const int kClosePauseMs = 200;
}  // namespace

CComConnectDriver::CComConnectDriver() : m_port(1) {}

CComConnectDriver::~CComConnectDriver() = default;

bool CComConnectDriver::IsOpen() const { return m_handle != nullptr; }

// Opens the port: number, device, line, time-outs.
bool CComConnectDriver::Open(int port, int baud, int parity) {
    if (!SetPort(port)) return false;
    if (!OpenPort()) return false;
    SetState(baud, parity);
    SetTimeouts();
    return true;
}

// Remembers the port number unless a port is open.
bool CComConnectDriver::SetPort(int port) {
    if (IsOpen()) return false;
    m_port = port;
    return true;
}

// Opens the device of the stored port number exclusively.
bool CComConnectDriver::OpenPort() {
    m_handle = drav::platform::OpenSerialPort(m_port);
    return m_handle != nullptr;
}

// Baud rate, 8 data bits, one stop bit and the parity.
bool CComConnectDriver::SetState(int baud, int parity) {
    return m_handle && m_handle->SetLine(baud, parity);
}

// Read returns 50 ms after the last byte or after 100 ms without any.
bool CComConnectDriver::SetTimeouts() {
    return m_handle &&
           m_handle->SetTimeouts(kReadIntervalMs, kReadTotalMs, kWriteTotalMs, kWritePerByteMs);
}

void CComConnectDriver::ClosePort() { m_handle.reset(); }

// Pauses 200 ms so that the last bytes leave the port, then closes it.
void CComConnectDriver::Close() {
    drav::platform::SleepMs(kClosePauseMs);
    ClosePort();
}

int CComConnectDriver::Read(uint8_t* buffer, int count) {
    if (!m_handle || !buffer || count <= 0) return 0;
    m_handle->ClearErrors();
    int n = m_handle->Read(buffer, count);
    return n > 0 ? n : 0;
}

void CComConnectDriver::Write(const uint8_t* data, int count) {
    if (!m_handle) return;
    m_handle->DiscardOutput();
    if (data && count > 0) m_handle->Write(data, count);
    drav::platform::SleepMs(kWritePauseMs);
}

uint8_t CComConnectDriver::ReadByte() {
    if (!m_handle) return 0xFF;
    uint8_t value = 0xFF;
    return m_handle->Read(&value, 1) == 1 ? value : 0xFF;
}

void CComConnectDriver::WriteByte(uint8_t value) {
    if (!m_handle) return;
    m_handle->DiscardInput();
    m_handle->DiscardOutput();
    m_handle->Write(&value, 1);
    drav::platform::SleepMs(kWritePauseMs);
}

void CComConnectDriver::DiscardInput() {
    if (m_handle) m_handle->DiscardInput();
}

}  // namespace drav
