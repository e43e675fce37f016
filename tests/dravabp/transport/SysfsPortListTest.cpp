// The Linux serial-port walk over a fixture sysfs tree with every port kind.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dravabp/platform/PortList.h"
#include "dravabp/transport/DeviceEnum.h"

namespace {

using drav::platform::SystemPortInfo;

// Sets or clears an environment variable for one test.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : m_name(name) {
        const char* old = getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        if (value) setenv(name, value, 1); else unsetenv(name);
    }
    ~EnvGuard() {
        if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1); else unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    bool m_had = false;
    std::string m_old;
};

// A sysfs tree in a temporary folder.
class SysfsTree {
public:
    SysfsTree() {
        char pattern[] = "/tmp/drav-sysfs-XXXXXX";
        root = mkdtemp(pattern);
    }
    ~SysfsTree() { std::filesystem::remove_all(root); }

    void Dir(const std::string& path) { std::filesystem::create_directories(root + "/" + path); }
    void File(const std::string& path, const std::string& text) {
        Dir(path.substr(0, path.rfind('/')));
        std::ofstream(root + "/" + path) << text;
    }
    void Link(const std::string& path, const std::string& target) {
        Dir(path.substr(0, path.rfind('/')));
        EXPECT_EQ(0, symlink(target.c_str(), (root + "/" + path).c_str()));
    }
    // A tty under its parent device, listed in class/tty.
    void Tty(const std::string& parent, const std::string& name, bool deviceLink = true) {
        std::string dir = parent + "/tty/" + name;
        if (parent.compare(0, 15, "devices/virtual") == 0) dir = parent + "/" + name;
        File(dir + "/dev", "4:64\n");
        if (deviceLink) Link(dir + "/device", "../..");
        Link("class/tty/" + name, "../../" + dir);
    }

    std::string root;
};

// Every port kind: two plain ports, a USB serial adapter, a cdc_acm port, a
// bound rfcomm port, and ttys that are no serial ports.
void BuildEveryKind(SysfsTree& t) {
    t.Dir("bus/usb-serial/drivers/ftdi_sio");
    t.Dir("bus/usb/drivers/cdc_acm");
    t.Dir("bus/platform/drivers/serial8250");
    const std::string ftdi = "devices/pci0000:00/usb1/1-1";
    t.File(ftdi + "/idVendor", "0403\n");
    t.File(ftdi + "/idProduct", "6001\n");
    t.File(ftdi + "/busnum", "1\n");
    t.File(ftdi + "/serial", "A1b2\n");
    t.File(ftdi + "/1-1:1.0/bInterfaceNumber", "00\n");
    t.Link(ftdi + "/1-1:1.0/ttyUSB0/driver", "../../../../../../bus/usb-serial/drivers/ftdi_sio");
    t.Tty(ftdi + "/1-1:1.0/ttyUSB0", "ttyUSB0");
    const std::string acm = "devices/pci0000:00/usb1/1-2";
    t.File(acm + "/idVendor", "2fe3\n");
    t.File(acm + "/idProduct", "0100\n");
    t.File(acm + "/busnum", "1\n");
    t.File(acm + "/1-2:1.0/bInterfaceNumber", "01\n");
    t.Link(acm + "/1-2:1.0/driver", "../../../../../bus/usb/drivers/cdc_acm");
    t.Tty(acm + "/1-2:1.0", "ttyACM0");
    t.Link("devices/platform/serial8250/driver", "../../../bus/platform/drivers/serial8250");
    t.Tty("devices/platform/serial8250", "ttyS1");
    t.Tty("devices/platform/serial8250", "ttyS0");
    t.File("devices/virtual/tty/rfcomm0/address", "00:11:22:aa:bb:cc\n");
    t.File("devices/virtual/tty/rfcomm0/channel", "1\n");
    t.Tty("devices/virtual/tty", "rfcomm0", false);
    t.Tty("devices/virtual/tty", "tty0", false);
    t.Tty("devices/virtual/tty", "console", false);
    t.Tty("devices/virtual/tty", "ttyS", false);
}

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

