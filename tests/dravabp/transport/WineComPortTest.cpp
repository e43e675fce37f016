// The serial transport of the Windows build through wine's COM mapping: a
// dosdevices link from COM<n> to the pseudo-terminal of the simulated
// recorder, a Linux program that tools/wine-com.sh starts and names in
// DRAV_WINE_COM. Elsewhere, or without that variable, there is nothing to do.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "abpsim/SampleData.h"
#include "dravabp/device/CDravABPDevice.h"
#include "dravabp/device/FrameProtocol.h"
#include "dravabp/platform/SerialPort.h"

namespace {

// What tools/wine-com.sh starts the recorder with (--records 3 --seed 7).
abpsim::Recorder ExpectedRecorder() {
    abpsim::Recorder recorder;
    abpsim::SampleOptions options;
    options.count = 3;
    options.seed = 7;
    abpsim::FillSystemInfo(recorder, options);
    abpsim::AddSampleRecords(recorder, options);
    return recorder;
}

int MappedPort() {
    const char* port = std::getenv("DRAV_WINE_COM");
    return port ? std::atoi(port) : 0;
}

}  // namespace

TEST(WineComPort, RecorderAnswersThroughTheMappedPort) {
    const int port = MappedPort();
    if (port <= 0) GTEST_SKIP() << "runs through tools/wine-com.sh";
    const abpsim::Recorder expected = ExpectedRecorder();
    drav::CDravABPDevice device;
    ASSERT_EQ(device.Open(port, TransportVirtualCom), 1);
    ASSERT_EQ(device.SendCommand(drav::CmdGetSystemInfo, 0, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(std::memcmp(device.GetSystemInfoBlock().bytes, expected.systemInfo.bytes, 128), 0);
    // A page carries every kind of byte value through the line.
    ASSERT_EQ(device.SendCommand(drav::CmdGetPageData, 1, 2, nullptr, 0, 0), 1);
    EXPECT_EQ(std::memcmp(device.GetIoBuffer() + 10, expected.records[1].pages[1].data(), 256), 0);
    device.Close();
}

TEST(WineComPort, SilentLineEndsTheReadAfterTheTotalTimeout) {
    const int port = MappedPort();
    if (port <= 0) GTEST_SKIP() << "runs through tools/wine-com.sh";
    std::unique_ptr<drav::platform::SerialPort> line = drav::platform::OpenSystemSerialPort(port);
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->SetLine(9600, 0));
    ASSERT_TRUE(line->SetTimeouts(50, 100, 200, 100));
    uint8_t buffer[16];
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(line->Read(buffer, sizeof buffer), 0);
    const ULONGLONG elapsed = GetTickCount64() - start;
    EXPECT_GE(elapsed, 80u);
    EXPECT_LT(elapsed, 2000u);
}

TEST(WineComPort, MissingPortDoesNotOpen) {
    // COM250 has no dosdevices link; COM1 is never touched (a real port).
    EXPECT_EQ(drav::platform::OpenSystemSerialPort(250), nullptr);
    EXPECT_EQ(drav::platform::OpenSystemSerialPort(0), nullptr);
}
#endif
