// Selection of the device watch and presence probe in force.
#include "pexolin/platform/DeviceWatch.h"

#include <utility>

namespace pexolin {
namespace platform {

namespace {
// Holds two replaceable hooks in function-local statics and sends each watch start or presence
// check to its hook when one is set, else to the system implementation. Storing an empty function
// restores the system path; a watch already running is unaffected by a later change.
DeviceWatchFactory& Factory() {
    static DeviceWatchFactory factory;
    return factory;
}
DevicePresenceProbe& Probe() {
    static DevicePresenceProbe probe;
    return probe;
}
}  // namespace

std::unique_ptr<DeviceWatch> StartDeviceWatch(DeviceEventSink sink) {
    DeviceWatchFactory& factory = Factory();
    if (factory) return factory(std::move(sink));
    return StartSystemDeviceWatch(std::move(sink));
}

bool IsHolterDevicePresent() {
    DevicePresenceProbe& probe = Probe();
    if (probe) return probe();
    return IsSystemHolterDevicePresent();
}

void SetDeviceWatchFactory(DeviceWatchFactory factory) { Factory() = std::move(factory); }
void SetDevicePresenceProbe(DevicePresenceProbe probe) { Probe() = std::move(probe); }

}  // namespace platform
}  // namespace pexolin
