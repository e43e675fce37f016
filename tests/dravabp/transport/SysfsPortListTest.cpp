// The Linux serial-port walk over a fixture sysfs tree with every port kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravabp/platform/PortList.h"
#include "dravabp/transport/DeviceEnum.h"
#include "support/SysfsFixture.h"

namespace {

using drav::platform::SystemPortInfo;

// Cuts each wide character to one char, which is correct only for ASCII text such as the expected
// strings here.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

TEST(SysfsPortListTest, DescribesEveryPortKind) {
    SysfsTree t;
    BuildEveryKind(t);
    EnvGuard root("DRAVABP_SYSFS_ROOT", t.root.c_str());
    // Clears any port map of the machine running the test, since an override would change the COM
    // numbers expected below.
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
    // Each kind of port has its own block of COM numbers, and the index in the tty name is added
    // to its start: ttyS0 gives COM1 and ttyS1 COM2, while ttyUSB0, ttyACM0 and rfcomm0 give
    // COM33, COM65 and COM97.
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
    // Must be an ASSERT: the loop below indexes expected by the size of ports.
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
class FixtureSources : public drav::EnumSources {
public:
    bool ListPorts(std::vector<SystemPortInfo>& ports) override {
        return drav::platform::ListSystemPorts(ports);
    }
    int ScanBluetooth(std::vector<drav::BtDeviceEntry>& devices) override {
        drav::BtDeviceEntry recorder;
        recorder.name = L"QV-USB-7";
        // The same address as in the instance id of rfcomm0 in the fixture tree, so the scanned
        // device and COM97 belong together.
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
    std::vector<drav::PortRecord> list;
    // The 1 is not the number of entries, as five are expected in the list.
    EXPECT_EQ(1, drav::EnumerateDevices(list, sources));
    std::vector<std::pair<int, int>> got;
    for (const drav::PortRecord& r : list) got.emplace_back(r.portNumber, r.transportType);
    // The order counts as well. COM97 appears twice with different transport types, COM1 and COM2
    // are left out, and the last entry has port number 0 instead of a COM number.
    const std::vector<std::pair<int, int>> expected = {{97, 3}, {33, 2}, {65, 1}, {97, 2}, {0, 4}};
    EXPECT_EQ(expected, got);
}

TEST(SysfsPortListTest, OverriddenNumbersAndAMissingTree) {
    SysfsTree t;
    BuildEveryKind(t);
    EnvGuard root("DRAVABP_SYSFS_ROOT", t.root.c_str());
    // The first entry moves ttyUSB0 from COM33 to COM40. The second names a device that the tree
    // does not have, and no COM3 appears for it.
    EnvGuard overrides("DRAVABP_COMPORTS", "40=/dev/ttyUSB0,3=/dev/pts/9");
    std::vector<SystemPortInfo> ports;
    ASSERT_TRUE(drav::platform::ListSystemPorts(ports));
    std::vector<std::string> names;
    for (const SystemPortInfo& p : ports) names.push_back(Narrow(p.portName));
    EXPECT_EQ((std::vector<std::string>{"COM1", "COM2", "COM40", "COM65", "COM97"}), names);

    // This guard covers the same variable as root and is destroyed before it, so the values are
    // put back in the right order.
    EnvGuard missing("DRAVABP_SYSFS_ROOT", (t.root + "/none").c_str());
    // Emptied first, so that the last check shows the failed call added nothing.
    ports.clear();
    EXPECT_FALSE(drav::platform::ListSystemPorts(ports));
    EXPECT_TRUE(ports.empty());
}

}  // namespace
