// The Bluetooth scan against a stand-in BlueZ on a private system bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PrivateBus.h"
#include "dravabp/transport/BtDeviceScanner.h"

namespace {

TEST(BluetoothScanTest, ListsNameAndAddressOfEachKnownDevice) {
    PrivateBus bus;
    ASSERT_FALSE(bus.Start().empty());
    // Each entry is name=address. Of the six, "Broken" has only five address bytes and "Bad" has a
    // pair that is not hexadecimal; neither appears in the results, which leaves four.
    ASSERT_TRUE(bus.StartBluez({"QV-USB-7=00:11:22:AA:BB:CC", "Phone=aa:bb:cc:dd:ee:0f", "=01:02:03:04:05:06",
                                "Broken=01:02:03:04:05", "Bad=GG:02:03:04:05:06", "Ünïcode Speaker=10:20:30:40:50:60"}));
    EnvGuard env("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str());
    drav::BtDeviceScanner scanner;
    EXPECT_EQ(4, scanner.Scan());
    const std::vector<drav::BtDeviceEntry>& d = scanner.Devices();
    ASSERT_EQ(4u, d.size());
    EXPECT_EQ(L"QV-USB-7", d[0].name);
    // The first pair of the address becomes the highest byte: 00:11:22:AA:BB:CC gives
    // 0x001122AABBCC.
    EXPECT_EQ(0x001122AABBCCull, d[0].address);
    EXPECT_EQ(L"Phone", d[1].name);
    EXPECT_EQ(0xAABBCCDDEE0Full, d[1].address);
    EXPECT_EQ(L"", d[2].name);  // a device without a name keeps its address
    EXPECT_EQ(0x010203040506ull, d[2].address);
    // The UTF-8 name must arrive decoded, with one wide character for each accented letter.
    EXPECT_EQ(L"\u00DCn\u00EFcode Speaker", d[3].name);
    // A second scan starts from an empty list.
    EXPECT_EQ(4, scanner.Scan());
    EXPECT_EQ(4u, scanner.Devices().size());
    scanner.Clear();
    EXPECT_TRUE(scanner.Devices().empty());
}

TEST(BluetoothScanTest, UnreachableBluezFailsTheLookup) {
    // One scanner goes through all three failures, and each must give -1, distinct from the 0 of a
    // working lookup that finds no devices.
    drav::BtDeviceScanner scanner;
    {
        // A bus without BlueZ on it.
        PrivateBus bus;
        ASSERT_FALSE(bus.Start().empty());
        EnvGuard env("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str());
        EXPECT_EQ(-1, scanner.Scan());
        EXPECT_TRUE(scanner.Devices().empty());
    }
    // No bus at all.
    EnvGuard env("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/drav-test-bus");
    EXPECT_EQ(-1, scanner.Scan());
    // Here the address itself cannot be parsed, whereas the one before was well formed but led to
    // no socket.
    EnvGuard bad("DBUS_SYSTEM_BUS_ADDRESS", "not an address");
    EXPECT_EQ(-1, scanner.Scan());
}

TEST(BluetoothScanTest, NoKnownDevices) {
    PrivateBus bus;
    ASSERT_FALSE(bus.Start().empty());
    ASSERT_TRUE(bus.StartBluez({}));
    // Set before the scan, so that the lookup goes to the private bus and not to the machine's
    // own.
    EnvGuard env("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str());
    drav::BtDeviceScanner scanner;
    EXPECT_EQ(0, scanner.Scan());
}

}  // namespace
