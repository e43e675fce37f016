// Device notifications on Windows: the window receives WM_DEVICECHANGE for
// every HID interface that arrives or leaves.
#include "dravabp/platform/DeviceNotification.h"

#include "dravabp/platform/win32/Win32Api.h"

#include <dbt.h>

namespace drav {
namespace platform {

namespace {
HDEVNOTIFY g_registration = nullptr;
}

bool RegisterHidNotification(void* window) {
    if (!window) return false;
    UnregisterHidNotification();
    DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HidD_GetHidGuid(&filter.dbcc_classguid);
    g_registration = RegisterDeviceNotificationW(static_cast<HANDLE>(window), &filter,
                                                 DEVICE_NOTIFY_WINDOW_HANDLE);
    return g_registration != nullptr;
}

bool UnregisterHidNotification() {
    if (!g_registration) return false;
    UnregisterDeviceNotification(g_registration);
    g_registration = nullptr;
    return true;
}

}  // namespace platform
}  // namespace drav
