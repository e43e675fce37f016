// Firmware file: header tests, version number and records.
#include "dravabp/firmware/FirmwareFile.h"

#include <algorithm>
#include <cstring>

#include "dravabp/bsl/BslAddress.h"
#include "dravabp/common/Bytes.h"
#include "dravabp/platform/BinaryFile.h"

namespace drav {

// Lays the current field values out as 24 little-endian bytes, copies the file's bytes over them
// and reads all fields back. With 10 bytes, magic, format and version come from the file while
// recordCount stays 0, which Valid refuses.
void FirmwareHeader::Read(const uint8_t* bytes, size_t size) {
    uint8_t full[Size];
    // Start values under the bytes the file lacks.
    PutU32(full, magic);
    PutU32(full + 4, format);
    PutU16(full + 8, version);
    PutU16(full + 10, build);
    PutU16(full + 12, recordSize);
    PutU16(full + 14, recordCount);
    std::memset(full + 16, 0, 8);
    std::memcpy(full, bytes, std::min<size_t>(size, Size));
    magic = GetU32(full);
    format = GetU32(full + 4);
    version = GetU16(full + 8);
    build = GetU16(full + 10);
    recordSize = GetU16(full + 12);
    recordCount = GetU16(full + 14);
}

bool FirmwareHeader::Valid(int64_t fileSize) const {
    // The size must match exactly: 3 records need 24 + 3 * 264 = 816 bytes, so both a truncated
    // file and one with trailing bytes fail.
    return magic == Magic && recordSize == RecordSize && recordCount > 0 && version > 0 &&
           format == FormatWord &&
           fileSize == Size + static_cast<int64_t>(RecordSize) * recordCount;
}

int FirmwareVersionNumber(unsigned version, unsigned build) {
    if (version == 0) return 0;
    // The remainder stays below 10000 and cannot carry into the version digits: version 107 with
    // build 12 gives 1070012. Builds 9999 apart give the same number, so 9999 counts as 0.
    return static_cast<int>(version * 10000u + build % 9999u);
}

namespace {

// Size and header of an open stream; false when the size is unknown.
bool ReadHeader(std::FILE* file, FirmwareHeader* header, int64_t* size) {
    *size = platform::FileSize(file);
    if (*size < 0) return false;
    uint8_t bytes[FirmwareHeader::Size];
    size_t got = std::fread(bytes, 1, sizeof bytes, file);
    // A short read is no error here; Read fills the gap and Valid makes the decision.
    header->Read(bytes, got);
    return true;
}

}  // namespace

int FirmwareFileVersion(const std::string& utf8Path) {
    platform::FileHandle file = platform::OpenForReading(utf8Path);
    if (!file) return 0;
    FirmwareHeader header;
    int64_t size = 0;
    if (!ReadHeader(file.get(), &header, &size) || !header.Valid(size)) return 0;
    return FirmwareVersionNumber(header.version, header.build);
}

FirmwareLoad LoadFirmware(std::FILE* file, std::vector<BslDataBlock>* blocks) {
    blocks->clear();
    FirmwareHeader header;
    int64_t size = 0;
    if (!ReadHeader(file, &header, &size) || !header.Valid(size)) return FirmwareLoad::Invalid;
    std::vector<BslDataBlock> records(header.recordCount);
    std::vector<uint8_t> bytes(static_cast<size_t>(header.recordCount) * FirmwareHeader::RecordSize);
    // The file may have shrunk since its size was taken.
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return FirmwareLoad::Invalid;
    for (size_t i = 0; i < records.size(); ++i) {
        const uint8_t* record = bytes.data() + i * FirmwareHeader::RecordSize;
        BslDataBlock& block = records[i];
        std::memcpy(block.data, record, sizeof block.data);
        block.numberOfBytes = GetU32(record + 256);
        block.startAddr = GetU32(record + 260);
        if (block.numberOfBytes == 0 || block.numberOfBytes > sizeof block.data) return FirmwareLoad::Invalid;
        // Erase, write and CRC would be cut to 24 bits and land elsewhere.
        if (!bsl::InAddressSpace(block.startAddr, block.numberOfBytes)) return FirmwareLoad::Invalid;
    }
    blocks->swap(records);
    return FirmwareLoad::Loaded;
}

FirmwareLoad LoadFirmwareFile(const std::string& utf8Path, std::vector<BslDataBlock>* blocks) {
    // Needed although LoadFirmware clears too, because a failed open returns before reaching it.
    blocks->clear();
    platform::FileHandle file = platform::OpenForReading(utf8Path);
    if (!file) return FirmwareLoad::OpenFailed;
    return LoadFirmware(file.get(), blocks);
}

}  // namespace drav
