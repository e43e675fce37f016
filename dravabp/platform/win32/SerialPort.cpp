// Serial ports on Windows: "\\.\COMn" opened exclusively for synchronous
// I/O, with the read contract carried by the port's COMMTIMEOUTS.
#include "dravabp/platform/PortNames.h"
#include "dravabp/platform/SerialPort.h"

#include <windows.h>

#include <string>

namespace drav {
namespace platform {

namespace {

// Wraps an open COM port handle for blocking reads and writes. OpenSystemSerialPort opens the
// device, checks its type and hands the handle to the object, which closes it on destruction.
// SetLine sets the character format and SetTimeouts decides how long Read and Write may block, so
// both belong before the first transfer.
class Win32SerialPort : public SerialPort {
public:
    explicit Win32SerialPort(HANDLE handle) : m_handle(handle) {}
    ~Win32SerialPort() override { CloseHandle(m_handle); }

    bool SetLine(int baud, int parity) override {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        // The current state is read first, so that fields not assigned below go back unchanged.
        if (!GetCommState(m_handle, &dcb)) return false;
        // Only these change; flow control and the rest stay as the port has
        // them. A byte with a parity error is replaced by 0xFF.
        dcb.BaudRate = static_cast<DWORD>(baud);
        dcb.ByteSize = 8;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = TRUE;
        dcb.fErrorChar = TRUE;
        dcb.ErrorChar = static_cast<char>(0xFF);
        switch (parity) {
        case 1: dcb.Parity = ODDPARITY; break;
        case 2: dcb.Parity = EVENPARITY; break;
        case 3: dcb.Parity = MARKPARITY; break;
        case 4: dcb.Parity = SPACEPARITY; break;
        // Zero and unknown codes both select no parity.
        default: dcb.Parity = NOPARITY; break;
        }
        return SetCommState(m_handle, &dcb) != FALSE;
    }

    bool SetTimeouts(int intervalMs, int totalMs, int writeMs, int writePerByteMs) override {
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = static_cast<DWORD>(intervalMs);
        // With no per-byte part, the total read limit is totalMs whatever the count asked for.
        timeouts.ReadTotalTimeoutMultiplier = 0;
        timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(totalMs);
        // The write limit grows with the data: writeMs 100 and writePerByteMs 2 allow 120 ms for
        // 10 bytes.
        timeouts.WriteTotalTimeoutMultiplier = static_cast<DWORD>(writePerByteMs);
        timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(writeMs);
        return SetCommTimeouts(m_handle, &timeouts) != FALSE;
    }

    int Read(uint8_t* buffer, int count) override {
        if (!buffer || count <= 0) return 0;
        DWORD got = 0;
        // A failed read and a timeout without data both return 0, so the caller cannot tell them
        // apart here.
        if (!ReadFile(m_handle, buffer, static_cast<DWORD>(count), &got, nullptr)) return 0;
        return static_cast<int>(got);
    }

    int Write(const uint8_t* data, int count) override {
        if (!data || count <= 0) return 0;
        DWORD sent = 0;
        // Bytes sent before a failure are still reported; -1 means that nothing went out.
        if (!WriteFile(m_handle, data, static_cast<DWORD>(count), &sent, nullptr))
            return sent > 0 ? static_cast<int>(sent) : -1;
        return static_cast<int>(sent);
    }

    // The abort flags also end transfers still pending on the handle, besides emptying the
    // driver's buffer.
    void DiscardInput() override { PurgeComm(m_handle, PURGE_RXCLEAR | PURGE_RXABORT); }
    void DiscardOutput() override { PurgeComm(m_handle, PURGE_TXCLEAR | PURGE_TXABORT); }
    void ClearErrors() override {
        DWORD errors = 0;
        ClearCommError(m_handle, &errors, nullptr);
    }

private:
    HANDLE m_handle;
};

}  // namespace

std::unique_ptr<SerialPort> OpenSystemSerialPort(int portNumber) {
    if (portNumber <= 0) return nullptr;
    std::string device = DeviceForPortNumber(portNumber);
    // The device name is plain ASCII, so widening it character by character is exact.
    std::wstring path(device.begin(), device.end());
    // Share mode 0 makes a second open of the port fail while this handle is open.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    // A serial port is a character device; a handle of another type is closed and refused.
    if (GetFileType(handle) != FILE_TYPE_CHAR) {
        CloseHandle(handle);
        return nullptr;
    }
    return std::unique_ptr<SerialPort>(new Win32SerialPort(handle));
}

}  // namespace platform
}  // namespace drav
