// Device notifications on POSIX systems: there is no window to notify.
#include "dravabp/platform/DeviceNotification.h"

namespace drav {
namespace platform {

bool RegisterHidNotification(void*) { return false; }

bool UnregisterHidNotification() { return false; }

}  // namespace platform
}  // namespace drav