TEST(SysfsPortListTest, DescribesEveryPortKind) {
    SysfsTree t;
    BuildEveryKind(t);
    EnvGuard root("DRAVABP_SYSFS_ROOT", t.root.c_str());
    EnvGuard overrides("DRAVABP_COMPORTS", nullptr);
    std::vector<SystemPortInfo> ports;
    ASSERT_TRUE(drav::platform::ListSystemPorts(ports));
    struct Expected {
        const char* portName;
        const char* description;
        const char* hardwareId;
        const char* service;
        const char* instanceId;
    };
    const Expected expected[] = {
        {"COM1", "Communications Port (ttyS0)", "SERIAL\\SERIAL8250", "serial8250",
         "SERIAL\\SERIAL8250\\0&ttyS0&0&ttyS0"},
        {"COM2", "Communications Port (ttyS1)", "SERIAL\\SERIAL8250", "serial8250",
         "SERIAL\\SERIAL8250\\1&ttyS1&0&ttyS1"},
        {"COM33", "USB Serial Port (ttyUSB0)", "USB\\VID_0403&PID_6001", "ftdi_sio",
         "USB\\VID_0403&PID_6001\\1&1-1&00&A1b2"},
        {"COM65", "USB Virtual COM Port (ttyACM0)", "USB\\VID_2FE3&PID_0100", "cdc_acm",
         "USB\\VID_2FE3&PID_0100\\1&1-2&01&ttyACM0"},
        {"COM97", "Standard Serial over Bluetooth link (rfcomm0)", "BTHENUM\\RFCOMM", "rfcomm",
         "BTHENUM\\RFCOMM\\0&rfcomm0&1&001122AABBCC"},
    };
    ASSERT_EQ(sizeof expected / sizeof expected[0], ports.size());
    for (size_t i = 0; i < ports.size(); ++i) {
        SCOPED_TRACE(expected[i].portName);
        EXPECT_EQ(expected[i].portName, Narrow(ports[i].portName));
        EXPECT_EQ(expected[i].description, Narrow(ports[i].description));
        EXPECT_EQ(expected[i].hardwareId, Narrow(ports[i].hardwareId));
        EXPECT_EQ(expected[i].service, Narrow(ports[i].service));
        EXPECT_EQ(expected[i].instanceId, Narrow(ports[i].instanceId));
    }
}

// The real walk with a Bluetooth recorder named with "USB" and a HID recorder.
class FixtureSources : public EnumSources {
public:
    bool ListPorts(std::vector<SystemPortInfo>& ports) override {
        return drav::platform::ListSystemPorts(ports);
    }
    int ScanBluetooth(std::vector<BtDeviceEntry>& devices) override {
        BtDeviceEntry recorder;
        recorder.name = L"QV-USB-7";
        recorder.address = 0x001122AABBCCull;
        devices = {recorder};
        return 1;
    }
    bool HidRecorderPresent() override { return true; }
};

TEST(SysfsPortListTest, EveryKindIsClassifiedAsALinuxUserExpects) {
    SysfsTree t;
    BuildEveryKind(t);
    EnvGuard root("DRAVABP_SYSFS_ROOT", t.root.c_str());
    EnvGuard overrides("DRAVABP_COMPORTS", nullptr);
    FixtureSources sources;
    std::vector<PortRecord> list;
    EXPECT_EQ(1, EnumerateDevices(list, sources));
    std::vector<std::pair<int, int>> got;
    for (const PortRecord& r : list) got.emplace_back(r.portNumber, r.transportType);
    const std::vector<std::pair<int, int>> expected = {{97, 3}, {33, 2}, {65, 1}, {97, 2}, {0, 4}};
    EXPECT_EQ(expected, got);
}

TEST(SysfsPortListTest, OverriddenNumbersAndAMissingTree) {
    SysfsTree t;
    BuildEveryKind(t);
    EnvGuard root("DRAVABP_SYSFS_ROOT", t.root.c_str());
    EnvGuard overrides("DRAVABP_COMPORTS", "40=/dev/ttyUSB0,3=/dev/pts/9");
    std::vector<SystemPortInfo> ports;
    ASSERT_TRUE(drav::platform::ListSystemPorts(ports));
    std::vector<std::string> names;
    for (const SystemPortInfo& p : ports) names.push_back(Narrow(p.portName));
    EXPECT_EQ((std::vector<std::string>{"COM1", "COM2", "COM40", "COM65", "COM97"}), names);

    EnvGuard missing("DRAVABP_SYSFS_ROOT", (t.root + "/none").c_str());
    ports.clear();
    EXPECT_FALSE(drav::platform::ListSystemPorts(ports));
    EXPECT_TRUE(ports.empty());
}

}  // namespace
