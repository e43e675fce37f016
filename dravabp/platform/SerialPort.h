// Serial ports: the small interface the serial transport drives, and the
// hook through which tests put a simulated port in place of the system's.
#ifndef DRAVABP_PLATFORM_SERIALPORT_H
#define DRAVABP_PLATFORM_SERIALPORT_H

#include <cstdint>
#include <functional>
#include <memory>

namespace drav {
namespace platform {

// An open serial port. Reads and writes are synchronous and bounded by the
// time-outs last set with SetTimeouts.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Line settings: baud rate, 8 data bits, one stop bit; parity 1 odd,
    // 2 even, 3 mark, 4 space, anything else none. With parity, a byte that
    // arrives with a parity error reads as 0xFF. False when refused.
    virtual bool SetLine(int baud, int parity) = 0;
    // Read time-outs: a read returns when the count is reached, when more
    // than intervalMs pass after a byte, or after totalMs without any byte.
    // A write gives up after writeMs plus writePerByteMs per byte.
    virtual bool SetTimeouts(int intervalMs, int totalMs, int writeMs, int writePerByteMs) = 0;
    // Reads up to count bytes as above; the bytes read (0 on time-out or error).
    virtual int Read(uint8_t* buffer, int count) = 0;
    // Writes the bytes; the number written, -1 on error.
    virtual int Write(const uint8_t* data, int count) = 0;
    // Drops bytes received and not yet read.
    virtual void DiscardInput() = 0;
    // Drops bytes written and not yet sent.
    virtual void DiscardOutput() = 0;
    // Clears a pending line-error state (a no-op where the system keeps none).
    virtual void ClearErrors() = 0;
};

// Opens serial port number n exclusively; nullptr when it is missing, not a
// serial device or held by someone else.
std::unique_ptr<SerialPort> OpenSerialPort(int portNumber);

// The system's own ports (platform implementation).
std::unique_ptr<SerialPort> OpenSystemSerialPort(int portNumber);

// Replaces how OpenSerialPort opens ports; an empty function puts the
// system's ports back. Not thread-safe: set it while no library call runs.
using SerialPortFactory = std::function<std::unique_ptr<SerialPort>(int portNumber)>;
void SetSerialPortFactory(SerialPortFactory factory);

}  // namespace platform
}  // namespace drav

#endif
