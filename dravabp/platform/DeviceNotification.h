// Notices to a host window when HID devices arrive or leave. Only Windows
// has them; elsewhere registering fails.
#ifndef DRAVABP_PLATFORM_DEVICENOTIFICATION_H
#define DRAVABP_PLATFORM_DEVICENOTIFICATION_H

namespace drav {
namespace platform {

// Registers the window (a window handle) for arrival and removal notices of
// HID interfaces, replacing an earlier registration. False when it failed
// or the system has no such notices.
bool RegisterHidNotification(void* window);
// Cancels the registration; false when there was none.
bool UnregisterHidNotification();

}  // namespace platform
}  // namespace drav

#endif
