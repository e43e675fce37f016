// The library's own bootloader functions against the simulated bootloader:
// TI-TXT, the ROM and RAM bootloaders' commands, the whole download with
// the bootloader's faults, and the recorder sent into its bootloader and
// back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DravABPDevice.h"
#include "DravBsl.h"
#include "FirmwareSamples.h"
#include "ProgressPoller.h"
#include "abpsim-hid/SimHidDevice.h"
#include "bslsim/Bootloader.h"
#include "bslsim/SimBslDevice.h"
#include "dravabp/bsl/TiText.h"
#include "dravabp/firmware/FirmwareDownload.h"
#include "dravabp/firmware/FirmwareProgress.h"
#include "support/ManualClock.h"
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>

#include "support/ChildRun.h"
#endif
#include "support/ScratchFolder.h"

namespace {

// Installs a RAM bootloader image for one scope and the build's own back
// afterwards.
class ScopedRamBslImage {
public:
    explicit ScopedRamBslImage(const std::string& image) { drav::SetRamBslImage(&image); }
    ~ScopedRamBslImage() { drav::SetRamBslImage(nullptr); }
    ScopedRamBslImage(const ScopedRamBslImage&) = delete;
    ScopedRamBslImage& operator=(const ScopedRamBslImage&) = delete;
};

// Mutable pointer into the string's own buffer, for the library calls that take char* and not
// const char*. It is good only while s lives and is not resized. The buffer ends in a null
// character, so the callee can read it as a C string.
char* Text(std::string& s) { return &s[0]; }

// An empty list of expected blocks stands for text that must be refused. The size check then also
// requires that a refused parse hands back no blocks.
TEST(TiTextTest, BlocksOfSectionsAndFaults) {
    struct Case {
        const char* name;
        std::string text;
        // The most data bytes one block may take. With 2, the five bytes at 0x10 come out as
        // blocks at 0x10, 0x12 and 0x14, the last holding a single byte.
        int maxBytes;
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> blocks;  // empty: does not parse
    };
    const Case cases[] = {
        {"one section", "@FFE0\nFF 01\nq\n", 256, {{0xFFE0, {0xFF, 0x01}}}},
        {"CR and trailing blanks", "@0120\r\n04 A5 \r\nq", 256, {{0x0120, {0x04, 0xA5}}}},
        {"lower case and tabs", "@1c00\n\tab cd\t\n", 256, {{0x1C00, {0xAB, 0xCD}}}},
        {"blocks cut at the size", "@10\n01 02 03 04 05\nq", 2,
         {{0x10, {1, 2}}, {0x12, {3, 4}}, {0x14, {5}}}},
        {"a new section starts a new block", "@100\n01\n@200\n02 03\nq", 256, {{0x100, {1}}, {0x200, {2, 3}}}},
        {"five-digit address", "@10000\n7F\nq", 256, {{0x10000, {0x7F}}}},
        {"nothing after q counts", "@10\n01\nq\n@20\n02\n", 256, {{0x10, {1}}}},
        {"data before any address", "01 02\nq", 256, {}},
        {"one-digit byte", "@10\n1 02\nq", 256, {}},
        {"three-digit byte", "@10\n123\nq", 256, {}},
        {"not hexadecimal", "@10\nGG\nq", 256, {}},
        {"address without digits", "@\n01\nq", 256, {}},
        {"address too long", "@1234567\n01\nq", 256, {}},
        {"no data", "q\n", 256, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DataBlock> blocks;
        EXPECT_EQ(!c.blocks.empty(), drav::bsl::ParseTiText(c.text, c.maxBytes, &blocks));
        // This has to be an ASSERT, because the loop below indexes both lists with the same i.
        ASSERT_EQ(c.blocks.size(), blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(c.blocks[i].first, blocks[i].startAddr);
            EXPECT_EQ(c.blocks[i].second, std::vector<uint8_t>(blocks[i].data, blocks[i].data + blocks[i].numberOfBytes));
        }
    }
}

// The file calls take no handle: open, the question for more data, read and close all work on one
// current file inside the library, so they must run in this order and for one file at a time.
TEST(TiTextTest, PasswordTextAndFileWalk) {
    std::string password = drav::kBlankPasswordText;
    DataBlock a = BSL_readTI_Text(Text(password), 32);
    DataBlock b = BSL_getDefaultPass();
    EXPECT_EQ(32u, a.numberOfBytes);
    EXPECT_EQ(0xFFE0u, a.startAddr);
    // Compares the whole struct, so the bytes of data behind the 32 used ones must agree as well.
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
    EXPECT_EQ(0u, BSL_readTI_Text(nullptr, 32).numberOfBytes);

    ScratchFolder folder;
    std::string image = bslsim::SyntheticRamBslImage();
    EXPECT_EQ(10200u, image.size());
    std::string path = folder.Write("ram.txt", image);
    ASSERT_EQ(0, BSL_openTI_TextForRead(Text(path)));
    // next is the address at which the following block must start. With 3328 (0x0D00) bytes in
    // total, the image covers 0x2500 to 0x31FF without a gap or an overlap.
    uint32_t total = 0, next = 0x2500;
    while (BSL_moreDataToRead_TextFile()) {
        DataBlock block = BSL_readTI_TextFile(256);
        // A block of 0 bytes would advance neither next nor total; the ASSERT leaves the test then
        // and does not let the loop spin.
        ASSERT_GT(block.numberOfBytes, 0u);
        EXPECT_EQ(next, block.startAddr);
        next += block.numberOfBytes;
        total += block.numberOfBytes;
    }
    BSL_closeTI_Text();
    EXPECT_EQ(3328u, total);
    EXPECT_EQ(0, BSL_moreDataToRead_TextFile());
    std::string missing = folder.File("none.txt");
    EXPECT_NE(0, BSL_openTI_TextForRead(Text(missing)));
}

// The host's usual loop asks before every block. Each question once copied
// the whole text, which made 16 MiB of one-byte sections a matter of about
// 25 minutes; looked at in place it is a matter of a second or two. The
// bound is only there to catch the quadratic walk; bench_titext measures.
TEST(TiTextTest, HostLoopOverSixteenMebibytesOfOneByteSections) {
    size_t sections = 0;
    const std::string text = bslsim::OneByteSectionsText(16u << 20, &sections);
    ScratchFolder folder;
    std::string path = folder.Write("sections.txt", text);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(0, BSL_openTI_TextForRead(Text(path)));
    size_t blocks = 0;
    uint32_t next = 0;
    bool inOrder = true;
    while (BSL_moreDataToRead_TextFile()) {
        DataBlock block = BSL_readTI_TextFile(256);
        inOrder = inOrder && block.numberOfBytes == 1 && block.startAddr == next++;
        ++blocks;
    }
    BSL_closeTI_Text();
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(sections, blocks);
    EXPECT_TRUE(inOrder);
    EXPECT_LT(seconds, 120.0);
}

class BslSimTest : public ::testing::Test {
protected:
    // gtest calls this before the fixture's members are destroyed, so the library lets go of the
    // device while the device still exists. It also runs when an ASSERT has cut the test short.
    void TearDown() override { BSL_close_BSL(); }
    // Opens the simulated device and returns 0 on success. Family and com are set before every
    // open because the library keeps them between calls; with com 1 the same device string is
    // refused.
    int Open() {
        std::string device = drav::kBslDeviceString;
        BSL_setFamily(3);
        BSL_setCom(2);
        return BSL_initialize_BSL(reinterpret_cast<unsigned char*>(Text(device)));
    }
    // Through the ROM bootloader into the RAM bootloader, unlocked.
    void StartRamBootloader() {
        // An ASSERT in this helper returns from the helper only. The calling test carries on, so a
        // failed start shows up there as further failures.
        ASSERT_EQ(0, Open());
        ASSERT_EQ(0, BSL_RX_Password(BSL_getDefaultPass()));
        std::string image = bslsim::SyntheticRamBslImage();
        ASSERT_EQ(0u, BSL_RX_TXT(Text(image), 1));
        // The entry address lies 4 bytes into the image, which begins at 0x2500.
        ASSERT_EQ(0, BSL_LoadPC(0x2504));
        // The started RAM bootloader is reached through a new open, and it asks for the password
        // again before it serves its commands.
        BSL_close_BSL();
        ASSERT_EQ(0, Open());
        ASSERT_EQ(0, BSL_RX_Password(BSL_getDefaultPass()));
    }

    // The order of these members matters: device refers to bootloader and installed refers to
    // device. Destruction runs backwards, so the device is uninstalled before it and its
    // bootloader go away.
    ScopedManualClock clock;
    bslsim::Bootloader bootloader;
    bslsim::SimBslDevice device{bootloader};
    bslsim::ScopedSimBsl installed{device};
};

TEST_F(BslSimTest, RomBootloaderServesOnlyPasswordFastWriteAndLoadPc) {
    EXPECT_EQ(1, BSL_NumOfUSBDevices(0x2047, 0x0200));
    EXPECT_EQ(0, BSL_NumOfUSBDevices(0x2047, 0x0301));
    ASSERT_EQ(0, Open());
    EXPECT_EQ(0x07, BSL_CRC_Check(0x2500, 4));  // unknown to the ROM bootloader
    EXPECT_EQ(0x07, BSL_eraseSegment(0x8000));
    EXPECT_EQ(0x07, BSL_massErase());
    // These two calls have no room for the 0x07 code in their result, so a refusal shows as -1 for
    // the size and as the text ERROR for the version.
    EXPECT_EQ(-1, BSL_TX_BufferSize());
    EXPECT_STREQ("ERROR", reinterpret_cast<char*>(BSL_TX_BSL_Version_String()));
    // A block too large for the password is refused before anything is sent.
    DataBlock wrongSize = BSL_getDefaultPass();
    wrongSize.numberOfBytes = 16;
    EXPECT_EQ(BSL_BAD_ARGUMENT, BSL_RX_Password(wrongSize));
    EXPECT_EQ(0, BSL_RX_Password(BSL_getDefaultPass()));
    EXPECT_TRUE(bootloader.Unlocked());
}

TEST_F(BslSimTest, WrongPasswordErasesEverything) {
    bootloader.Load(0x8000, {1, 2, 3});
    // The password is whatever the 32 bytes at 0xFFE0 to 0xFFFF hold. Filled with 0x44 they differ
    // from the default password, which is thus the wrong one on the first try.
    bootloader.Load(0xFFE0, bslsim::Bytes(32, 0x44));
    ASSERT_EQ(0, Open());
    EXPECT_EQ(0x05, BSL_RX_Password(BSL_getDefaultPass()));
    EXPECT_EQ(0xFF, bootloader.At(0x8000));
    EXPECT_EQ(0xFF, bootloader.At(0xFFE0));
    // The erased device takes the blank password.
    EXPECT_EQ(0, BSL_RX_Password(BSL_getDefaultPass()));
}

TEST_F(BslSimTest, RamBootloaderCommands) {
    StartRamBootloader();
    EXPECT_STREQ("Vendor:[00],CI:[07],API:[07],PI:[37]", reinterpret_cast<char*>(BSL_TX_BSL_Version_String()));
    EXPECT_EQ(260, BSL_TX_BufferSize());
    DataBlock block;
    std::memset(&block, 0, sizeof block);
    block.startAddr = 0x8010;
    block.numberOfBytes = 200;  // four reports
    for (int i = 0; i < 200; ++i) block.data[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(0, BSL_RX_DataBlock(block));
    EXPECT_EQ(0, BSL_CRC_Check(0x8010, 200));
    dataBuffer reply = BSL_get_RX_Buffer();
    ASSERT_EQ(3u, reply.size);
    EXPECT_EQ(0x3A, reply.data[0]);
    EXPECT_EQ(bslsim::MemoryCrc(block.data, 200), reply.data[1] | reply.data[2] << 8);
    // Memory out to a TI-TXT file and back in through another address.
    ScratchFolder folder;
    std::string path = folder.File("out.txt");
    ASSERT_EQ(0u, BSL_TX_TXT_File(Text(path), 0x8010, 300));
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<DataBlock> blocks;
    ASSERT_TRUE(drav::bsl::ParseTiText(text.str(), 256, &blocks));
    EXPECT_EQ(0x8010u, blocks[0].startAddr);
    EXPECT_EQ(0, std::memcmp(block.data, blocks[0].data, 200));
    EXPECT_EQ(0u, BSL_RX_TXT_File(Text(path), 0));
    std::string bad = folder.Write("bad.txt", "@8000\nZZ\nq");
    EXPECT_EQ(static_cast<unsigned>(BSL_FILE_FAILED), BSL_RX_TXT_File(Text(bad), 1));
    EXPECT_EQ(BSL_NOT_ERASED, BSL_eraseCheck(0x8000, 512));
    EXPECT_EQ(0, BSL_eraseSegment(0x8100));
    EXPECT_EQ(0, BSL_eraseCheck(0x8000, 512));
    EXPECT_EQ(0, BSL_toggleInfo());
    EXPECT_EQ(BSL_BAD_ARGUMENT, BSL_CRC_Check(0x8000, 0));
    EXPECT_EQ(BSL_BAD_ARGUMENT, BSL_CRC_Check(0x8000, 0x10000));
    // What the other bootloaders have fails cleanly.
    EXPECT_EQ(BSL_NOT_SERVED, BSL_changeBaudRate(115200));
    EXPECT_EQ(BSL_NOT_SERVED, BSL_setMemOffset(0x10000));
    EXPECT_EQ(BSL_NOT_SERVED, BSL_eraseMainOrInfo(0x8000));
    EXPECT_NE(0, BSL_RegisterUSBDeviceNotification(reinterpret_cast<void*>(1)));
    EXPECT_NE(0, BSL_UnRegisterUSBDeviceNotification());

    EXPECT_EQ(0, BSL_massErase());
    EXPECT_EQ(0xFF, bootloader.At(0x9000));
}

#ifndef _WIN32
// Memory read out into a path that names no regular file: a FIFO without a
// reader (whose opening for writing would wait for one), a FIFO with one,
// a folder and a device. Each call runs in a child with a time limit; none
// waits, each fails as a file that cannot be written, and none is touched.
TEST_F(BslSimTest, MemoryIsNeverWrittenIntoWhatIsNoRegularFile) {
    StartRamBootloader();
    ScratchFolder folder;
    std::string fifo = folder.File("memory.fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    for (const std::string& where : {fifo, folder.Path(), std::string("/dev/null")}) {
        SCOPED_TRACE(where);
        std::string path = where;
        ChildAnswer child = RunInChild([&path] { return std::to_string(BSL_TX_TXT_File(Text(path), 0x8000, 16)); });
        EXPECT_FALSE(child.timedOut);
        EXPECT_EQ(std::to_string(BSL_FILE_FAILED), child.answer);
    }
    // A FIFO with a reader is opened at once, and refused all the same.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(static_cast<unsigned>(BSL_FILE_FAILED), BSL_TX_TXT_File(Text(fifo), 0x8000, 16));
    char byte;
    EXPECT_EQ(0, read(reader, &byte, 1));
    close(reader);
    std::string file = folder.File("memory.txt");
    EXPECT_EQ(0u, BSL_TX_TXT_File(Text(file), 0x8000, 16));
}
#endif

TEST_F(BslSimTest, DeviceStringsThatNameNoDevice) {
    // In turn: an index past the single device, a product id that is not there, no product id, an
    // unknown key, a number that is not hexadecimal, and no text.
    const char* strings[] = {"PID=0x200,VID=0x2047,DEVICEINDEX=1", "PID=0x201,VID=0x2047,DEVICEINDEX=0",
                             "VID=0x2047", "PID=0x200,VID=0x2047,COLOUR=1", "PID=zz,VID=0x2047", ""};
    for (const char* s : strings) {
        SCOPED_TRACE(s);
        std::string text = s;
        EXPECT_EQ(1, BSL_initialize_BSL(reinterpret_cast<unsigned char*>(Text(text))));
    }
    EXPECT_EQ(1, BSL_initialize_BSL(nullptr));
    BSL_setCom(1);
    std::string device = drav::kBslDeviceString;
    // This string opens the device in the other tests, so com 1 alone causes the refusal.
    EXPECT_EQ(1, BSL_initialize_BSL(reinterpret_cast<unsigned char*>(Text(device))));
    BSL_setCom(2);
    EXPECT_EQ(BSL_NOT_OPEN, BSL_massErase());
}

// The whole download on the library's own calls.
class SimDownloadTest : public BslSimTest {
protected:
    // image is a member, so the pointer handed over here stays good until TearDown passes nullptr.
    void SetUp() override {
        blocks = SampleBlocks(5);
        path = folder.Write("fw.bin", FirmwareBytes(SampleHeader(), blocks));
        drav::SetRamBslImage(&image);
        // The old firmware and its own password.
        bootloader.Load(0x8000, bslsim::Bytes(64, 0x12));
        // Zeros are not the blank password, so the first password of the download is refused and
        // the bootloader erases everything. The download then has to succeed with a password that
        // fits the erased device.
        bootloader.Load(0xFFE0, bslsim::Bytes(32, 0x00));
    }
    void TearDown() override {
        drav::SetRamBslImage(nullptr);
        // The override replaces the base version, so closing the library has to be asked for here.
        BslSimTest::TearDown();
    }
    // Returns the download's result, 1 for success and 0 for failure, and keeps its output in
    // printed. gtest allows one stdout capture at a time, so each capture is collected before the
    // next can start.
    int Download() {
        testing::internal::CaptureStdout();
        int result = DravABP_DownloadFirmware(path.c_str());
        printed = testing::internal::GetCapturedStdout();
        return result;
    }
    // Looks at the simulated memory directly, so it tells what was programmed independently of
    // what the download reported.
    bool FlashHoldsTheBlocks() const {
        for (const drav::BslDataBlock& b : blocks)
            for (uint32_t i = 0; i < b.numberOfBytes; ++i)
                if (bootloader.At(b.startAddr + i) != b.data[i]) return false;
        return true;
    }
    std::pair<int, std::string> Progress() {
        char buffer[128] = {};
        // The call copies the message without a terminator. The zeroed buffer and the length one
        // short of its size leave a null character at the end.
        int percent = DravABP_GetFirmwarePercent(buffer, sizeof buffer - 1);
        return {percent, buffer};
    }

    std::string image = bslsim::SyntheticRamBslImage();
    ScratchFolder folder;
    std::vector<drav::BslDataBlock> blocks;
    std::string path;
    std::string printed;
};

TEST_F(SimDownloadTest, ProgramsTheFlashAndStartsTheApplication) {
    EXPECT_EQ(1, Download());
    EXPECT_TRUE(FlashHoldsTheBlocks());
    EXPECT_EQ(bslsim::BslMode::Application, bootloader.Mode());
    EXPECT_EQ(1, bootloader.massErases);  // the old password was not the blank one
    EXPECT_EQ(std::make_pair(100, std::string("Done!")), Progress());
    EXPECT_NE(std::string::npos, printed.find("Vendor:[00],CI:[07],API:[07],PI:[37]\n"));
}

TEST_F(SimDownloadTest, FaultsOfTheBootloader) {
    struct Case {
        const char* name;
        std::function<void(bslsim::BslFaults&)> fault;
        // The result and programmed are separate: a refused CRC request fails the download
        // although the flash holds the right bytes.
        int result;
        int percent;
        const char* message;
        bool programmed;
    };
    const char* const unsuccessful = "Unsuccessful in starting the BSL. Please retry.";
    // One attempt opens the device twice, first for the ROM and then for the RAM bootloader, and a
    // failed start is tried once more. Absent at open 1, the retry uses opens 2 and 3 and
    // succeeds. Absent at 1 and 2, both attempts fail at their first open, which ends at 50. A
    // lost connection during the writes comes to light only in the verification, hence 85.
    const Case cases[] = {
        {"absent at the first open", [](bslsim::BslFaults& f) { f.absentAtOpens = {1}; }, 1, 100, "Done!", true},
        {"absent at the second open", [](bslsim::BslFaults& f) { f.absentAtOpens = {2}; }, 1, 100, "Done!", true},
        {"absent at both first opens", [](bslsim::BslFaults& f) { f.absentAtOpens = {1, 2}; }, 0, 50, unsuccessful,
         false},
        {"wrong version", [](bslsim::BslFaults& f) { f.wrongVersion = true; }, 0, 50, unsuccessful, false},
        {"version answered with an error", [](bslsim::BslFaults& f) { f.versionUnanswered = true; }, 0, 50,
         unsuccessful, false},
        {"every password refused", [](bslsim::BslFaults& f) { f.refusePasswords = true; }, 0, 50, unsuccessful,
         false},
        {"refused CRC", [](bslsim::BslFaults& f) { f.refuseCrc = true; }, 0, 85, "Memory verification error!", true},
        {"a flipped byte", [](bslsim::BslFaults& f) { f.flipByteAt = 0x8205; }, 0, 85, "Memory verification error!",
         false},
        {"erase of 0xFFFF fails", [](bslsim::BslFaults& f) { f.failEraseOfResetVector = true; }, 1, 100, "Done!",
         true},
        {"unplugged in the middle of the write", [](bslsim::BslFaults& f) { f.unplugAfterFastWrites = 12; }, 0, 85,
         "Memory verification error!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place because device refers to this very object. It also resets the mode,
        // the counters and the faults of the previous case, so the password and the new fault must
        // be set after it.
        bootloader = bslsim::Bootloader();
        bootloader.Load(0xFFE0, bslsim::Bytes(32, 0x00));
        c.fault(bootloader.faults);
        EXPECT_EQ(c.result, Download());
        EXPECT_EQ(std::make_pair(c.percent, std::string(c.message)), Progress());
        EXPECT_EQ(c.programmed, FlashHoldsTheBlocks());
        // The application may run only after a successful download; each failure leaves the device
        // out of application mode.
        EXPECT_EQ(c.result == 1, bootloader.Mode() == bslsim::BslMode::Application);
    }
}

// A record past the bootloader's 24-bit addresses would be erased, written
// and checked at its address cut to 24 bits (0x01008000 at 0x008000) and
// the download would end "Done!": it is refused before the bootloader opens.
TEST_F(SimDownloadTest, RecordPastTheAddressSpaceIsRefusedUnopened) {
    blocks[1].startAddr = 0x01008000;
    path = folder.Write("high.bin", FirmwareBytes(SampleHeader(), blocks));
    EXPECT_EQ(0, Download());
    EXPECT_EQ(std::make_pair(5, std::string("Invalid firmware!")), Progress());
    EXPECT_TRUE(bootloader.commands.empty());
    EXPECT_EQ(0x12, bootloader.At(0x8000));
    EXPECT_EQ(bslsim::BslMode::Rom, bootloader.Mode());
}

// The address-taking calls refuse what three address bytes cannot carry,
// and send nothing.
TEST_F(BslSimTest, AddressesPastTwentyFourBitsAreRefusedUnsent) {
    StartRamBootloader();
    DataBlock block;
    std::memset(&block, 0xA5, sizeof block);
    block.numberOfBytes = 16;
    const size_t sent = bootloader.commands.size();
    for (uint32_t address : {0x01008000u, 0xFFFFF8u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(address);
        block.startAddr = address;
        EXPECT_EQ(BSL_BAD_ARGUMENT, BSL_RX_DataBlock(block));
        EXPECT_EQ(BSL_BAD_ARGUMENT, BSL_RX_DataBlock_Fast(block));
        EXPECT_EQ(BSL_BAD_ARGUMENT, BSL_CRC_Check(address, 16));
        EXPECT_EQ(BSL_BAD_ARGUMENT, BSL_eraseCheck(address, 16));
    }
    EXPECT_EQ(BSL_BAD_ARGUMENT, BSL_eraseSegment(0x01008000));
    EXPECT_EQ(BSL_BAD_ARGUMENT, BSL_LoadPC(0x01002504));
    ScratchFolder folder;
    std::string out = folder.File("out.txt");
    EXPECT_EQ(static_cast<unsigned>(BSL_BAD_ARGUMENT), BSL_TX_TXT_File(Text(out), 0xFFFFF0, 17));
    EXPECT_EQ(sent, bootloader.commands.size());
    EXPECT_EQ(0xFF, bootloader.At(0x8000));
    // The last bytes of the space are still asked for.
    EXPECT_NE(BSL_BAD_ARGUMENT, BSL_CRC_Check(0xFFFFF0, 16));
    EXPECT_EQ(sent + 1, bootloader.commands.size());
}

// The poller starts before the download resets the progress, so it starts
// from the empty pair, not from what an earlier test in the process left.
class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { drav::ResetFirmwareProgress(); }
};

// The recorder on its HID device goes into its bootloader, is programmed
// while another thread polls the progress, and answers again afterwards.
TEST_F(EndToEndTest, RecorderIntoItsBootloaderAndBack) {
    ScopedManualClock clock;
    abpsim::Recorder recorder;
    abpsim::SampleOptions options;
    abpsim::FillSystemInfo(recorder, options);
    abpsim::SimHidDevice recorderHid(recorder);
    bslsim::Bootloader bootloader;
    bootloader.Load(0xFFE0, bslsim::Bytes(32, 0x5A));
    bslsim::SimBslDevice bslDevice(bootloader);
    bslsim::ScopedSimBsl installed(bslDevice, &recorderHid);
    const std::string image = bslsim::SyntheticRamBslImage();
    std::optional<ScopedRamBslImage> installedImage{std::in_place, image};
    ScratchFolder folder;
    const std::vector<drav::BslDataBlock> blocks = SampleBlocks(8);
    const std::string path = folder.Write("fw.bin", FirmwareBytes(SampleHeader(), blocks));

    EXPECT_EQ(0, DravABP_IsDeviceReady());
    ASSERT_EQ(1, DravABP_OpenDevice(0, TransportHid));
    SystemInfo info;
    ASSERT_EQ(1, DravABP_GetSystemInfo(&info));
    ASSERT_EQ(1, DravABP_ReadyToUpgrade(DRAV_TEST_ACCESS_CODE));
    EXPECT_EQ(0, DravABP_IsDeviceOpened());
    EXPECT_EQ(1, DravABP_IsDeviceReady());
    EXPECT_EQ(0, DravABP_OpenDevice(0, TransportHid));  // the recorder waits in its bootloader

    ProgressPoller poller;
    testing::internal::CaptureStdout();
    const int result = DravABP_DownloadFirmware(path.c_str());
    testing::internal::GetCapturedStdout();
    const std::set<ProgressPair> seen = poller.Stop();
    installedImage.reset();
    EXPECT_EQ(1, result);
    for (const drav::BslDataBlock& b : blocks)
        for (uint32_t i = 0; i < b.numberOfBytes; ++i) ASSERT_EQ(b.data[i], bootloader.At(b.startAddr + i));
    // Whatever the poller saw was a pair of one step.
    const std::set<std::pair<int, std::string>> allowed = {
        {0, ""}, {5, "Mass erase occured!"}, {10, "Password Sent Successfully"},
        {20, "Sending RAM BSL v00.07.07.37 RAM_BSL_VERSION\r\n"}, {30, "Sending RAM BSL v00.07.07.37 RAM_BSL_VERSION\r\n"},
        {35, ""}, {40, ""}, {45, ""}, {60, "Erasing memory segments..."}, {70, "Sending  Firmware"},
        {75, "Firmware Sent"}, {80, "Verifying memory"}, {85, "Memory successfully verified!"},
        {90, "Resetting Device...\nStarting application"}, {100, "Done!"}};
    for (const auto& pair : seen) EXPECT_EQ(1u, allowed.count(pair)) << pair.first << " " << pair.second;
    EXPECT_EQ(0, DravABP_IsDeviceReady());
    ASSERT_EQ(1, DravABP_OpenDevice(0, TransportHid));
    EXPECT_EQ(1, DravABP_GetSystemInfo(&info));
    DravABP_CloseDevice();
}

}  // namespace
