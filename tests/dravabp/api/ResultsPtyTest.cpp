// End-to-end reads over a pseudo-terminal with the real clock: system
// information, a result and its pressure pages, once over a plain serial
// port (page by page) and once over infrared (stream, with a lost and a
// corrupted page).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "DravABPDevice.h"
#include "ResultsPages.h"
#include "abpsim/PageServer.h"
#include "abpsim/PtyServer.h"
#include "dravabp/device/FrameProtocol.h"
#include "support/CodePageGuard.h"
#include "support/EnvGuard.h"

using namespace resultpages;
using B = drav::SystemInfoBlock;

namespace {

const int kPort = 43;

class ResultsOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        recorder.systemInfo.Clear();
        std::memcpy(recorder.systemInfo.bytes, "ABP2400777", 10);
        recorder.systemInfo.SetU16(B::FirmwareBuild, kBuild);
        recorder.systemInfo.SetF32(B::Slope, 1.0f);
        recorder.systemInfo.SetF32(B::Offset, 0.5f);
        for (int n = 1; n <= 2; ++n) recorder.AddRecord(MakeRecord(n, kPages, kBuild, 0, 2));
        ASSERT_TRUE(server.Open());
        ports.emplace("DRAVABP_COMPORTS", (std::to_string(kPort) + "=" + server.TtyPath()).c_str());
        server.Start();
    }
    void TearDown() override {
        DravABP_CloseDevice();
        server.Stop();
    }

    // Opens, reads the system information and result 2, and returns the
    // values of record 2's pages.
    std::vector<int16_t> ReadRecordTwo(int type) {
        EXPECT_EQ(DravABP_OpenDevice(kPort, type), 1);
        SystemInfo info;
        EXPECT_EQ(DravABP_GetSystemInfo(&info), 1);
        EXPECT_EQ(info.RecordCount, 2);
        ResultRecord result;
        EXPECT_EQ(DravABP_GetResultInfo(&result, 2), 1);
        EXPECT_EQ(result.SBP, 122);
        std::vector<int16_t> values(4000, 0x5A5A);
        values.resize(DravABP_GetResultData(values.data(), static_cast<int>(values.size()), 2));
        return values;
    }

    std::vector<uint8_t> Commands() {
        return server.With([](abpsim::Recorder& r) { return r.RequestCommands(); });
    }

    static constexpr uint16_t kBuild = 1031;
    static constexpr int kPages = 3;
    CodePageGuard codePage{"UTF-8"};
    std::optional<EnvGuard> ports;  // the port map while the server runs
    abpsim::Recorder recorder;
    abpsim::PageServer pages{recorder};
    abpsim::PtyServer server{recorder};
};

}  // namespace

TEST_F(ResultsOverPty, SerialPageByPage) {
    EXPECT_EQ(ReadRecordTwo(TransportSerial), Expected(kPages, kBuild, 0, 2));
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{1, 18, 3, 5, 5, 5}));
}

TEST_F(ResultsOverPty, InfraredStream) {
    server.With([this](abpsim::Recorder& r) {
        r.link = abpsim::Link::Infrared;
        pages.AddStreamFault(1, 2, abpsim::PageServer::StreamFault::Drop);
        pages.AddStreamFault(2, 1, abpsim::PageServer::StreamFault::Corrupt);
    });
    EXPECT_EQ(ReadRecordTwo(TransportInfrared), Expected(kPages, kBuild, 0, 2));
    DravABP_CloseDevice();
    // Link on, two stream rounds, the corrupted first page again, link off.
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{13, 1, 18, 3, 22, 22, 5, 14}));
    server.With([](abpsim::Recorder& r) {
        EXPECT_EQ(r.Requests()[6].header.param1, 0);
        EXPECT_EQ(r.Requests()[6].header.param2, 2);
    });
}
