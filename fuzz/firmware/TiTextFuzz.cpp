// The TI-TXT parser on arbitrary text: the first byte chooses the block size.
#include <cstdint>
#include <string>
#include <vector>

#include "dravabp/bsl/TiText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Gives 1 to 256: a first byte of 0 means one byte a block, 255 means 256.
    const int maxBytes = data[0] + 1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<DataBlock> blocks;
    drav::bsl::ParseTiText(text, maxBytes, &blocks);
    for (const DataBlock& block : blocks)
        if (block.numberOfBytes == 0 || block.numberOfBytes > static_cast<uint32_t>(maxBytes > 256 ? 256 : maxBytes))
            __builtin_trap();
    // The same text again, now pulled block by block; the loop ends when no text is left or Next
    // returns false.
    drav::bsl::TiTextReader reader(text);
    DataBlock block;
    while (reader.HasMore() && reader.Next(maxBytes, &block)) {
    }
    return 0;
}
