// The simulated recorder behind umockdev's hidraw emulation, reached through
// the unmodified hidapi code: search, open, reports both ways, a real
// time-out, the recorder exports and the enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DravABPDevice.h"
#include "PrivateBus.h"
#include "abpsim-hid/HidrawServer.h"
#include "abpsim/Recorder.h"
#include "abpsim/SampleData.h"
#include "abpsim/SimSerialPort.h"
#include "dravabp/platform/HidPort.h"
#include "dravabp/transport/CDravHIDDevice.h"
#include "SimRecorderData.h"
#include "support/ManualClock.h"

namespace {

using abpsim::HidFraming;

// Compares the recorder exports over HID with the same exports over an in-process serial line, and
// checks search, opening, time-out and enumeration on the way. RunExports collects the results of
// one pass into an ExportResults, and OverSerial produces the reference that the HID passes must
// equal. The fixture owns a filled recorder and the server that presents it. A test first adds its
// devices, then calls Serve, and only then opens anything. Once the server runs, the tests take
// its lock before they touch the recorder or the server's settings and counters.
struct ExportResults {
    int opened = 0;
    int gotInfo = 0;
    SystemInfo info{};
    int gotResult = 0;
    ResultRecord result{};
    std::vector<int16_t> values;
};

// Runs the recorder exports on an opened recorder.
ExportResults RunExports(int port, int type) {
    ExportResults r;
    r.opened = DravABP_OpenDevice(port, type);
    r.gotInfo = DravABP_GetSystemInfo(&r.info);
    r.gotResult = DravABP_GetResultInfo(&r.result, 2);
    r.values.assign(4000, 0);
    // The vector shrinks to the count the export returned, so comparing two results also compares
    // how many values arrived.
    r.values.resize(static_cast<size_t>(DravABP_GetResultData(r.values.data(), 4000, 2)));
    DravABP_CloseDevice();
    return r;
}

// The same exports over the in-process serial line, as the reference.
ExportResults OverSerial() {
    // Each of these objects is built on the one before it, and they are destroyed in reverse
    // order, so the ports go before the line and the line before the recorder.
    ScopedManualClock clock;
    abpsim::Recorder recorder;
    FillRecorder(recorder);
    abpsim::SimLine line(recorder);
    abpsim::ScopedSimPorts ports(line, 11);
    return RunExports(11, TransportVirtualCom);
}

class HidrawRecorderTest : public ::testing::Test {
protected:
    void SetUp() override { FillRecorder(recorder); }
    // Runs after a failed assertion too, so a device left open by a test is closed while its
    // server still exists.
    void TearDown() override {
        DravABP_CloseDevice();
        server.Stop();
    }
    void Serve() {
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
    }

    abpsim::Recorder recorder;
    abpsim::HidrawServer server;
};

// The first device differs only in its product id, so the search has to pass over it and may not
// settle for the vendor id.
TEST_F(HidrawRecorderTest, SearchFindsTheRecorderWithItsReportLengths) {
    server.AddDevice(&recorder, 0x2047, 0x0200);  // the bootloader: other product id
    server.AddDevice(&recorder);
    Serve();
    uint16_t in = 0, out = 0;
    std::unique_ptr<drav::platform::HidPort> port = drav::platform::FindSystemHidDevice(0x2047, 0x0301, &in, &out);
    ASSERT_NE(nullptr, port);
    EXPECT_EQ(64, in);
    EXPECT_EQ(64, out);
    // Gives up the found device before the second search, which asks for a product id that no
    // device has.
    port.reset();
    EXPECT_EQ(nullptr, drav::platform::FindSystemHidDevice(0x2047, 0x0302, &in, &out));
}

TEST_F(HidrawRecorderTest, FirstOfTwoMatchingRecordersIsOpened) {
    abpsim::Recorder second;
    FillRecorder(second);
    server.AddDevice(&recorder);
    server.AddDevice(&second);
    Serve();
    drav::CDravHIDDevice hid;
    ASSERT_TRUE(hid.Open());
    const uint8_t request[] = {0x04, 0xFF, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(10, hid.Write(request, 10));
    uint8_t reply[512];
    EXPECT_EQ(138, hid.Read(reply, 512));
    std::lock_guard<std::mutex> lock(server.Lock());
    EXPECT_EQ(1, server.NodeAt(0).outputReports);
    EXPECT_EQ(0, server.NodeAt(1).outputReports);
}

TEST_F(HidrawRecorderTest, AbsentRecorderFailsTheOpen) {
    server.AddDevice(&recorder, 0x1234, 0x0301);
    Serve();
    drav::CDravHIDDevice hid;
    EXPECT_FALSE(hid.Open());
    EXPECT_EQ(0, DravABP_OpenDevice(0, TransportHid));
    EXPECT_EQ(0, DravABP_IsDeviceOpened());
}

TEST_F(HidrawRecorderTest, SilentRecorderReturnsAfterOneRealWait) {
    server.AddDevice(nullptr);
    Serve();
    drav::CDravHIDDevice hid;
    ASSERT_TRUE(hid.Open());
    uint8_t buffer[512];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, hid.Read(buffer, 512));
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), 95);    // it waited for a report ...
    EXPECT_LT(waited.count(), 5000);  // ... and did not block
}

