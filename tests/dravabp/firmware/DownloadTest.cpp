// The download against scripted bootloader calls: both success paths, every
// failure, the retry of the start, the call order, the progress printed and
// the waits on a manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DravABPDevice.h"
#include "FirmwareSamples.h"
#include "ScriptedBsl.h"
#include "dravabp/firmware/BuildInputs.h"
#include "support/ManualClock.h"
#include "support/ScratchFolder.h"

namespace {

using Calls = std::vector<std::string>;

// The message of both the 20% and the 30% step. It carries its own CR LF, so a printed line made
// with Pair ends in CR LF and one more newline.
const char* const kSending = "Sending RAM BSL v00.07.07.37 RAM_BSL_VERSION\r\n";

// The calls of a start that succeeds with the given passwords.
Calls StartCalls(const Calls& firstPasswords, const std::string& secondPassword) {
    Calls c = {"family 3", "com 2", "init PID=0x200,VID=0x2047,DEVICEINDEX=0", "read text password 32",
               "default password"};
    // One entry when the first password is accepted, two when it is refused and the second one
    // follows. The RAM bootloader is then given only the password that worked.
    c.insert(c.end(), firstPasswords.begin(), firstPasswords.end());
    // After the jump to 2504 the library is closed and set up from the beginning, family and com
    // included. The last step of the start erases the segment of the reset vector at FFFF, before
    // any block is written.
    Calls rest = {"text image fast", "load pc 2504", "close", "family 3", "com 2",
                  "init PID=0x200,VID=0x2047,DEVICEINDEX=0", secondPassword, "version", "erase FFFF"};
    c.insert(c.end(), rest.begin(), rest.end());
    return c;
}

// One progress line as the download prints it: Pair(75, "Firmware Sent") gives "75%: Firmware
// Sent" and a newline. An empty message still leaves the colon and the blank.
std::string Pair(int percent, const std::string& message) { return std::to_string(percent) + "%: " + message + "\n"; }

// Each piece in the text, in the order given.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& pieces) {
    size_t at = 0;
    for (const std::string& piece : pieces) {
        // The search goes on behind the previous find, so a piece listed twice must occur twice.
        // The retry tests rely on this to see the same message once per attempt.
        size_t found = text.find(piece, at);
        EXPECT_NE(std::string::npos, found) << "missing in order: " << piece << "\nin:\n" << text;
        // Without a position for this piece the later ones cannot be placed, so one failure is
        // reported and the rest is skipped.
        if (found == std::string::npos) return;
        at = found + piece.size();
    }
}

// The download runs against bsl, which logs each library call as text and answers from its
// scripted results. installed refers to bsl, so tests start afresh by assigning a new ScriptedBsl
// to the same object. clock counts the waits without really waiting.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        blocks = SampleBlocks(2);
        path = folder.Write("fw.bin", FirmwareBytes(SampleHeader(), blocks));
    }
    // Runs a download; keeps what it printed.
    int Download(const std::string& file) {
        // Capture and collection enclose exactly one download, so printed holds the output of the
        // latest run only.
        testing::internal::CaptureStdout();
        int result = DravABP_DownloadFirmware(file.c_str());
        printed = testing::internal::GetCapturedStdout();
        return result;
    }
    void ExpectProgress(int percent, const std::string& message) {
        // Zeroed and passed with one byte less than its size, since the call adds no terminator of
        // its own.
        char buffer[128] = {};
        EXPECT_EQ(percent, DravABP_GetFirmwarePercent(buffer, sizeof buffer - 1));
        EXPECT_EQ(message, buffer);
    }

    ScopedManualClock clock;
    ScriptedBsl bsl;
    ScopedScriptedBsl installed{bsl};
    ScratchFolder folder;
    std::vector<drav::BslDataBlock> blocks;
    std::string path;
    std::string printed;
};

