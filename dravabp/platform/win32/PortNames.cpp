// Serial port numbers and the names Windows gives them: port n is COMn,
// opened by its device-namespace name so that ports above 9 open like the
// others. Windows names its ports itself, so there are no overrides.
#include "dravabp/platform/PortNames.h"

#include <cstdlib>

namespace drav {
namespace platform {

namespace {

constexpr char kComPrefix[] = "\\\\.\\COM";  // 7 characters
constexpr size_t kComPrefixLength = sizeof kComPrefix - 1;

}  // namespace

std::string DeviceForPortNumber(int portNumber) {
    if (portNumber <= 0) return std::string();
    return kComPrefix + std::to_string(portNumber);
}

int PortNumberForDevice(const std::string& device) {
    if (device.compare(0, kComPrefixLength, kComPrefix) != 0) return 0;
    const char* digits = device.c_str() + kComPrefixLength;
    if (*digits < '1' || *digits > '9') return 0;
    char* end = nullptr;
    long long number = std::strtoll(digits, &end, 10);
    if (*end != '\0' || number > 0x7FFFFFFFLL) return 0;
    return static_cast<int>(number);
}

std::vector<std::pair<int, std::string>> PortOverrides() { return {}; }

}  // namespace platform
}  // namespace drav