TEST_F(HidrawRecorderTest, RecorderExportsWorkAsOverSerial) {
    // Taken once, before the server starts, and used for each framing below.
    const ExportResults reference = OverSerial();
    ASSERT_EQ(1, reference.gotInfo);
    // Two empty results would also compare equal, so the reference must hold a real amount of
    // data.
    ASSERT_GT(reference.values.size(), 100u);
    server.AddDevice(&recorder);
    Serve();
    struct Case {
        const char* name;
        HidFraming framing;
        int payload;
        bool emptyFirst;
    };
    const Case cases[] = {
        {"aligned to reports", HidFraming::Aligned, 62, false},
        {"packed across reports", HidFraming::Packed, 62, false},
        {"packed in short reports after an empty one", HidFraming::Packed, 23, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The framing and the request list are shared with the running server. The list is
            // cleared so that the counts below cover this case alone, and the block ends before
            // the exports run, so the lock is not held while the server has to answer.
            std::lock_guard<std::mutex> lock(server.Lock());
            server.framing.framing = c.framing;
            server.framing.payloadPerReport = c.payload;
            server.framing.emptyReportFirst = c.emptyFirst;
            recorder.ClearRequests();
        }
        ExportResults hid = RunExports(0, TransportHid);
        EXPECT_EQ(1, hid.opened);
        EXPECT_EQ(1, hid.gotInfo);
        // A comparison byte by byte also covers fields that this test does not know by name.
        EXPECT_EQ(0, std::memcmp(&reference.info, &hid.info, sizeof hid.info));
        EXPECT_EQ(1, hid.gotResult);
        EXPECT_EQ(0, std::memcmp(&reference.result, &hid.result, sizeof hid.result));
        EXPECT_EQ(reference.values, hid.values);
        std::lock_guard<std::mutex> lock(server.Lock());
        // The pages came in one stream, none one by one.
        const std::vector<uint8_t> commands = recorder.RequestCommands();
        EXPECT_EQ(1, std::count(commands.begin(), commands.end(), drav::CmdGetRecordData));
        EXPECT_EQ(0, std::count(commands.begin(), commands.end(), drav::CmdGetPageData));
    }
}

TEST_F(HidrawRecorderTest, EnumerationListsTheHidRecorderEvenWithoutComPorts) {
    server.AddDevice(&recorder);
    Serve();
    // Under the testbed /sys has no tty class: the COM-port walk cannot run.
    EnvGuard root("DRAVABP_SYSFS_ROOT", nullptr);
    // Points the bus address at a socket that does not exist, so no Bluetooth entry can join the
    // list and the HID recorder stays the only one.
    EnvGuard bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/drav-test-bus");
    DeviceEntry entries[8] = {};
    ASSERT_EQ(1, DravABP_EnumDevice(entries, 8, 0));
    // A HID entry has no COM number and carries port 0.
    EXPECT_EQ(0, entries[0].Port);
    EXPECT_EQ(TransportHid, entries[0].Type);
}

TEST_F(HidrawRecorderTest, EnumerationOfEveryKind) {
    server.AddDevice(&recorder);
    Serve();
    SysfsTree tree;
    BuildEveryKind(tree);
    PrivateBus bus;
    ASSERT_FALSE(bus.Start().empty());
    ASSERT_TRUE(bus.StartBluez({"Headset=00:11:22:33:44:55", "QV-USB-7=00:11:22:AA:BB:CC"}));
    EnvGuard root("DRAVABP_SYSFS_ROOT", tree.root.c_str());
    EnvGuard overrides("DRAVABP_COMPORTS", nullptr);
    EnvGuard env("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str());
    struct Case {
        int maximum;
        int filter;
        std::vector<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        {8, 0, {{97, 3}, {33, 2}, {65, 1}, {97, 2}, {0, 4}}},
        {8, -1, {{97, 3}, {33, 2}, {65, 1}, {97, 2}, {0, 4}}},
        {8, 2, {{33, 2}, {97, 2}}},
        {1, 2, {{33, 2}}},
        {8, 3, {{97, 3}}},
        {2, 0, {{97, 3}, {33, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "maximum " << c.maximum << " filter " << c.filter);
        DeviceEntry entries[8] = {};
        int n = DravABP_EnumDevice(entries, c.maximum, c.filter);
        std::vector<std::pair<int, int>> got;
        for (int i = 0; i < n; ++i) got.emplace_back(entries[i].Port, entries[i].Type);
        EXPECT_EQ(c.expected, got);
    }
    // Each call closed the handle its presence test opened.
    drav::CDravHIDDevice hid;
    EXPECT_TRUE(hid.Open());
}

}  // namespace
