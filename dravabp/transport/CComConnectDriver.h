// Serial-port transport of the blood-pressure recorder: a COM port opened by
// number, raw bytes in and out.
#ifndef DRAVABP_TRANSPORT_CCOMCONNECTDRIVER_H
#define DRAVABP_TRANSPORT_CCOMCONNECTDRIVER_H

#include <cstdint>
#include <memory>

namespace drav {
namespace platform {
class SerialPort;
}

class CComConnectDriver {
public:
    CComConnectDriver();
    CComConnectDriver(const CComConnectDriver&) = delete;
    CComConnectDriver& operator=(const CComConnectDriver&) = delete;

    // Reads up to count bytes; returns after count bytes, 50 ms after the last
    // byte or 100 ms without any byte. 0 when no port is open.
    virtual int Read(uint8_t* buffer, int count);
    // Discards pending output, writes the bytes, then pauses 30 ms.
    virtual void Write(const uint8_t* data, int count);
    // One byte; 0xFF when no port is open or no byte arrives.
    virtual uint8_t ReadByte();
    // Discards pending input and output, writes one byte, pauses 30 ms.
    virtual void WriteByte(uint8_t value);
    // Pauses 200 ms, then closes the port.
    virtual void Close();
    // Opens COM port n with the baud rate and parity; false when a port is
    // already open or this one cannot be opened.
    virtual bool Open(int port, int baud, int parity);
    virtual ~CComConnectDriver();

    bool IsOpen() const;
    int PortNumber() const { return m_port; }
    // Drops bytes received and not yet read (before a request is written).
    void DiscardInput();

protected:
    bool SetPort(int port);
    bool OpenPort();
    bool SetState(int baud, int parity);
    bool SetTimeouts();
    void ClosePort();

private:
    int m_port;
    std::unique_ptr<drav::platform::SerialPort> m_handle;
};

}  // namespace drav

#endif
