// The Bluetooth device list of the enumeration.
#include "dravabp/transport/BtDeviceScanner.h"

namespace drav {

int BtDeviceScanner::Scan() {
    Clear();
    int found = drav::platform::ListKnownBluetoothDevices(m_devices);
    if (found < 0) Clear();
    return found;
}

}  // namespace drav
