// The recorder exports over the in-process simulated HID recorder with the
// manual clock: the page stream in every report framing, and the waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "DravABPDevice.h"
#include "abpsim-hid/SimHidDevice.h"
#include "dravabp/device/CDravABPDevice.h"
#include "abpsim/SampleData.h"
#include "abpsim/SimSerialPort.h"
#include "SimRecorderData.h"
#include "support/ManualClock.h"

namespace {

using abpsim::HidFraming;

std::vector<int16_t> ReadPages(int port, int type) {
    std::vector<int16_t> values(4000, 0);
    SystemInfo info;
    if (DravABP_OpenDevice(port, type) != 1 || DravABP_GetSystemInfo(&info) != 1) return {};
    values.resize(static_cast<size_t>(DravABP_GetResultData(values.data(), 4000, 1)));
    DravABP_CloseDevice();
    return values;
}

TEST(HidEngineTest, PageStreamInEveryFraming) {
    std::vector<int16_t> reference;
    {
        ScopedManualClock clock;
        abpsim::Recorder recorder;
        FillRecorder(recorder);
        abpsim::SimLine line(recorder);
        abpsim::ScopedSimPorts ports(line, 11);
        reference = ReadPages(11, TransportVirtualCom);
    }
    ASSERT_GT(reference.size(), 100u);
    struct Case {
        HidFraming framing;
        int payload;
        bool emptyFirst;
    };
    const Case cases[] = {{HidFraming::Aligned, 62, false}, {HidFraming::Packed, 62, false},
                          {HidFraming::Packed, 1, false},   {HidFraming::Packed, 61, true},
                          {HidFraming::Aligned, 40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "framing " << static_cast<int>(c.framing) << " payload " << c.payload
                                        << " empty first " << c.emptyFirst);
        ScopedManualClock clock;
        abpsim::Recorder recorder;
        FillRecorder(recorder);
        abpsim::SimHidDevice device(recorder);
        device.framing.framing = c.framing;
        device.framing.payloadPerReport = c.payload;
        device.framing.emptyReportFirst = c.emptyFirst;
        abpsim::ScopedSimHid hid(device);
        EXPECT_EQ(reference, ReadPages(0, TransportHid));
        const std::vector<uint8_t> commands = recorder.RequestCommands();
        EXPECT_EQ(1, std::count(commands.begin(), commands.end(), drav::CmdGetRecordData));
        EXPECT_EQ(0, std::count(commands.begin(), commands.end(), drav::CmdGetPageData));
        EXPECT_EQ(0, device.held);  // closing released the device
    }
}

TEST(HidEngineTest, SilentRecorderFailsTheCommandAfterTheReplyWait) {
    ScopedManualClock clock;
    abpsim::Recorder recorder;
    FillRecorder(recorder);
    abpsim::Fault silence;
    silence.command = drav::CmdGetSystemInfo;
    silence.kind = abpsim::FaultKind::Silence;
    recorder.AddFault(silence);
    abpsim::SimHidDevice device(recorder);
    abpsim::ScopedSimHid hid(device);
    ASSERT_EQ(1, DravABP_OpenDevice(5, TransportHid));  // the port number is ignored
    SystemInfo info;
    const int64_t before = clock.clock.MonotonicMs();
    EXPECT_EQ(0, DravABP_GetSystemInfo(&info));
    // 31 polling rounds, each one 100 ms report wait and a 50 ms pause.
    EXPECT_EQ(31 * 150, clock.clock.MonotonicMs() - before);
    DravABP_CloseDevice();
    device.present = false;
    EXPECT_EQ(0, DravABP_OpenDevice(0, TransportHid));
}

// A recorder object on the in-process HID recorder under the manual clock.
class HidExchange : public ::testing::Test {
protected:
    HidExchange() {
        FillRecorder(recorder);
        device.framing.framing = HidFraming::Packed;
    }
    void Open() {
        ASSERT_EQ(1, object.Open(0, TransportHid));
        recorder.ClearRequests();
    }
    int Send(uint8_t command, uint8_t p1 = 0, uint16_t p2 = 0, int noWait = 0) {
        return object.SendCommand(command, p1, p2, nullptr, 0, noWait);
    }

    ScopedManualClock clock;
    abpsim::Recorder recorder;
    abpsim::SimHidDevice device{recorder};
    abpsim::ScopedSimHid hid{device};
    drav::CDravABPDevice object;
};

// A reply that comes after its command gave up waiting is queued as input
// reports; the next request must not take it as its own answer.
TEST_F(HidExchange, LateReplyToAnEarlierCommandIsNotTheAnswer) {
    Open();
    recorder.AddFault(drav::CmdGetSystemInfo, abpsim::FaultKind::Delay, 6000);
    EXPECT_EQ(0, Send(drav::CmdGetSystemInfo));
    clock.clock.SleepMs(2000);  // the late reply's reports are due now
    recorder.AddFault(drav::CmdReboot, abpsim::FaultKind::Status, drav::StatusCommandError);
    // The stale status-0 frame of command 1 would make this a success.
    EXPECT_EQ(0, Send(drav::CmdReboot));
    EXPECT_EQ(drav::CmdReboot, object.GetReplyHeader().command);
    EXPECT_EQ(drav::StatusCommandError, object.LastReply().status);
    recorder.ClearFaults();
    EXPECT_EQ(1, Send(drav::CmdGetSystemInfo));
    EXPECT_EQ(0, std::memcmp(object.GetSystemInfoBlock().bytes, recorder.systemInfo.bytes, 128));
}

// Stream pages left unread are dropped before the next request, also the
// start of the second page, kept from the report that the first read cut.
TEST_F(HidExchange, UnreadStreamBytesAreDroppedBeforeTheNextRequest) {
    Open();
    ASSERT_EQ(1, Send(drav::CmdGetRecordData, 0, 2, 1));
    uint8_t frame[266];
    ASSERT_EQ(266, object.Read(frame, 266));
    EXPECT_EQ(drav::CmdGetRecordData, frame[4]);
    EXPECT_EQ(1, frame[5]);
    ASSERT_EQ(1, Send(drav::CmdGetPageInfo, 0, 2));
    EXPECT_EQ(drav::CmdGetPageInfo, object.GetReplyHeader().command);
    EXPECT_EQ(0, std::memcmp(object.GetPageInfo().bytes, recorder.records[1].pageInfo.bytes, 256));
}

// The previous reply sent again ahead of the right one, in the same reports.
TEST_F(HidExchange, RepeatedPreviousReplyAheadOfTheAnswerIsNotTaken) {
    Open();
    ASSERT_EQ(1, Send(drav::CmdGetSystemInfo));
    std::memset(object.GetSystemInfoBlock().bytes, 0, 128);
    recorder.AddFault(drav::CmdGetPageInfo, abpsim::FaultKind::LatePrevious);
    EXPECT_EQ(0, Send(drav::CmdGetPageInfo, 0, 1));
    EXPECT_FALSE(object.LastReply().answersCommand);
    EXPECT_EQ(0, object.GetSystemInfoBlock().bytes[0]);
}

}  // namespace
