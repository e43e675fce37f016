// The writing side of the coded data format 0x6789: the decoding loop that
// ReadDeviceData runs for that format, the block writer with its overlap
// rule, the trailer with the trimmed mark lists, and the buffers of the
// processing state. Every channel is filtered (FilterChain), coded by its
// own CSampleCoder and fed to a CBeatDetector; after the last block the
// coded channels and the pace, event and beat position lists follow the
// header.
#ifndef HOLTERSOURCE_CODEDWRITER_H
#define HOLTERSOURCE_CODEDWRITER_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "HolterSource/BeatDetector.h"
#include "HolterSource/FilterChain.h"
#include "HolterSource/ProcessState.h"

namespace pexolin {

class CReadDevice;
struct StreamTransfer;
namespace platform {
class NamedFlag;
}

constexpr int kDecodeCapacity = 926160;  // values of one decoding call of the stream reader

// The stream as the coded body reads it: the decoding form of the stream
// reader, its record conversion and its progress report.
class CodedBlockSource : public RecordConverter {
public:
    // Stores the values of the next packets at output + valueCount and
    // advances valueCount: -1 transfer failure, 0 more to read, 1 end.
    virtual int ReadBlock(int& valueCount, int16_t* output) = 0;
    // Reports the samples written so far; true (and outcome 2) when a stop
    // was noticed.
    virtual bool Progress(int samplesWritten, int& outcome) = 0;
};

struct CodedBodyParams {
    int rate = 250;
    int streamChannels = 8;  // 3 or 8
    int outputChannels = 8;  // 3 when converting 8 channels to 3
    uint32_t totalSamples = 0;
    bool convert12To3 = false;
};

struct CodedBodyResult {
    int outcome = 0;            // 1 end, -1 failure, 2 stopped
    uint32_t samplesWritten = 0;
    bool buffersAllocated = false;  // false: nothing was read or written
};

// Runs the whole coded body on a file positioned behind the header. Lists
// A (pace), B (events) and C (beats) are filled with the positions the
// trailer wrote. The block that ends the stream - at the total, at the
// recorder's end of data, on a transfer failure or a stop - is always
// finished: the held-back values are written (never past the total), the
// beat detector flushed and each coder's partial last byte counted.
CodedBodyResult RunCodedBody(ProcessState& state, std::FILE* file, CodedBlockSource& source,
                             const CodedBodyParams& params, std::vector<int32_t>& paceList,
                             std::vector<int32_t>& eventList, std::vector<int32_t>& beatList);

// The coded body of ReadDeviceData on the reader's stream: its decoding
// form, its record conversion and its progress reports (message 0x6789 to
// threadId, each 300 seconds of recording, testing the stop flag).
CodedBodyResult ReadCodedBody(CReadDevice& reader, StreamTransfer& transfer, platform::NamedFlag* stopEvent,
                              uint32_t threadId, std::FILE* file, const CodedBodyParams& params,
                              std::vector<int32_t>& paceList, std::vector<int32_t>& eventList,
                              std::vector<int32_t>& beatList);

// Frees and allocates the block buffer (capacity + overlap + 24 values) and
// the overlap buffer, both zeroed; sets the format code, channels and rate.
bool AllocProcessBuffers(ProcessState& state, int32_t code, int overlapValues, int capacity, int channels, int rate);
// Frees both buffers, zeroes the coded byte counts and resets the coders.
void FreeProcessBuffers(ProcessState& state);

// Codes the written part of the block just processed and feeds it to the
// beat detector (flushed with the last block); gives the frames written.
// With the baseline filter on, a block that is not the last holds back its
// last h values, which the next block writes after filtering them again.
int WriteBlock(ProcessState& state, bool& firstDone, int h, int count, int streamChannels, bool last,
               bool convert12To3, CBeatDetector* beats, int32_t& beatIndex, bool& coderFailed);

// Writes the coded channels (their byte counts into the state) and the
// three lists, trimmed; false when the file did not take every byte.
bool WriteTrailer(ProcessState& state, std::FILE* file, std::vector<int32_t>& paceList,
                  std::vector<int32_t>& eventList, std::vector<int32_t>& beatList, uint32_t samples);

// Shifts every position by the chain delay and drops those that then lie at
// or beyond the samples written.
void TrimMarks(std::vector<int32_t>& list, const ProcessState& state, uint32_t samples);

}  // namespace pexolin

#endif
