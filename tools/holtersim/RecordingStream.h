// A recording the simulated Holter recorder serves after its stream head:
// deterministic 12-bit values with event and pace mark bits, optional empty
// records inside packets, runs of empty packets between data packets, and
// a final run of empty packets that ends the recording. Every non-empty
// packet's payload is also appended to a side file, so that tests can
// compare a data file's decompressed body with it byte for byte.
#ifndef TOOLS_HOLTERSIM_RECORDINGSTREAM_H
#define TOOLS_HOLTERSIM_RECORDINGSTREAM_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "holtersim/HolterRecorder.h"

namespace holtersim {

constexpr int kEndOfDataPackets = 1920;

struct RecordingPlan {
    int channels = 8;           // recorded channels: 8 (12-byte records) or 3 (9-byte records)
    int dataPackets = 10;       // non-empty packets
    int emptyRecords = 0;       // empty records in every third data packet (from record 5 on)
    int emptyRunEvery = 0;      // after every that many data packets ...
    int emptyRunLength = 0;     // ... a run of this many empty packets (keep below 1920)
    int leadingRun = 0;         // empty packets before the first data packet
    int finalRun = kEndOfDataPackets;  // empty packets after the last data packet
    int eventEvery = 0;         // event bit on channel 1 every that many samples (0: never)
    int paceEvery = 0;          // pace bit on channel 2 every that many samples (0: never)
    std::string sideFile;       // where payloads are appended (empty: nowhere)
};

class RecordingStream {
public:
    explicit RecordingStream(RecordingPlan plan);
    ~RecordingStream();
    RecordingStream(const RecordingStream&) = delete;
    RecordingStream& operator=(const RecordingStream&) = delete;

    // Fills the next stream packet; false once the final run has been served
    // (the recorder then sends nothing more).
    bool Next(uint8_t* packet);
    // Serves this recording after the recorder's stream head; the stream
    // must outlive the recorder's use of it.
    void ServeFrom(HolterRecorder& recorder) {
        recorder.SetStreamSource([this](uint8_t* packet) { return Next(packet); });
    }

    // Payload bytes and samples per channel of one data packet.
    int PayloadBytes() const { return plan_.channels == 8 ? 2040 : 2043; }
    int RecordBytes() const { return plan_.channels == 8 ? 12 : 9; }
    int SamplesPerPacket() const { return plan_.channels == 8 ? 170 : 454; }
    // Samples per channel put into the packets served so far.
    int64_t SamplesServed() const { return sample_; }
    int DataPacketsServed() const { return dataServed_; }

    // The value of one channel at one sample, mark bit included.
    uint16_t Value(int64_t sample, int channel) const;
    // The value before its mark bit is set: a sawtooth of its own period per
    // channel around the zero-signal value 2119, with a little noise.
    static uint16_t Signal(int64_t sample, int channel);

private:
    void FillData(uint8_t* packet);
    bool EmptyRecord(int record) const;

    RecordingPlan plan_;
    std::FILE* side_ = nullptr;
    int dataServed_ = 0;
    int emptyLeft_;       // empty packets still to send in the current run
    bool finalStarted_ = false;
    int64_t sample_ = 0;
};

}  // namespace holtersim

#endif
