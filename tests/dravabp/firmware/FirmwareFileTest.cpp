// The firmware file's tests and version number, the recorder's firmware
// version from its cached system information, and the bootloader's CRC.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DravABPDevice.h"
#include "FirmwareSamples.h"
#include "dravabp/common/Crc16.h"
#include "dravabp/firmware/FirmwareDownload.h"
#include "support/ScratchFolder.h"

namespace {

// The number is the version times 10000 plus the build modulo 9999: version 105 with build 23
// gives 1050023, build 9999 gives 1050000, and build 10005 leaves 6. Every refused file gives 0.
TEST(FirmwareFileTest, HeaderTestsAndVersionNumbers) {
    struct Case {
        const char* name;
        SampleHeader header;
        int blocks;
        std::string extra;
        // A value of -1 marks the case whose last byte is cut off below; the number then expected
        // is 0.
        int expected;
    };
    SampleHeader base;
    // Changes a copy of the good header, so each case differs from it in one field.
    auto with = [base](auto change) {
        SampleHeader h = base;
        change(h);
        return h;
    };
    const Case cases[] = {
        {"version 105 build 23", base, 2, "", 1050023},
        {"build 9999 counts as 0", with([](SampleHeader& h) { h.build = 9999; }), 1, "", 1050000},
        {"build 10005", with([](SampleHeader& h) { h.build = 10005; }), 1, "", 1050006},
        {"one byte after the records", base, 2, "x", 0},
        {"one byte short", base, 2, std::string(), -1},
        {"wrong magic", with([](SampleHeader& h) { h.magic = 0x51465101; }), 1, "", 0},
        {"wrong format word", with([](SampleHeader& h) { h.format = 0x00000001; }), 1, "", 0},
        {"record size 263", with([](SampleHeader& h) { h.recordSize = 263; }), 1, "", 0},
        {"record count says 3 of 2", with([](SampleHeader& h) { h.recordCount = 3; }), 2, "", 0},
        {"version 0", with([](SampleHeader& h) { h.version = 0; }), 1, "", 0},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = FirmwareBytes(c.header, SampleBlocks(c.blocks), c.extra);
        int expected = c.expected;
        if (expected < 0) {
            bytes.pop_back();
            expected = 0;
        }
        EXPECT_EQ(expected, DravABP_GetFirmwareVer(folder.Write("fw.bin", bytes).c_str()));
    }
    // Twenty bytes: the default header fails on count and version.
    std::string twenty = FirmwareBytes(base, SampleBlocks(1)).substr(0, 20);
    EXPECT_EQ(0, DravABP_GetFirmwareVer(folder.Write("short.bin", twenty).c_str()));
    // A file that cannot be opened gives the same 0 as an invalid one.
    EXPECT_EQ(0, DravABP_GetFirmwareVer(folder.File("missing.bin").c_str()));
}

TEST(FirmwareFileTest, LoadRefusesRecordsWithoutUsableByteCount) {
    ScratchFolder folder;
    for (uint32_t count : {0u, 257u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        std::vector<drav::BslDataBlock> blocks = SampleBlocks(2);
        blocks[1].numberOfBytes = count;
        std::vector<drav::BslDataBlock> loaded(3);
        EXPECT_EQ(drav::FirmwareLoad::Invalid,
                  drav::LoadFirmwareFile(folder.Write("fw.bin", FirmwareBytes(SampleHeader(), blocks)), &loaded));
        EXPECT_TRUE(loaded.empty());
    }
    std::vector<drav::BslDataBlock> loaded;
    ASSERT_EQ(drav::FirmwareLoad::Loaded,
              drav::LoadFirmwareFile(folder.Write("fw.bin", FirmwareBytes(SampleHeader(), SampleBlocks(3, 9))), &loaded));
    ASSERT_EQ(3u, loaded.size());
    EXPECT_EQ(9u, loaded[2].numberOfBytes);
    EXPECT_EQ(0xFF80u, loaded[2].startAddr);
    EXPECT_EQ(0, std::memcmp(SampleBlocks(3, 9)[1].data, loaded[1].data, 9));
}

// A record must end inside the bootloader's 24-bit address space.
TEST(FirmwareFileTest, LoadRefusesRecordsPastTheAddressSpace) {
    struct Case {
        uint32_t start;
        uint32_t count;
        drav::FirmwareLoad expected;
    };
    const Case cases[] = {
        {0x01008000, 256, drav::FirmwareLoad::Invalid},
        {0xFFFF01, 256, drav::FirmwareLoad::Invalid},
        {0xFFFFFF, 2, drav::FirmwareLoad::Invalid},
        {0xFFFFFFFF, 1, drav::FirmwareLoad::Invalid},
        {0xFFFF00, 256, drav::FirmwareLoad::Loaded},
        {0xFFFFFF, 1, drav::FirmwareLoad::Loaded},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.start << " + " << c.count);
        std::vector<drav::BslDataBlock> blocks = SampleBlocks(2);
        blocks[0].startAddr = c.start;
        blocks[0].numberOfBytes = c.count;
        const std::string path = folder.Write("fw.bin", FirmwareBytes(SampleHeader(), blocks));
        std::vector<drav::BslDataBlock> loaded;
        EXPECT_EQ(c.expected, drav::LoadFirmwareFile(path, &loaded));
        EXPECT_EQ(c.expected == drav::FirmwareLoad::Loaded ? 2u : 0u, loaded.size());
    }
}

#ifdef __GLIBC__  // fopencookie
// A stream whose size was taken before it shrank: it reports the full size
// but gives only part of the records.
struct ShrunkFile {
    std::string bytes;
    size_t claimedSize;
    size_t pos = 0;
};

ssize_t ShrunkRead(void* cookie, char* buffer, size_t size) {
    ShrunkFile* f = static_cast<ShrunkFile*>(cookie);
    // A seek may put pos behind the real bytes; the test of pos keeps the unsigned subtraction
    // from wrapping. A result of 0 tells stdio that the file has ended.
    size_t n = f->pos < f->bytes.size() ? std::min(size, f->bytes.size() - f->pos) : 0;
    std::memcpy(buffer, f->bytes.data() + f->pos, n);
    f->pos += n;
    return static_cast<ssize_t>(n);
}

int ShrunkSeek(void* cookie, off64_t* offset, int whence) {
    ShrunkFile* f = static_cast<ShrunkFile*>(cookie);
    // Only a seek from the end uses claimedSize, so measuring the stream that way yields the full
    // size. The offset arrives relative to whence and is handed back as the absolute position, as
    // fopencookie requires.
    off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off64_t>(f->pos)
                                                               : static_cast<off64_t>(f->claimedSize);
    f->pos = static_cast<size_t>(base + *offset);
    *offset = static_cast<off64_t>(f->pos);
    return 0;
}

TEST(FirmwareFileTest, FileThatShrankAfterItsSizeIsInvalid) {
    const std::string full = FirmwareBytes(SampleHeader(), SampleBlocks(3));
    // The missing 100 bytes are fewer than one record, so the first two records are whole and only
    // the last is cut short.
    ShrunkFile shrunk{full.substr(0, full.size() - 100), full.size()};
    cookie_io_functions_t io = {ShrunkRead, nullptr, ShrunkSeek, nullptr};
    FILE* file = fopencookie(&shrunk, "rb", io);
    ASSERT_NE(nullptr, file);
    std::vector<drav::BslDataBlock> loaded;
    EXPECT_EQ(drav::FirmwareLoad::Invalid, drav::LoadFirmware(file, &loaded));
    EXPECT_TRUE(loaded.empty());
    // The loader leaves the stream open, so the caller closes it, while shrunk still exists.
    std::fclose(file);
}
#endif

TEST(FirmwareFileTest, CrcOfTheBootloader) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0x29B1 is the well-known check value of CRC-16/CCITT-FALSE for the digits 1 to 9.
    EXPECT_EQ(0x29B1, drav::Crc16::Of(digits, sizeof digits));
    drav::BslDataBlock block;
    // The filler makes a CRC that takes in the address, the count or a tenth data byte come out
    // different.
    std::memset(&block, 0xEE, sizeof block);
    std::memcpy(block.data, digits, sizeof digits);
    EXPECT_EQ(0x29B1, drav::BlockCrc(block, 9));
    // A count beyond the data field stops at its end.
    EXPECT_EQ(drav::Crc16::Of(block.data, 256), drav::BlockCrc(block, 1000));
}

