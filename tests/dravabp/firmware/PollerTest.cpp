// A thread that polls the progress while a download runs sees only the
// pairs of the download's steps, never the percent of one step with the
// message of another. Also built with ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "DravABPDevice.h"
#include "FirmwareSamples.h"
#include "ProgressPoller.h"
#include "ScriptedBsl.h"
#include "dravabp/firmware/FirmwareProgress.h"
#include "support/ManualClock.h"
#include "support/ScratchFolder.h"

namespace {

// The poller starts before the download resets the progress, so it starts
// from the empty pair, not from what an earlier test in the process left.
class FirmwarePollerTest : public ::testing::Test {
protected:
    void SetUp() override { drav::ResetFirmwareProgress(); }
};

TEST_F(FirmwarePollerTest, PollerSeesOnlyPairsOfTheSteps) {
    ScopedManualClock clock;
    ScriptedBsl bsl;
    bsl.yieldEachCall = true;
    bsl.versions = {"ERROR"};       // the first start fails and is retried ...
    bsl.passwordResults = {5, 0};   // ... after a mass erase
    bsl.flippedWrites = {0xFF80};   // and the verification fails
    ScopedScriptedBsl installed(bsl);
    ScratchFolder folder;
    const std::string path = folder.Write("fw.bin", FirmwareBytes(SampleHeader(), SampleBlocks(6)));
    const std::string sending = "Sending RAM BSL v00.07.07.37 RAM_BSL_VERSION\r\n";
    const std::set<ProgressPair> allowed = {
        {0, ""}, {5, "Mass erase occured!"}, {10, "Password Sent Successfully"}, {20, sending}, {30, sending},
        {35, ""}, {40, ""}, {45, ""}, {50, "Failed to read data from RAM BSL"}, {70, "Sending  Firmware"},
        {75, "Firmware Sent"}, {80, "Verifying memory"}, {85, "Memory verification error!"}};

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ScriptedBsl script = bsl;
        bsl.calls.clear();
        ProgressPoller poller;
        testing::internal::CaptureStdout();
        const int result = DravABP_DownloadFirmware(path.c_str());
        testing::internal::GetCapturedStdout();
        const std::set<ProgressPair> seen = poller.Stop();
        EXPECT_EQ(0, result);
        for (const ProgressPair& pair : seen) EXPECT_EQ(1u, allowed.count(pair)) << pair.first << " " << pair.second;
        bsl = script;
    }
}

}  // namespace
