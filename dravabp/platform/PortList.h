// The serial ports the system knows, described by the properties that the
// device enumeration classifies them by.
#ifndef DRAVABP_PLATFORM_PORTLIST_H
#define DRAVABP_PLATFORM_PORTLIST_H

#include <string>
#include <vector>

namespace drav {
namespace platform {

// One port of the system's serial-port class. A text that cannot be read
// stays empty.
struct SystemPortInfo {
    std::wstring portName;     // "COM<n>" when the port has a number
    std::wstring description;  // what the system calls the port
    std::wstring hardwareId;   // the most generic hardware id
    std::wstring service;      // the driver serving the port
    std::wstring instanceId;   // the device instance id, hardware id first
};

// Appends the ports in the system's order; false when the walk cannot run.
//
// On Linux the walk reads <sysfs>/class/tty, <sysfs> being the environment
// variable DRAVABP_SYSFS_ROOT or /sys. Ports get numbers by the serial port
// table (PortNames.h). A cdc_acm port (ttyACM) is described as a "USB
// Virtual COM Port", a USB serial port (ttyUSB) as a "USB Serial Port", an
// rfcomm port as a Bluetooth link whose instance id ends in the remote
// address (twelve upper-case hexadecimal digits), a ttyS port as a plain
// "Communications Port".
bool ListSystemPorts(std::vector<SystemPortInfo>& ports);

}  // namespace platform
}  // namespace drav

#endif