TEST_F(DownloadTest, SuccessWithSegmentErase) {
    EXPECT_EQ(1, Download(path));
    Calls expected = StartCalls({"password A"}, "password A");
    // All segments are erased before the first write, and all blocks are written before the first
    // CRC request. Each request is followed by a read of its reply, and the reset comes only after
    // the last block has been verified.
    for (const char* call : {"erase 8000", "erase FF80", "write 8000", "write FF80", "crc 8000 256", "rx buffer",
                             "crc FF80 256", "rx buffer", "text reset fast"})
        expected.push_back(call);
    EXPECT_EQ(expected, bsl.calls);
    // The output is compared as a whole, so an extra line would fail too. The version text is
    // printed bare, without a percent, between 45 and 60.
    EXPECT_EQ(Pair(10, "Password Sent Successfully") + Pair(20, kSending) + Pair(30, kSending) + Pair(35, "") +
                  Pair(40, "") + Pair(45, "") + ScriptedBsl::kGoodVersion + "\n" +
                  Pair(60, "Erasing memory segments...") + Pair(70, "Sending  Firmware") + Pair(75, "Firmware Sent") +
                  Pair(80, "Verifying memory") + Pair(85, "Memory successfully verified!") +
                  Pair(90, "Resetting Device...\nStarting application") + Pair(100, "Done!"),
              printed);
    // A start without a mass erase waits 3000 ms in all; the steps after it add nothing.
    EXPECT_EQ(3000, clock.clock.SleptMs());
    ExpectProgress(100, "Done!");
}

TEST_F(DownloadTest, SuccessAfterMassEraseSkipsTheSegmentErase) {
    // The results are used up in order: the first password is refused with 5, the second is
    // accepted, and the RAM bootloader accepts it as well.
    bsl.passwordResults = {5, 0, 0};
    EXPECT_EQ(1, Download(path));
    Calls expected = StartCalls({"password A", "password B"}, "password B");
    for (const char* call : {"write 8000", "write FF80", "crc 8000 256", "rx buffer", "crc FF80 256", "rx buffer",
                             "text reset fast"})
        expected.push_back(call);
    EXPECT_EQ(expected, bsl.calls);
    ExpectInOrder(printed, {Pair(5, "Mass erase occured!"), Pair(10, "Password Sent Successfully"),
                            Pair(45, ""), Pair(70, "Sending  Firmware"), Pair(100, "Done!")});
    // The mass erase has already cleared the flash, so the 60% step and its erase calls are left
    // out.
    EXPECT_EQ(std::string::npos, printed.find("60%"));
    // The usual 3000 ms and 2000 ms more for the mass erase.
    EXPECT_EQ(5000, clock.clock.SleptMs());
}

