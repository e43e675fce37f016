// Port numbers on Windows: port n is opened as \\.\COMn.
#ifdef _WIN32
#include <gtest/gtest.h>

#include "dravabp/platform/PortNames.h"

using drav::platform::DeviceForPortNumber;
using drav::platform::PortNumberForDevice;

TEST(PortNamesWin32, PortNumbersAreDeviceNamespaceComNames) {
    EXPECT_EQ(DeviceForPortNumber(1), "\\\\.\\COM1");
    // The device namespace prefix is needed from COM10 on, where the bare name no longer opens,
    // and is used for the low numbers as well.
    EXPECT_EQ(DeviceForPortNumber(12), "\\\\.\\COM12");
    EXPECT_EQ(DeviceForPortNumber(0), "");
    EXPECT_EQ(DeviceForPortNumber(-3), "");
    EXPECT_EQ(PortNumberForDevice("\\\\.\\COM12"), 12);
    EXPECT_EQ(PortNumberForDevice("\\\\.\\COM"), 0);
    // Names that the forward direction would not produce, with leading zeros, trailing letters or
    // no prefix, map to 0, as does a number beyond int.
    EXPECT_EQ(PortNumberForDevice("\\\\.\\COM012"), 0);
    EXPECT_EQ(PortNumberForDevice("\\\\.\\COM7a"), 0);
    EXPECT_EQ(PortNumberForDevice("\\\\.\\COM2147483648"), 0);
    EXPECT_EQ(PortNumberForDevice("COM7"), 0);
    EXPECT_TRUE(drav::platform::PortOverrides().empty());
}
#endif
