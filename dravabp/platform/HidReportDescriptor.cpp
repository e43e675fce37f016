// Walks the short and long items of a HID report descriptor and sums the
// bits of the input and output main items per report id.
#include "dravabp/platform/HidReportDescriptor.h"

#include <map>
#include <vector>

namespace drav {
namespace platform {

namespace {

struct Globals {
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

// Bytes of a report with the given bits, report id byte included.
uint32_t ReportBytes(uint64_t bits) {
    if (bits == 0) return 0;
    uint64_t bytes = (bits + 7) / 8 + 1;
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

}  // namespace

bool ParseHidReportLengths(const uint8_t* descriptor, size_t length, HidReportLengths* out) {
    if (!out || (!descriptor && length > 0)) return false;
    Globals globals;
    std::vector<Globals> stack;
    std::map<uint32_t, uint64_t> inputBits;
    std::map<uint32_t, uint64_t> outputBits;
    size_t pos = 0;
    while (pos < length) {
        uint8_t prefix = descriptor[pos];
        if (prefix == 0xFE) {  // long item: size byte, tag byte, data
            if (pos + 2 >= length) return false;
            size_t size = descriptor[pos + 1];
            if (pos + 3 + size > length) return false;
            pos += 3 + size;
            continue;
        }
        static const size_t kSizes[4] = {0, 1, 2, 4};
        size_t size = kSizes[prefix & 0x03];
        if (pos + 1 + size > length) return false;
        uint32_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value |= static_cast<uint32_t>(descriptor[pos + 1 + i]) << (8 * i);
        uint8_t type = (prefix >> 2) & 0x03;
        uint8_t tag = prefix >> 4;
        if (type == 0) {  // main item
            uint64_t bits = static_cast<uint64_t>(globals.reportSize) * globals.reportCount;
            if (tag == 0x8) inputBits[globals.reportId] += bits;
            if (tag == 0x9) outputBits[globals.reportId] += bits;
        } else if (type == 1) {  // global item
            switch (tag) {
            case 0x7: globals.reportSize = value; break;
            case 0x8: globals.reportId = value; break;
            case 0x9: globals.reportCount = value; break;
            case 0xA: stack.push_back(globals); break;
            case 0xB:
                if (stack.empty()) return false;
                globals = stack.back();
                stack.pop_back();
                break;
            default: break;
            }
        }
        pos += 1 + size;
    }
    HidReportLengths lengths;
    for (const auto& entry : inputBits) {
        uint32_t bytes = ReportBytes(entry.second);
        if (bytes > lengths.input) lengths.input = bytes;
    }
    for (const auto& entry : outputBits) {
        uint32_t bytes = ReportBytes(entry.second);
        if (bytes > lengths.output) lengths.output = bytes;
    }
    *out = lengths;
    return true;
}

}  // namespace platform
}  // namespace drav