TEST_F(DownloadTest, FailuresOfTheStartAreRetriedOnce) {
    struct Case {
        const char* name;
        std::function<void(ScriptedBsl&)> script;
        std::vector<std::string> printedInOrder;
        // The expected waits in ms, with 1000 between the two attempts. Two refused passwords cost
        // 2000 per attempt for the mass erase: 2 * 2000 + 1000 = 5000. An attempt that gets as far
        // as the RAM bootloader costs 3000: 2 * 3000 + 1000 = 7000.
        int64_t waits;
    };
    const std::string unsuccessful = Pair(50, "Unsuccessful in starting the BSL. Please retry.");
    const std::string badVersion = Pair(50, "Failed to read data from RAM BSL");
    // Results are listed for both attempts. In {0, 1, 0, 1} each attempt opens the ROM bootloader
    // and then fails to open the RAM bootloader, while {1, 1} is one failed open per attempt. The
    // wrong versions differ from the expected text in a single digit.
    const Case cases[] = {
        {"no bootloader at the first opening", [](ScriptedBsl& b) { b.initResults = {1, 1}; },
         {Pair(0, "USB device was unplugged!"), Pair(0, "USB device was unplugged!"), unsuccessful}, 1000},
        {"both passwords refused", [](ScriptedBsl& b) { b.passwordResults = {5, 5, 5, 5}; },
         {Pair(5, "Mass erase occured!"), Pair(10, "Password FAILED!"), Pair(5, "Mass erase occured!"),
          Pair(10, "Password FAILED!"), unsuccessful},
         5000},
        {"no bootloader when the RAM bootloader is opened", [](ScriptedBsl& b) { b.initResults = {0, 1, 0, 1}; },
         {Pair(45, ""), Pair(50, "USB device was unplugged!"), Pair(10, "Password Sent Successfully"),
          Pair(50, "USB device was unplugged!"), unsuccessful},
         7000},
        {"wrong RAM bootloader version",
         [](ScriptedBsl& b) { b.versions = {"Vendor:[00],CI:[07],API:[07],PI:[38]", "Vendor:[00],CI:[07],API:[08],PI:[37]"}; },
         {"PI:[38]\n", badVersion, "API:[08]", badVersion, unsuccessful}, 7000},
        {"version text too short", [](ScriptedBsl& b) { b.versions = {"Vendor:[00],CI:[07],API:[07],PI:[3", "V"}; },
         {badVersion, badVersion, unsuccessful}, 7000},
        {"version ERROR", [](ScriptedBsl& b) { b.versions = {"ERROR", "ERROR"}; },
         {"ERROR\n", badVersion, "ERROR\n", badVersion, unsuccessful}, 7000},
        {"RAM bootloader refuses the password", [](ScriptedBsl& b) { b.passwordResults = {0, 5, 0, 5}; },
         {Pair(50, "Password FAILED after sending RAM BSL!"), Pair(50, "Password FAILED after sending RAM BSL!"),
          unsuccessful},
         7000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Results left over from the previous case would shift the answers of this one, so each
        // case begins with a fresh script.
        bsl = ScriptedBsl();
        c.script(bsl);
        // The clock keeps running across the cases, so only the difference belongs to this one.
        const int64_t before = clock.clock.SleptMs();
        EXPECT_EQ(0, Download(path));
        ExpectInOrder(printed, c.printedInOrder);
        EXPECT_EQ(c.waits, clock.clock.SleptMs() - before);
        ExpectProgress(50, "Unsuccessful in starting the BSL. Please retry.");
        // The failed start is closed before the retry and at the end; nothing
        // is erased or written.
        EXPECT_EQ("close", bsl.calls.back());
        // rfind with position 0 can match only at the beginning, so this tests for the prefix
        // "write".
        for (const std::string& call : bsl.calls) EXPECT_NE(0u, call.rfind("write", 0)) << call;
    }
}

TEST_F(DownloadTest, RetryMovesThePercentBackAndCanSucceed) {
    // One entry serves the first attempt only; the second then reads the good version.
    bsl.versions = {"ERROR"};
    EXPECT_EQ(1, Download(path));
    ExpectInOrder(printed, {Pair(50, "Failed to read data from RAM BSL"), Pair(10, "Password Sent Successfully"),
                            Pair(100, "Done!")});
    // The first attempt up to its failure, the pause before the retry, and the second attempt.
    EXPECT_EQ(3000 + 1000 + 3000, clock.clock.SleptMs());
    EXPECT_EQ(1, std::count(bsl.calls.begin(), bsl.calls.end(), "text reset fast"));
}

TEST_F(DownloadTest, FailuresAfterTheStart) {
    struct Case {
        const char* name;
        std::function<void(ScriptedBsl&)> script;
        int result;
        int percent;
        const char* message;
        // How often the reset text is sent: not at all after a failed verification, so unverified
        // firmware is not started, and a second time when the first one fails. The download
        // reports success even if both report 0xFC.
        int resets;
    };
    const Case cases[] = {
        {"a block written wrongly", [](ScriptedBsl& b) { b.flippedWrites = {0xFF80}; }, 0, 85,
         "Memory verification error!", 0},
        {"a refused CRC request", [](ScriptedBsl& b) { b.refusedCrc = {0x8000}; }, 0, 85,
         "Memory verification error!", 0},
        {"the reset vector's segment is not erased", [](ScriptedBsl& b) { b.resetVectorErase = 2; }, 1, 100, "Done!",
         1},
        {"the first reset text fails", [](ScriptedBsl& b) { b.resetResults = {0xFC, 0xFC}; }, 1, 100, "Done!", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bsl = ScriptedBsl();
        c.script(bsl);
        EXPECT_EQ(c.result, Download(path));
        ExpectProgress(c.percent, c.message);
        EXPECT_EQ(c.resets, std::count(bsl.calls.begin(), bsl.calls.end(), "text reset fast"));
    }
    // printed comes from the last case, so this shows that failing reset texts leave the final
    // messages unchanged.
    ExpectInOrder(printed, {Pair(90, "Resetting Device...\nStarting application"), Pair(100, "Done!")});
    bsl = ScriptedBsl();
    bsl.resetVectorErase = 2;
    Download(path);
    // A reset vector that cannot be erased is reported at 50%, yet the download carries on with
    // the segments and finishes.
    ExpectInOrder(printed, {Pair(50, "Failed to erase reset vector"), Pair(60, "Erasing memory segments..."),
                            Pair(100, "Done!")});
}

TEST_F(DownloadTest, FileFailuresOpenNoBootloader) {
    std::vector<drav::BslDataBlock> empty = SampleBlocks(2);
    empty[0].numberOfBytes = 0;
    std::vector<drav::BslDataBlock> high = SampleBlocks(2);
    high[0].startAddr = 0x01008000;
    struct Case {
        const char* name;
        std::string file;
        const char* message;
    };
    const Case cases[] = {
        {"missing file", folder.File("none.bin"), "Firmware file open failed."},
        {"size does not match the count", folder.Write("long.bin", FirmwareBytes(SampleHeader(), blocks, std::string(1, '\0'))),
         "Invalid firmware!"},
        {"record of 0 bytes", folder.Write("zero.bin", FirmwareBytes(SampleHeader(), empty)), "Invalid firmware!"},
        {"record past 24 bits", folder.Write("high.bin", FirmwareBytes(SampleHeader(), high)), "Invalid firmware!"},
        {"20 bytes", folder.Write("short.bin", FirmwareBytes(SampleHeader(), blocks).substr(0, 20)),
         "Invalid firmware!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bsl.calls.clear();
        EXPECT_EQ(0, Download(c.file));
        ExpectProgress(5, c.message);
        EXPECT_EQ(Pair(5, c.message), printed);
        EXPECT_TRUE(bsl.calls.empty());
    }
    EXPECT_EQ(0, DravABP_DownloadFirmware(nullptr));
}

TEST_F(DownloadTest, WithoutRamBootloaderImageNothingIsOpened) {
    const std::string none;
    drav::SetRamBslImage(&none);
    EXPECT_EQ(0, Download(path));
    EXPECT_TRUE(bsl.calls.empty());
    char buffer[128] = {};
    EXPECT_EQ(5, DravABP_GetFirmwarePercent(buffer, sizeof buffer - 1));
    // The message names the build setting, so the user can tell a build without an image from a
    // bad firmware file.
    EXPECT_NE(nullptr, std::strstr(buffer, "DRAV_RAM_BSL_IMAGE"));
    // The build's own image is the one named by the build setting.
    drav::SetRamBslImage(nullptr);
    EXPECT_EQ(drav::kBuiltInRamBslImageLength, drav::RamBslImage().size());
}

TEST_F(DownloadTest, SecondDownloadWhileOneRunsIsRefusedUntouched) {
    // The -1 values are not possible answers of the two calls, so they would reveal that the
    // callback never got to its end.
    int nested = -1;
    int percent = -1;
    std::string message;
    // Runs inside the outer download, on the same thread, at the moment its progress stands at
    // 20%. The nested call must return 0 and leave that percent and message as they are.
    bsl.onCall = [&](const std::string& call) {
        if (call != "load pc 2504") return;
        nested = DravABP_DownloadFirmware(path.c_str());
        char buffer[128] = {};
        percent = DravABP_GetFirmwarePercent(buffer, sizeof buffer - 1);
        message = buffer;
    };
    EXPECT_EQ(1, Download(path));
    EXPECT_EQ(0, nested);
    EXPECT_EQ(20, percent);
    EXPECT_EQ(kSending, message);
    // The mark is cleared again.
    bsl = ScriptedBsl();
    // Succeeds only if the first download gave up its running state when it ended.
    EXPECT_EQ(1, Download(path));
}

TEST_F(DownloadTest, PercentCopiesAtMostTheLengthWithoutTerminator) {
    ASSERT_EQ(1, Download(path));
    char buffer[8];
    // The filler shows which bytes are written. A length of 4 gives "Done" and 7 gives the five
    // characters of "Done!", in both cases with the filler right behind them, so no terminator or
    // padding is added. Lengths of 0 and below copy nothing.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(100, DravABP_GetFirmwarePercent(buffer, 0));
    EXPECT_EQ(100, DravABP_GetFirmwarePercent(buffer, -3));
    EXPECT_EQ(std::string(8, '#'), std::string(buffer, 8));
    EXPECT_EQ(100, DravABP_GetFirmwarePercent(buffer, 4));
    EXPECT_EQ("Done####", std::string(buffer, 8));
    EXPECT_EQ(100, DravABP_GetFirmwarePercent(buffer, 7));
    EXPECT_EQ("Done!###", std::string(buffer, 8));
    // Without a buffer the percent is still returned.
    EXPECT_EQ(100, DravABP_GetFirmwarePercent(nullptr, 7));
}

}  // namespace
