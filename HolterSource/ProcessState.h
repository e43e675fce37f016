// The one process-wide state of a read's processing: the buffers and filter
// sets of the coded format, the output channel count, the rate, the chain
// delay, the data format of the read and the coded byte counts. The data
// file's header takes its channel count, rate, format code, byte counts and
// the types of the first channel's filters from here.
#ifndef HOLTERSOURCE_PROCESSSTATE_H
#define HOLTERSOURCE_PROCESSSTATE_H

#include <cstdint>
#include <vector>

#include "HolterSource/FilterChain.h"
#include "HolterSource/SampleCoder.h"

namespace pexolin {

// Data-file format codes; the header stores the code plus 7.
enum DataFormat : int32_t {
    DataFormatNone = 0,
    DataFormatRaw = 0x5678,    // packet payloads in one bzip2 stream, MD5-stamped
    DataFormatCoded = 0x6789,  // filtered channels, coded, with mark lists
};

constexpr int kFilterSlots = 12;

// The host's filter choices and the values that switch each filter off.
constexpr int kBaselineOff = 19;
constexpr int kLowPassOff = 12;
constexpr int kNotchOff = 2;

// The type one filter of a channel was set up with. The filter chain keeps
// its own filter objects per slot in the same order (baseline, low-pass,
// pace blanker, notch, smoothing); each knows its type as this does.
struct FilterSlot {
    int32_t baselineType = kBaselineOff;
    int32_t lowPassType = kLowPassOff;
    int32_t notchType = kNotchOff;
};

struct ProcessState {
    std::vector<int16_t> blockBuffer;    // the block being processed (coded format only)
    std::vector<int16_t> overlapBuffer;  // the tail of the previous block
    FilterSlot filters[kFilterSlots];
    int32_t channelCount = 0;  // channels filtered and written
    int32_t sampleRate = 0;
    int32_t processDelay = 0;  // delay of the whole chain in samples
    int32_t formatCode = DataFormatNone;
    uint32_t codedBytes[kFilterSlots] = {};
    // The filters, pace blankers and smoothing filters of every channel
    // slot, with the mark bookkeeping (coded format).
    FilterChain chain;
    CSampleCoder coders[kFilterSlots];  // one coded stream per output channel

    // The types of the first channel's filters, as the header stores them.
    int32_t BaselineType() const { return filters[0].baselineType; }
    int32_t LowPassType() const { return filters[0].lowPassType; }
    int32_t NotchType() const { return filters[0].notchType; }
};

// The process-wide state, built on first use and kept until unload.
ProcessState& TheProcessState();

// Sets every channel slot's filters up for a read at this rate with the
// host's three choices (passed unchanged; the off values are 19, 12 and 2).
// The read worker calls it once per read, before ReadDeviceData.
void InitFilters(int rate, int notchType, int baselineType, int lowPassType);

}  // namespace pexolin

#endif
