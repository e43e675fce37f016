// Plug and unplug notices of the Holter recorder's USB bridge (vendor 04B4,
// product 8618) and whether one is present now. On Linux the notices come
// from libusb's hotplug events on a thread of their own; on Windows from
// WM_DEVICECHANGE to the hidden "Holter Device Helper Window" of the
// thread that loaded the library. Tests put a simulated watch in place with
// SetDeviceWatchFactory and SetDevicePresenceProbe.
#ifndef PEXOLIN_PLATFORM_DEVICEWATCH_H
#define PEXOLIN_PLATFORM_DEVICEWATCH_H

#include <functional>
#include <memory>

namespace pexolin {
namespace platform {

// Called with true for an arrival and false for a removal, on the watch's
// own thread (Linux) or the loading thread (Windows).
using DeviceEventSink = std::function<void(bool arrived)>;

// A running watch; destroying it stops the notices (and joins its thread).
class DeviceWatch {
public:
    virtual ~DeviceWatch() = default;
};

// Starts the watch in force; null when no notices can be had (on Windows:
// when the helper window cannot be made, which fails the load).
std::unique_ptr<DeviceWatch> StartDeviceWatch(DeviceEventSink sink);
std::unique_ptr<DeviceWatch> StartSystemDeviceWatch(DeviceEventSink sink);

// Whether a recorder's bridge is present now, without opening any device.
bool IsHolterDevicePresent();
bool IsSystemHolterDevicePresent();

using DeviceWatchFactory = std::function<std::unique_ptr<DeviceWatch>(DeviceEventSink sink)>;
void SetDeviceWatchFactory(DeviceWatchFactory factory);
using DevicePresenceProbe = std::function<bool()>;
void SetDevicePresenceProbe(DevicePresenceProbe probe);

}  // namespace platform
}  // namespace pexolin

#endif
