// The firmware file a host hands over for the update: a 24-byte header
// (magic 00 'Q' 'F' 'Q', format word, version, build, record size 264,
// record count n, 8 unread bytes) and n records of 264 bytes, each one
// bootloader data block (256 data bytes, byte count, start address), all
// little-endian. The format carries no signature or checksum.
#ifndef DRAVABP_FIRMWARE_FIRMWAREFILE_H
#define DRAVABP_FIRMWARE_FIRMWAREFILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DravBsl.h"

namespace drav {

// One record of the file, the unit the bootloader library takes.
using BslDataBlock = DataBlock;
static_assert(sizeof(BslDataBlock) == 264, "BslDataBlock is 264 bytes");
static_assert(offsetof(BslDataBlock, numberOfBytes) == 256, "byte count at 256");
static_assert(offsetof(BslDataBlock, startAddr) == 260, "start address at 260");

struct FirmwareHeader {
    static constexpr int Size = 24;
    static constexpr uint32_t Magic = 0x51465100;        // 00 'Q' 'F' 'Q'
    static constexpr uint32_t FormatWord = 0x01000000;   // 00 00 00 01
    static constexpr uint16_t RecordSize = 264;

    uint32_t magic = Magic;
    uint32_t format = FormatWord;
    uint16_t version = 0;      // major * 100 + minor
    uint16_t build = 0;
    uint16_t recordSize = RecordSize;
    uint16_t recordCount = 0;

    // Reads the fields from the first min(size, 24) bytes; fields beyond
    // them keep their start values.
    void Read(const uint8_t* bytes, size_t size);
    // All the file tests, the total size included.
    bool Valid(int64_t fileSize) const;
};

// (major * 100 + minor) * 10000 + build mod 9999; 0 when version is 0.
int FirmwareVersionNumber(unsigned version, unsigned build);

// The version number of the file at the UTF-8 path; 0 when it cannot be
// opened or fails a test.
int FirmwareFileVersion(const std::string& utf8Path);

enum class FirmwareLoad {
    Loaded,
    OpenFailed,  // the file could not be opened
    Invalid,     // a header test failed, a record could not be read, a
                 // record's byte count is 0 or above 256, or a record
                 // passes the end of the bootloader's 24-bit address space
};

// Reads header and records from an open stream into blocks (emptied first;
// left empty unless Loaded).
FirmwareLoad LoadFirmware(std::FILE* file, std::vector<BslDataBlock>* blocks);
FirmwareLoad LoadFirmwareFile(const std::string& utf8Path, std::vector<BslDataBlock>* blocks);

}  // namespace drav

#endif