using RecorderVersionTest = SerialRecorderFixture<7>;

// The version comes from the system information read last, so it is 0 after opening until
// DravABP_GetSystemInfo has run, and 0 again after closing. For "V1.00.05" and build 12 the text
// gives 1 * 100 + 5 = 105, and the result is 1050012.
TEST_F(RecorderVersionTest, VersionFromTheCachedSystemInformation) {
    EXPECT_EQ(0, DravABP_GetFirmwareVer(nullptr));  // nothing open
    struct Case {
        const char* text;  // bytes 12 to 19
        uint16_t build;
        int expected;
    };
    // Digits count up to the first other character, so "5x" reads as 5 while "x5" has no number
    // and gives 0.
    const Case cases[] = {
        {"V1.00.05", 12, 1050012},
        {"V1.00.12", 9999, 1120000},
        {"V0.00.05", 12, 0},   // major 0
        {"V1.00.00", 12, 0},   // minor 0 reads as unknown
        {"V1.00.5x", 3, 1050003},
        {"V1.00.x5", 3, 0},
        {"Vx.00.05", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Copies exactly 8 characters without the null, so the bytes after the text field stay
        // untouched.
        std::memcpy(recorder.systemInfo.bytes + 12, c.text, 8);
        recorder.systemInfo.SetU16(drav::SystemInfoBlock::FirmwareBuild, c.build);
        ASSERT_EQ(1, DravABP_OpenDevice(7, TransportVirtualCom));
        EXPECT_EQ(0, DravABP_GetFirmwareVer(nullptr));  // the block is not read yet
        SystemInfo info;
        ASSERT_EQ(1, DravABP_GetSystemInfo(&info));
        EXPECT_EQ(c.expected, DravABP_GetFirmwareVer(nullptr));
        DravABP_CloseDevice();
        EXPECT_EQ(0, DravABP_GetFirmwareVer(nullptr));
    }
}

}  // namespace
