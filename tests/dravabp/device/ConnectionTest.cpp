#include <gtest/gtest.h>

#include <cstring>

#include "DravABPDevice.h"
#include "SimFixture.h"

using abpsim::FaultKind;
using namespace drav;

// The connection exports act on the library's one recorder object.
class Connection : public SimFixture {
public:
    ~Connection() override { DravABP_CloseDevice(); }
    static bool AllZero(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (p[i]) return false;
        return true;
    }
};

TEST_F(Connection, LinksAreSwitchedOnAtOpenAndOffAtClose) {
    struct Case {
        int type;
        abpsim::Link link;
        std::vector<uint8_t> atOpen;
        std::vector<uint8_t> atClose;
    };
    const Case cases[] = {
        {TransportSerial, abpsim::Link::Cable, {}, {}},
        {TransportVirtualCom, abpsim::Link::Cable, {}, {}},
        {TransportInfrared, abpsim::Link::Infrared, {CmdInfraredOn}, {CmdInfraredOff}},
        {TransportBluetooth, abpsim::Link::Bluetooth, {CmdBluetoothOn}, {CmdBluetoothOff}},
        {5, abpsim::Link::Cable, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        recorder.link = c.link;
        recorder.ClearRequests();
        ASSERT_EQ(DravABP_OpenDevice(kPort, c.type), 1);
        EXPECT_EQ(DravABP_IsDeviceOpened(), 1);
        EXPECT_TRUE(line.held);
        EXPECT_EQ(recorder.RequestCommands(), c.atOpen);
        recorder.ClearRequests();
        DravABP_CloseDevice();
        EXPECT_EQ(DravABP_IsDeviceOpened(), 0);
        EXPECT_FALSE(line.held);
        EXPECT_EQ(recorder.RequestCommands(), c.atClose);
    }
}

// The waits of opening and closing on each serial link. A status reply of
// the simulated port costs the 30 ms write pause and one 50 ms read.
TEST_F(Connection, OpenAndCloseWaitTheirPauses) {
    struct Case {
        int type;
        abpsim::Link link;
        int openMs;   // 100 ms after the port opened, then the switch-on command
        int closeMs;  // switch-off command, its pause, 200 ms before the port closes
    };
    const Case cases[] = {
        {TransportSerial, abpsim::Link::Cable, 100, 200},
        {TransportVirtualCom, abpsim::Link::Cable, 100, 200},
        // An exchange costs the 30 ms pause after the write; the read ends
        // with the reply's last byte.
        {TransportInfrared, abpsim::Link::Infrared, 100 + 30, 30 + 100 + 200},
        {TransportBluetooth, abpsim::Link::Bluetooth, 100 + 30, 30 + 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        recorder.link = c.link;
        int64_t start = clock.clock.MonotonicMs();
        ASSERT_EQ(DravABP_OpenDevice(kPort, c.type), 1);
        int64_t opened = clock.clock.MonotonicMs();
        EXPECT_EQ(opened - start, c.openMs);
        DravABP_CloseDevice();
        EXPECT_EQ(clock.clock.MonotonicMs() - opened, c.closeMs);
    }
    // Closing with nothing open does not wait.
    int64_t start = clock.clock.MonotonicMs();
    DravABP_CloseDevice();
    EXPECT_EQ(clock.clock.MonotonicMs() - start, 0);
}

TEST_F(Connection, OpeningShutsTheOpenLinkFirst) {
    recorder.link = abpsim::Link::Infrared;
    ASSERT_EQ(DravABP_OpenDevice(kPort, TransportInfrared), 1);
    ASSERT_EQ(DravABP_OpenDevice(kPort, TransportSerial), 1);
    EXPECT_EQ(recorder.RequestCommands(), (std::vector<uint8_t>{CmdInfraredOn, CmdInfraredOff}));
    EXPECT_EQ(line.opens, 2);
    EXPECT_EQ(line.closes, 1);
    EXPECT_EQ(TheDevice().GetTransportType(), TransportSerial);
}

TEST_F(Connection, UnansweredSwitchOnFailsAndClosesThePort) {
    recorder.link = abpsim::Link::Infrared;
    Fault(CmdInfraredOn, FaultKind::Silence);
    int64_t before = clock.clock.MonotonicMs();
    EXPECT_EQ(DravABP_OpenDevice(kPort, TransportInfrared), 0);
    // 100 ms pause, 30 ms write pause, 31 rounds of a silent 100 ms read and
    // a 50 ms pause, then 200 ms before the port closes.
    EXPECT_EQ(clock.clock.MonotonicMs() - before, 100 + 30 + 31 * 150 + 200);
    EXPECT_EQ(DravABP_IsDeviceOpened(), 0);
    EXPECT_FALSE(line.held);
    // The link was never on, so no switch-off was sent.
    EXPECT_EQ(recorder.RequestCommands(), (std::vector<uint8_t>{CmdInfraredOn}));
}

TEST_F(Connection, EveryOpenClearsSystemInfoRead) {
    SystemInfoRead = 1;
    EXPECT_EQ(DravABP_OpenDevice(kPort + 1, TransportSerial), 0);  // no such port
    EXPECT_EQ(SystemInfoRead, 0);
    SystemInfoRead = 1;
    EXPECT_EQ(DravABP_OpenDevice(kPort, TransportSerial), 1);
    EXPECT_EQ(SystemInfoRead, 0);
    SystemInfoRead = 1;
    DravABP_CloseDevice();
    EXPECT_EQ(SystemInfoRead, 0);
}

TEST_F(Connection, ClosingZeroesOnlyTheSystemInformation) {
    ASSERT_EQ(DravABP_OpenDevice(kPort, TransportSerial), 1);
    CDravABPDevice& dev = TheDevice();
    ASSERT_EQ(dev.SendCommand(CmdGetSystemInfo, 0, 0, nullptr, 0, 0), 1);
    ASSERT_EQ(dev.SendCommand(CmdGetPageInfo, 0, 1, nullptr, 0, 0), 1);
    ASSERT_EQ(dev.SendCommand(CmdGetOemInfo, 0, 0, nullptr, 0, 0), 1);
    DravABP_CloseDevice();
    EXPECT_TRUE(AllZero(dev.GetSystemInfoBlock().bytes, 128));
    EXPECT_EQ(std::memcmp(dev.GetPageInfo().bytes, recorder.records[0].pageInfo.bytes, 256), 0);
    EXPECT_EQ(std::memcmp(dev.GetOemInfo().bytes, recorder.oemInfo.bytes, 32), 0);
    // With nothing open, closing only clears.
    recorder.ClearRequests();
    std::memset(dev.GetSystemInfoBlock().bytes, 1, 128);
    DravABP_CloseDevice();
    EXPECT_TRUE(AllZero(dev.GetSystemInfoBlock().bytes, 128));
    EXPECT_TRUE(recorder.Requests().empty());
    EXPECT_EQ(line.opens, 1);
}

TEST_F(Connection, PortHeldElsewhereFailsToOpen) {
    auto other = abpsim::OpenSimPort(line);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(DravABP_OpenDevice(kPort, TransportSerial), 0);
    EXPECT_EQ(DravABP_IsDeviceOpened(), 0);
}

TEST_F(Connection, HidWithoutARecorderFailsCleanly) {
    ASSERT_EQ(DravABP_OpenDevice(kPort, TransportSerial), 1);
    EXPECT_EQ(DravABP_OpenDevice(kPort, TransportHid), 0);
    EXPECT_EQ(DravABP_IsDeviceOpened(), 0);
    EXPECT_FALSE(line.held);  // the serial connection was closed first
    EXPECT_EQ(TheDevice().GetTransportType(), TransportHid);
    DravABP_CloseDevice();
}
