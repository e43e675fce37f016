// The Bluetooth devices the system knows, as the device enumeration uses
// them: name and 64-bit address.
#ifndef DRAVABP_TRANSPORT_BTDEVICESCANNER_H
#define DRAVABP_TRANSPORT_BTDEVICESCANNER_H

#include <vector>

#include "dravabp/platform/Bluetooth.h"

namespace drav {

using BtDeviceEntry = drav::platform::BluetoothDevice;

class BtDeviceScanner {
public:
    // Empties the list and fills it anew; the number of devices found, or -1
    // when the lookup could not start.
    int Scan();
    // Empties the list.
    void Clear() { m_devices.clear(); }
    const std::vector<BtDeviceEntry>& Devices() const { return m_devices; }

private:
    std::vector<BtDeviceEntry> m_devices;
};

}  // namespace drav

#endif
