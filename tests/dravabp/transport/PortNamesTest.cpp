// The Linux serial port table: port numbers and device nodes, and the
// overrides from the environment.
#include <gtest/gtest.h>

#include <string>

#include "dravabp/platform/PortNames.h"
#include "support/EnvGuard.h"

using drav::platform::DeviceForPortNumber;
using drav::platform::PortNumberForDevice;

TEST(PortNames, FixedTableBothWays) {
    // The variable is held for the whole test, so overrides set on the machine cannot shift the
    // table.
    EnvGuard env("DRAVABP_COMPORTS", "");
    struct Case { int number; const char* device; };
    // Each device family has a block of 32 numbers, starting at 1, 33, 65 and 97. Port 70 is thus
    // 70 - 65 = 5, ttyACM5.
    const Case cases[] = {
        {1, "/dev/ttyS0"}, {12, "/dev/ttyS11"}, {32, "/dev/ttyS31"}, {33, "/dev/ttyUSB0"},
        {64, "/dev/ttyUSB31"}, {65, "/dev/ttyACM0"}, {70, "/dev/ttyACM5"}, {97, "/dev/rfcomm0"},
        {128, "/dev/rfcomm31"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceForPortNumber(c.number), c.device);
        EXPECT_EQ(PortNumberForDevice(c.device), c.number);
    }
    EXPECT_EQ(DeviceForPortNumber(0), "");
    EXPECT_EQ(DeviceForPortNumber(129), "");
    EXPECT_EQ(PortNumberForDevice("/dev/ttyS"), 0);
    // Index 32 would give number 33, which belongs to ttyUSB0, so it is refused.
    EXPECT_EQ(PortNumberForDevice("/dev/ttyS32"), 0);
    EXPECT_EQ(PortNumberForDevice("/dev/tty0"), 0);
}

TEST(PortNames, EnvironmentOverridesEntries) {
    // Two of the five items count; the others lack a valid number or a device. Port 14 therefore
    // keeps its table entry.
    EnvGuard env("DRAVABP_COMPORTS", "12=/dev/pts/3,13=/dev/ttyUSB0,x=/dev/null,14=,=/dev/zero");
    EXPECT_EQ(DeviceForPortNumber(12), "/dev/pts/3");
    EXPECT_EQ(DeviceForPortNumber(13), "/dev/ttyUSB0");
    EXPECT_EQ(DeviceForPortNumber(14), "/dev/ttyS13");
    EXPECT_EQ(PortNumberForDevice("/dev/pts/3"), 12);
    // The override wins in this direction too: the table alone would give 33.
    EXPECT_EQ(PortNumberForDevice("/dev/ttyUSB0"), 13);
    EXPECT_EQ(drav::platform::PortOverrides().size(), 2u);
}
