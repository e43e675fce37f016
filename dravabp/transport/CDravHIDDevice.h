// USB HID transport of the blood-pressure recorder.
#ifndef DRAVABP_TRANSPORT_CDRAVHIDDEVICE_H
#define DRAVABP_TRANSPORT_CDRAVHIDDEVICE_H

#include <cstdint>
#include <memory>

namespace drav {
namespace platform {
class HidPort;
}
}  // namespace drav

class CDravHIDDevice {
public:
    CDravHIDDevice();
    virtual ~CDravHIDDevice();
    CDravHIDDevice(const CDravHIDDevice&) = delete;
    CDravHIDDevice& operator=(const CDravHIDDevice&) = delete;

    // Opens the first HID recorder (vendor 0x2047, product 0x0301); false when none.
    bool Open();
    void Close();
    bool IsOpen() const;
    // Reads up to count bytes of the recorder's byte stream; the bytes read.
    int Read(uint8_t* buffer, int count);
    // Writes the bytes in reports; the bytes written, or -1 on failure.
    int Write(const uint8_t* data, int count);

private:
    std::unique_ptr<drav::platform::HidPort> m_port;
};

#endif
