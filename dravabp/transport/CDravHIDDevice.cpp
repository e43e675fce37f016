// USB HID transport: not available yet; every open fails.
#include "dravabp/transport/CDravHIDDevice.h"

namespace drav {
namespace platform {
class HidPort {
public:
    virtual ~HidPort() = default;
};
}  // namespace platform
}  // namespace drav

CDravHIDDevice::CDravHIDDevice() = default;
CDravHIDDevice::~CDravHIDDevice() = default;
bool CDravHIDDevice::Open() { return false; }
void CDravHIDDevice::Close() { m_port.reset(); }
bool CDravHIDDevice::IsOpen() const { return m_port != nullptr; }
int CDravHIDDevice::Read(uint8_t*, int) { return 0; }
int CDravHIDDevice::Write(const uint8_t*, int) { return -1; }
