// Serial port numbers and the device names behind them.
//
// On Windows port n is \\.\COMn and there are no overrides. On Linux the
// fixed table: /dev/ttySk is port k+1, /dev/ttyUSBk is 33+k, /dev/ttyACMk
// is 65+k and /dev/rfcommk is 97+k (k from 0 to 31). The environment variable
// DRAVABP_COMPORTS ("12=/dev/pts/3,13=/dev/ttyUSB0") overrides entries.
#ifndef DRAVABP_PLATFORM_PORTNAMES_H
#define DRAVABP_PLATFORM_PORTNAMES_H

#include <string>
#include <utility>
#include <vector>

namespace drav {
namespace platform {

// Device node of port n, overrides first; empty when n has none.
std::string DeviceForPortNumber(int portNumber);
// Port number of a device node, overrides first; 0 when it has none.
int PortNumberForDevice(const std::string& device);
// The overrides of DRAVABP_COMPORTS as (number, device) pairs, in the order
// given; malformed entries are skipped.
std::vector<std::pair<int, std::string>> PortOverrides();

}  // namespace platform
}  // namespace drav

#endif
