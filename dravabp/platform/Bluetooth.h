// The Bluetooth devices the system already knows (no inquiry).
#ifndef DRAVABP_PLATFORM_BLUETOOTH_H
#define DRAVABP_PLATFORM_BLUETOOTH_H

#include <cstdint>
#include <string>
#include <vector>

namespace drav {
namespace platform {

struct BluetoothDevice {
    std::wstring name;     // empty when the system has none
    uint64_t address = 0;  // 48-bit Bluetooth device address
};

// Appends the known devices that have an address, in the system's order.
// Their number, or -1 when the lookup cannot start.
//
// On Linux the lookup asks BlueZ (org.bluez, its Device1 objects' Name and
// Address) over the system bus at DBUS_SYSTEM_BUS_ADDRESS, else at the
// standard system bus socket.
int ListKnownBluetoothDevices(std::vector<BluetoothDevice>& devices);

}  // namespace platform
}  // namespace drav

#endif
