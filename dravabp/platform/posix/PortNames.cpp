// The serial port number table and its environment overrides.
#include "dravabp/platform/PortNames.h"

#include <cstdlib>
#include <cstring>

namespace drav {
namespace platform {

namespace {

// Translates between port numbers and device paths in both directions. Each lookup first walks the
// overrides, parsed afresh from the environment on every call, so the first matching entry wins
// over the fixed table. After that come four blocks of 32 consecutive numbers, one per path
// prefix. Failure is an empty string one way and 0 the other; no valid port has number 0.
struct Family {
    const char* prefix;
    int base;  // port number of unit 0
};

const Family kFamilies[] = {
    {"/dev/ttyS", 1},
    {"/dev/ttyUSB", 33},
    {"/dev/ttyACM", 65},
    {"/dev/rfcomm", 97},
};
const int kUnitsPerFamily = 32;

// Parses a decimal number filling the whole text; -1 when it is not one.
int ParseNumber(const std::string& text) {
    // Six digits keep the value at 999999 or less, so the arithmetic below cannot overflow an int.
    if (text.empty() || text.size() > 6) return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::vector<std::pair<int, std::string>> PortOverrides() {
    std::vector<std::pair<int, std::string>> result;
    const char* env = std::getenv("DRAVABP_COMPORTS");
    if (!env) return result;
    std::string list(env);
    std::string::size_type pos = 0;
    while (pos <= list.size()) {
        std::string::size_type comma = list.find(',', pos);
        if (comma == std::string::npos) comma = list.size();
        std::string entry = list.substr(pos, comma - pos);
        std::string::size_type eq = entry.find('=');
        if (eq != std::string::npos) {
            int number = ParseNumber(entry.substr(0, eq));
            std::string device = entry.substr(eq + 1);
            // Other entries are dropped silently: "40=/dev/ttyS9" is kept, "x=/dev/a", "0=/dev/a"
            // and "7=" are not.
            if (number > 0 && !device.empty()) result.emplace_back(number, device);
        }
        pos = comma + 1;
    }
    return result;
}

std::string DeviceForPortNumber(int portNumber) {
    for (const auto& entry : PortOverrides())
        if (entry.first == portNumber) return entry.second;
    for (const Family& f : kFamilies) {
        // Number 35 gives 35 - 33 = 2 in the second family, hence /dev/ttyUSB2; 129 is past the
        // last block.
        int unit = portNumber - f.base;
        if (unit >= 0 && unit < kUnitsPerFamily) return f.prefix + std::to_string(unit);
    }
    return std::string();
}

int PortNumberForDevice(const std::string& device) {
    for (const auto& entry : PortOverrides())
        if (entry.second == device) return entry.first;
    for (const Family& f : kFamilies) {
        size_t len = std::strlen(f.prefix);
        if (device.compare(0, len, f.prefix) != 0) continue;
        int unit = ParseNumber(device.substr(len));
        if (unit >= 0 && unit < kUnitsPerFamily) return f.base + unit;
    }
    return 0;
}

}  // namespace platform
}  // namespace drav
