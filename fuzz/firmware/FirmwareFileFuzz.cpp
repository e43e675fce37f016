// The firmware file reader on arbitrary file contents.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "dravabp/firmware/FirmwareFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    drav::FirmwareHeader header;
    // The header is read before the test for an empty input, so a size of 0 reaches it too.
    header.Read(data, size);
    header.Valid(static_cast<int64_t>(size));
    if (size == 0) return 0;
    // fmemopen takes a non-const buffer, hence the copy.
    std::vector<uint8_t> copy(data, data + size);
    FILE* file = fmemopen(copy.data(), copy.size(), "rb");
    if (!file) return 0;
    std::vector<drav::BslDataBlock> blocks;
    if (drav::LoadFirmware(file, &blocks) == drav::FirmwareLoad::Loaded) {
        // A file reported as loaded must give only blocks of 1 to 256 bytes.
        for (const drav::BslDataBlock& block : blocks)
            if (block.numberOfBytes == 0 || block.numberOfBytes > 256) __builtin_trap();
    }
    std::fclose(file);
    return 0;
}
