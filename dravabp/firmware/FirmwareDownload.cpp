// The firmware download: start of the bootloader, erase, write, verify and
// restart, each step published as a progress pair.
#include "dravabp/firmware/FirmwareDownload.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dravabp/common/Crc16.h"
#include "dravabp/firmware/BslCalls.h"
#include "dravabp/firmware/BuildInputs.h"
#include "dravabp/firmware/FirmwareProgress.h"
#include "dravabp/platform/Clock.h"

namespace drav {

const char* const kRamBslVersion = "00.07.07.37";
const uint32_t kRamBslStart = 0x2504;
const char* const kBslDeviceString = "PID=0x200,VID=0x2047,DEVICEINDEX=0";
// TI-TXT form: "@" and a hexadecimal address, data bytes, then "q" as the end mark. The two lines
// of 16 bytes make up the 32 of kPasswordBytes.
const char* const kBlankPasswordText =
    "@FFE0\r\n"
    "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF\r\n"
    "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF\r\n"
    "q\r\n";
const char* const kResetText = "@0120\r\n04 A5 \r\nq";

namespace {

const unsigned kFamilyF5xx = 3;
const unsigned kComUsbHid = 2;
const int kPasswordBytes = 32;
const uint32_t kResetVector = 0xFFFF;
// Characters of the version text that the CI, API and PI fields occupy.
const size_t kVersionFieldChars[6] = {16, 17, 25, 26, 33, 34};
// One more than the highest index in kVersionFieldChars (34), so that all six characters can be
// read.
const size_t kShortestVersionText = 35;

const char* const kNoRamBslImage = "No RAM BSL image in this build (DRAV_RAM_BSL_IMAGE)";

// Not owned; nullptr selects the built-in image. An installed string must outlive its use here.
const std::string* g_ramBslImage = nullptr;

// Opens the bootloader's HID interface; false when it is absent.
bool OpenBootloader(BslCalls& bsl) {
    bsl.SetFamily(kFamilyF5xx);
    bsl.SetCom(kComUsbHid);
    return bsl.Initialize(kBslDeviceString) != 1;
}

// "00.CI.API.PI" from the version text; empty when it is too short.
std::string VersionFields(const std::string& text) {
    if (text.size() < kShortestVersionText) return std::string();
    char built[16];
    std::snprintf(built, sizeof built, "00.%c%c.%c%c.%c%c", text[kVersionFieldChars[0]],
                  text[kVersionFieldChars[1]], text[kVersionFieldChars[2]], text[kVersionFieldChars[3]],
                  text[kVersionFieldChars[4]], text[kVersionFieldChars[5]]);
    return built;
}

// Empties the block list and the running mark whatever way the download ends.
class DownloadScope {
public:
    // Create this only after BeginFirmwareDownload has succeeded, since the destructor clears the
    // running mark whoever set it.
    explicit DownloadScope(std::vector<BslDataBlock>& blocks) : m_blocks(blocks) {}
    ~DownloadScope() {
        m_blocks.clear();
        EndFirmwareDownload();
    }

private:
    std::vector<BslDataBlock>& m_blocks;
};

// Writes every block, checks it and restarts the recorder.
int ProgramBlocks(BslCalls& bsl, const std::vector<BslDataBlock>& blocks, bool massErase) {
    // After a mass erase the memory is already blank, so the erase by segment is left out.
    if (!massErase) {
        SetFirmwareProgress(60, "Erasing memory segments...");
        // Every erase comes before the first write: blocks hold at most 256 bytes, so two of them
        // may share a flash segment, and erasing for the second would wipe the first if it were
        // already written.
        for (const BslDataBlock& block : blocks) bsl.EraseSegment(block.startAddr);
    }
    SetFirmwareProgress(70, "Sending  Firmware");
    // The results of the erases and writes are not tested here. The CRC comparison below decides
    // whether the memory holds the file's data.
    for (const BslDataBlock& block : blocks) bsl.RxDataBlockFast(block);
    SetFirmwareProgress(75, "Firmware Sent");
    SetFirmwareProgress(80, "Verifying memory");
    if (!VerifyFirmwareBlocks(blocks)) {
        SetFirmwareProgress(85, "Memory verification error!");
        return 0;
    }
    SetFirmwareProgress(85, "Memory successfully verified!");
    SetFirmwareProgress(90, "Resetting Device...\nStarting application");
    // A refused reset is sent once more. The second result does not change the outcome, as the
    // memory is already verified.
    if (bsl.RxText(kResetText, true) != 0) bsl.RxText(kResetText, true);
    SetFirmwareProgress(100, "Done!");
    return 1;
}

}  // namespace

const std::string& RamBslImage() {
    // A static, because the function returns a reference to it. The text is copied once, by its
    // given length.
    static const std::string builtIn(kBuiltInRamBslImage, kBuiltInRamBslImageLength);
    return g_ramBslImage ? *g_ramBslImage : builtIn;
}

void SetRamBslImage(const std::string* image) { g_ramBslImage = image; }

// massErase is set to 1 here but never cleared, so the caller must start it at 0. DownloadFirmware
// passes the same variable to both attempts, and a mass erase in the first still counts in the
// second.
int StartBsl(int* massErase) {
    BslCalls& bsl = CurrentBslCalls();
    if (!OpenBootloader(bsl)) {
        SetFirmwareProgress(0, "USB device was unplugged!");
        return 0;
    }
    const DataBlock passwordA = bsl.ReadTiText(kBlankPasswordText, kPasswordBytes);
    const DataBlock passwordB = bsl.DefaultPassword();
    // The blank password fits a device whose vector area at 0xFFE0 is erased. On any other the
    // bootloader answers a wrong password by erasing the memory, hence the wait before the default
    // password is tried.
    if (bsl.RxPassword(passwordA) != 0) {
        *massErase = 1;
        SetFirmwareProgress(5, "Mass erase occured!");
        platform::SleepMs(2000);
        if (bsl.RxPassword(passwordB) != 0) {
            SetFirmwareProgress(10, "Password FAILED!");
            return 0;
        }
    }
    SetFirmwareProgress(10, "Password Sent Successfully");
    char sending[64];
    std::snprintf(sending, sizeof sending, "Sending RAM BSL v%s RAM_BSL_VERSION\r\n", kRamBslVersion);
    SetFirmwareProgress(20, sending);
    // Neither this result nor that of LoadPc is tested. Whether the RAM bootloader really runs
    // shows in the version read after reopening.
    bsl.RxText(RamBslImage().c_str(), true);
    bsl.LoadPc(kRamBslStart);
    SetFirmwareProgress(30, sending);
    // The connection belongs to the bootloader that has just been replaced. It is closed, and
    // after three waits of one second the device is opened anew.
    bsl.Close();
    for (int percent : {35, 40, 45}) {
        SetFirmwareProgress(percent, "");
        platform::SleepMs(1000);
    }
    if (!OpenBootloader(bsl)) {
        SetFirmwareProgress(50, "USB device was unplugged!");
        return 0;
    }
    // The RAM bootloader has to be unlocked again, with the default password if a mass erase was
    // noted. The result is judged only after the version, so a wrong version is reported ahead of
    // a refused password.
    const unsigned char passwordResult = bsl.RxPassword(*massErase ? passwordB : passwordA);
    const std::string version = bsl.VersionString();
    std::printf("%s\n", version.c_str());
    std::fflush(stdout);
    if (version == "ERROR" || VersionFields(version) != kRamBslVersion) {
        SetFirmwareProgress(50, "Failed to read data from RAM BSL");
        return 0;
    }
    if (passwordResult != 0) {
        SetFirmwareProgress(50, "Password FAILED after sending RAM BSL!");
        return 0;
    }
    // A failure here is only published as progress; the start still counts as successful.
    if (bsl.EraseSegment(kResetVector) != 0) SetFirmwareProgress(50, "Failed to erase reset vector");
    return 1;
}

uint16_t BlockCrc(const BslDataBlock& block, uint32_t n) {
    // The limit keeps the read inside the block's data: n = 300 is treated as 256.
    return Crc16::Of(block.data, std::min<size_t>(n, sizeof block.data));
}

int ReadDeviceCrc(uint32_t address, uint32_t length, uint16_t expected) {
    BslCalls& bsl = CurrentBslCalls();
    if (bsl.CrcCheck(address, length) != 0) return -1;
    const dataBuffer reply = bsl.RxBuffer();
    if (reply.size < 3) return -1;
    // The CRC follows the first reply byte, low byte first: 0x34 then 0x12 gives 0x1234. That is
    // why three bytes are the least a reply may have.
    const int crc = reply.data[1] | reply.data[2] << 8;
    if (expected == 0) return crc;
    return crc == expected ? 0 : -1;
}

int VerifyFirmwareBlocks(const std::vector<BslDataBlock>& blocks) {
    // Stops at the first block that differs. A refused CRC read gives -1, which equals no BlockCrc
    // because those lie between 0 and 65535, so it also counts as a mismatch.
    for (const BslDataBlock& block : blocks)
        if (ReadDeviceCrc(block.startAddr, block.numberOfBytes, 0) != BlockCrc(block, block.numberOfBytes))
            return 0;
    return 1;
}

int DownloadFirmware(const char* utf8Path) {
    // Shared by all calls, so it may be touched only while the running mark is held.
    static std::vector<BslDataBlock> firmwareBlocks;
    if (!BeginFirmwareDownload()) return 0;
    // Comes after the mark is won: a call turned away above must not empty the blocks or clear the
    // mark of the download in progress. From here every return does both.
    DownloadScope scope(firmwareBlocks);
    ResetFirmwareProgress();
    switch (LoadFirmwareFile(utf8Path ? utf8Path : "", &firmwareBlocks)) {
    case FirmwareLoad::OpenFailed: SetFirmwareProgress(5, "Firmware file open failed."); return 0;
    case FirmwareLoad::Invalid: SetFirmwareProgress(5, "Invalid firmware!"); return 0;
    case FirmwareLoad::Loaded: break;
    }
    // Tested before the bootloader is opened, so a build without an image leaves the recorder
    // untouched.
    if (RamBslImage().empty()) {
        SetFirmwareProgress(5, kNoRamBslImage);
        return 0;
    }
    BslCalls& bsl = CurrentBslCalls();
    int massErase = 0;
    // A failed start gets one more try, after closing the connection and waiting a second.
    if (!StartBsl(&massErase)) {
        bsl.Close();
        platform::SleepMs(1000);
        if (!StartBsl(&massErase)) {
            bsl.Close();
            SetFirmwareProgress(50, "Unsuccessful in starting the BSL. Please retry.");
            return 0;
        }
    }
    return ProgramBlocks(bsl, firmwareBlocks, massErase != 0);
}

}  // namespace drav
