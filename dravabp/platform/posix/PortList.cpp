// The serial ports of a Linux system from sysfs: each tty of a serial
// family under <sysfs>/class/tty with its driver, USB ids and, for rfcomm,
// the remote Bluetooth address.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "dravabp/platform/CodePage.h"
#include "dravabp/platform/PortList.h"
#include "dravabp/platform/PortNames.h"

namespace drav {
namespace platform {

namespace {

// Attribute texts are read up to this many bytes.
const size_t kMaxAttribute = 512;

// Chooses how DescribePort builds the texts; ParseTtyName derives it from the tty name.
enum class Family { Plain, UsbSerial, Acm, Rfcomm };

struct TtyFamily {
    const char* prefix;
    Family family;
};

// No prefix here is the start of another, so the order of the rows does not affect which one
// matches.
const TtyFamily kFamilies[] = {
    {"ttyUSB", Family::UsbSerial},
    {"ttyACM", Family::Acm},
    {"rfcomm", Family::Rfcomm},
    {"ttyS", Family::Plain},
};

// Read once per listing and handed on, so that one walk stays within one tree.
std::string SysfsRoot() {
    const char* env = std::getenv("DRAVABP_SYSFS_ROOT");
    return env && *env ? std::string(env) : std::string("/sys");
}

// First line of a sysfs attribute, at most kMaxAttribute bytes; empty when
// it cannot be read.
std::string ReadAttribute(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::string();
    char buffer[kMaxAttribute];
    size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    std::string text(buffer, n);
    // The explicit length 2 makes the NUL part of the searched set; as a plain C string the set
    // would end before it.
    size_t end = text.find_first_of("\n\0", 0, 2);
    if (end != std::string::npos) text.resize(end);
    return text;
}

// Last path element of a symbolic link's target; empty when it is none.
std::string LinkTargetName(const std::string& path) {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length.
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    std::string target(buffer, static_cast<size_t>(n));
    size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

// Resolves the links of the class folder to the real device folder, whose parents can then be
// reached by cutting the path text. Empty when the path does not exist.
std::string CanonicalPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return std::string();
    std::string result(resolved);
    // realpath allocates the result itself when given a null buffer, and the caller has to free it
    // with free.
    free(resolved);
    return result;
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string Upper(std::string text) {
    // toupper is undefined for negative values other than EOF, hence the cast for bytes above
    // 0x7F.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The USB device (the folder with idVendor and idProduct) at or above dir,
// not above the sysfs root; empty when there is none.
std::string UsbDeviceAbove(std::string dir, const std::string& root) {
    // Both paths must be canonical, or the prefix test fails at once. From a folder ending in
    // 1-2/1-2:1.0/ttyUSB0 the walk cuts one element at a time until it reaches 1-2, which holds
    // the two id files.
    while (dir.size() > root.size() && dir.compare(0, root.size(), root) == 0) {
        if (FileExists(dir + "/idVendor") && FileExists(dir + "/idProduct")) return dir;
        size_t slash = dir.rfind('/');
        if (slash == std::string::npos) break;
        dir.resize(slash);
    }
    return std::string();
}

// Twelve upper-case hexadecimal digits of an address "aa:bb:cc:dd:ee:ff".
std::string AddressDigits(const std::string& address) {
    std::string digits;
    for (char c : address)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    // Any count other than twelve yields an empty text, so a partial address is never passed on.
    // "0a:1b:2c:3d:4e:5f" becomes "0A1B2C3D4E5F".
    return digits.size() == 12 ? Upper(digits) : std::string();
}

// Describes one tty of a serial family.
SystemPortInfo DescribePort(const std::string& root, const std::string& name, Family family,
                            int unit, int number) {
    const std::string tty = root + "/class/tty/" + name;
    const std::string device = CanonicalPath(tty + "/device");
    std::string driver = device.empty() ? std::string() : LinkTargetName(device + "/driver");
    std::string hardwareId;
    std::string tail;
    std::string description;
    const std::string canonicalRoot = CanonicalPath(root);
    const std::string usb = device.empty() ? std::string() : UsbDeviceAbove(device, canonicalRoot);
    // sysfs gives the ids in lower case: 12ab and 00ff become "USB\VID_12AB&PID_00FF".
    const std::string usbIds =
        usb.empty() ? std::string()
                    : "USB\\VID_" + Upper(ReadAttribute(usb + "/idVendor")) + "&PID_" +
                          Upper(ReadAttribute(usb + "/idProduct"));
    std::string interfaceNumber = ReadAttribute(device + "/bInterfaceNumber");
    // A ttyUSB device is a port folder one level below its USB interface, so the number is found
    // in the parent; for ttyACM the device is the interface itself.
    if (interfaceNumber.empty() && !device.empty())
        interfaceNumber = ReadAttribute(device.substr(0, device.rfind('/')) + "/bInterfaceNumber");
    switch (family) {
    case Family::Acm:
    case Family::UsbSerial: {
        description = family == Family::Acm ? "USB Virtual COM Port" : "USB Serial Port";
        hardwareId = usb.empty() ? "USB\\UNKNOWN" : usbIds;
        std::string serial = usb.empty() ? std::string() : ReadAttribute(usb + "/serial");
        std::string where = usb.empty() ? name : usb.substr(usb.rfind('/') + 1);
        // The order is bus, USB folder, interface, serial number. Bus 1, folder 1-2, interface 00
        // and serial A5 give "1&1-2&00&A5"; without a serial number the tty name takes the last
        // place.
        tail = (usb.empty() ? std::string("0") : ReadAttribute(usb + "/busnum")) + "&" + where + "&" +
               (interfaceNumber.empty() ? std::string("0") : interfaceNumber) + "&" +
               (serial.empty() ? name : serial);
        break;
    }
    case Family::Rfcomm: {
        description = "Standard Serial over Bluetooth link";
        // Supplies the service text when sysfs shows no driver link for the port.
        if (driver.empty()) driver = "rfcomm";
        hardwareId = "BTHENUM\\RFCOMM";
        std::string channel = ReadAttribute(tty + "/channel");
        // The address has to stay last, since the instance id is documented to end in it. Unit 0
        // on channel 1 gives "0&rfcomm0&1&" followed by the twelve digits.
        tail = std::to_string(unit) + "&" + name + "&" + (channel.empty() ? std::string("0") : channel) +
               "&" + AddressDigits(ReadAttribute(tty + "/address"));
        break;
    }
    case Family::Plain:
        description = "Communications Port";
        // The driver is upper-cased only within the hardware id; the service field keeps its
        // spelling.
        hardwareId = "SERIAL\\" + (driver.empty() ? std::string("UNKNOWN") : Upper(driver));
        tail = std::to_string(unit) + "&" + name + "&0&" + name;
        break;
    }
    SystemPortInfo info;
    // The number comes from the port table, not from the unit: ttyUSB3 is 33 + 3 and shows as
    // "COM36", while its description ends in "(ttyUSB3)".
    info.portName = Utf8ToWide("COM" + std::to_string(number));
    info.description = Utf8ToWide(description + " (" + name + ")");
    info.hardwareId = Utf8ToWide(hardwareId);
    info.service = Utf8ToWide(driver);
    info.instanceId = Utf8ToWide(hardwareId + "\\" + tail);
    return info;
}

// Family and unit of a tty name such as "ttyUSB3"; false for other ttys.
bool ParseTtyName(const std::string& name, Family* family, int* unit) {
    // The outputs are written only on success. "ttyUSB12" gives UsbSerial and 12; "ttySAC0"
    // matches the ttyS prefix but fails on its letters.
    for (const TtyFamily& f : kFamilies) {
        std::string prefix(f.prefix);
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string digits = name.substr(prefix.size());
        // At most four digits keep the value within 9999, so atoi cannot overflow.
        if (digits.empty() || digits.size() > 4) return false;
        for (char c : digits)
            if (c < '0' || c > '9') return false;
        *family = f.family;
        *unit = std::atoi(digits.c_str());
        return true;
    }
    return false;
}

}  // namespace

// Existing entries of the vector are kept. A readable folder without serial ports still counts as
// success; only a failing opendir gives false.
bool ListSystemPorts(std::vector<SystemPortInfo>& ports) {
    const std::string root = SysfsRoot();
    DIR* dir = opendir((root + "/class/tty").c_str());
    if (!dir) return false;
    struct Found {
        int number;
        std::string name;
        Family family;
        int unit;
    };
    std::vector<Found> found;
    while (dirent* entry = readdir(dir)) {
        std::string name(entry->d_name);
        Family family = Family::Plain;
        int unit = 0;
        if (!ParseTtyName(name, &family, &unit)) continue;
        // The fixed table and the overrides decide which ttys are listed: ttyS40 is past the last
        // unit, 31, and appears only if an override names it.
        int number = PortNumberForDevice("/dev/" + name);
        if (number <= 0) continue;
        found.push_back({number, name, family, unit});
    }
    closedir(dir);
    // readdir returns entries in no particular order; sorting by number puts ttyS0 (1) before
    // ttyUSB0 (33) and ttyACM0 (65).
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.number < b.number; });
    for (const Found& f : found) ports.push_back(DescribePort(root, f.name, f.family, f.unit, f.number));
    return true;
}

}  // namespace platform
}  // namespace drav
