// Programming a firmware file into a recorder that waits in its MSP430 USB
// bootloader, through the bootloader library calls (BslCalls), with the
// progress pair of FirmwareProgress.
#ifndef DRAVABP_FIRMWARE_FIRMWAREDOWNLOAD_H
#define DRAVABP_FIRMWARE_FIRMWAREDOWNLOAD_H

#include <cstdint>
#include <string>
#include <vector>

#include "dravabp/firmware/FirmwareFile.h"

namespace drav {

// The RAM bootloader version the download requires.
extern const char* const kRamBslVersion;        // "00.07.07.37"
extern const uint32_t kRamBslStart;             // 0x2504
extern const char* const kBslDeviceString;      // "PID=0x200,VID=0x2047,DEVICEINDEX=0"
extern const char* const kBlankPasswordText;    // 32 bytes of 0xFF at 0xFFE0
extern const char* const kResetText;            // 04 A5 at 0x0120

// The RAM bootloader's TI-TXT text the download loads: the build's image
// unless a test installed another; empty when there is none.
const std::string& RamBslImage();
// nullptr puts the build's image back. Not thread-safe.
void SetRamBslImage(const std::string* image);

// Opens the bootloader, unlocks it, loads and starts the RAM bootloader,
// opens and unlocks that and erases the reset vector's segment. massErase
// is set when the first password was refused. 1 when the RAM bootloader
// runs unlocked, 0 otherwise.
int StartBsl(int* massErase);
// CRC-16 (start 0xFFFF) of the block's first n data bytes (n at most 256).
uint16_t BlockCrc(const BslDataBlock& block, uint32_t n);
// Without expected (0): the recorder's CRC of the memory, -1 when refused.
// With one: 0 when equal, -1 otherwise.
int ReadDeviceCrc(uint32_t address, uint32_t length, uint16_t expected);
// 1 when every block's recorder CRC equals its BlockCrc.
int VerifyFirmwareBlocks(const std::vector<BslDataBlock>& blocks);

// The whole download; 1 when written, verified and restarted.
int DownloadFirmware(const char* utf8Path);

}  // namespace drav

#endif
