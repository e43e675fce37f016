// The recorder exports over the in-process simulated HID recorder with the
// manual clock: the page stream in every report framing, and the waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "DravABPDevice.h"
#include "abpsim-hid/SimHidDevice.h"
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

}  // namespace
