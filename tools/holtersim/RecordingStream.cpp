// The simulated recorder's recording: stream packets made on demand.
#include "holtersim/RecordingStream.h"

#include <cstdint>
#include <cstring>

namespace holtersim {

namespace {

// Generates the recording packet by packet. Next chooses between an all-0xFF empty packet and a
// data packet, and FillData packs the latter from Value, which adds mark bits to Signal. Values
// depend on the sample number, channel and plan alone, so equal plans give equal streams. The
// position is kept in dataServed_, emptyLeft_ and sample_.
constexpr int kFirstEmptyRecord = 5;  // record 0 never is: it would make the packet look empty

// Two 12-bit values into one group of three bytes.
void PackGroup(uint8_t* group, uint16_t first, uint16_t second) {
    // The low bytes come first and the two high nibbles share the third: 0xABC and 0x123 become BC
    // 23 1A.
    group[0] = static_cast<uint8_t>(first);
    group[1] = static_cast<uint8_t>(second);
    group[2] = static_cast<uint8_t>(((first >> 8) & 0x0F) | ((second >> 8) << 4));
}

}  // namespace

RecordingStream::RecordingStream(RecordingPlan plan) : plan_(std::move(plan)), emptyLeft_(plan_.leadingRun) {
    if (plan_.channels != 3) plan_.channels = 8;
    // Opening truncates an earlier file; if it fails, side_ stays null and payloads are not saved.
    if (!plan_.sideFile.empty()) side_ = std::fopen(plan_.sideFile.c_str(), "wb");
}

RecordingStream::~RecordingStream() {
    if (side_ != nullptr) std::fclose(side_);
}

uint16_t RecordingStream::Signal(int64_t sample, int channel) {
    const int period = 300 + 37 * channel;
    // In 32 bits while the count fits (days of recording): the 64-bit
    // division would make the simulator the slowest part of a fast read.
    const int phase = sample >= 0 && sample <= INT32_MAX ? static_cast<int32_t>(sample) % period
                                                         : static_cast<int>(sample % period);
    uint32_t noise = static_cast<uint32_t>(sample * 2654435761u) ^ static_cast<uint32_t>(channel * 40503u);
    noise = (noise >> 13) & 7;
    return static_cast<uint16_t>(2119 - 150 + phase + static_cast<int>(noise));
}

uint16_t RecordingStream::Value(int64_t sample, int channel) const {
    // Bit 0 is cleared to carry the mark; sample 0 is marked whenever the interval is positive.
    uint16_t value = Signal(sample, channel) & 0xFFE;
    if (channel == 0 && plan_.eventEvery > 0 && sample % plan_.eventEvery == 0) value |= 1;
    if (channel == 1 && plan_.paceEvery > 0 && sample % plan_.paceEvery == 0) value |= 1;
    return value;
}

bool RecordingStream::EmptyRecord(int record) const {
    // dataServed_ does not yet count the packet being filled, so this picks the second, fifth,
    // eighth and so on.
    return plan_.emptyRecords > 0 && dataServed_ % 3 == 1 && record >= kFirstEmptyRecord &&
           record < kFirstEmptyRecord + plan_.emptyRecords;
}

void RecordingStream::FillData(uint8_t* packet) {
    const int records = PayloadBytes() / RecordBytes();
    const int samplesPerRecord = plan_.channels == 8 ? 1 : 2;
    for (int r = 0; r < records; ++r) {
        uint8_t* record = packet + r * RecordBytes();
        if (EmptyRecord(r)) {
            std::memset(record, 0xFF, RecordBytes());
            // sample_ stands still here, so the signal continues without a gap in the next
            // non-empty record.
            continue;
        }
        uint16_t values[8];
        int n = 0;
        for (int s = 0; s < samplesPerRecord; ++s, ++sample_)
            for (int c = 0; c < plan_.channels; ++c) values[n++] = Value(sample_, c);
        for (int g = 0; g < n / 2; ++g) PackGroup(record + 3 * g, values[2 * g], values[2 * g + 1]);
    }
    if (side_ != nullptr) {
        // Empty records are written too; the zero bytes after the payload are not.
        std::fwrite(packet, 1, PayloadBytes(), side_);
        std::fflush(side_);
    }
}

bool RecordingStream::Next(uint8_t* packet) {
    std::memset(packet, 0, kPacketBytes);
    if (emptyLeft_ == 0 && dataServed_ >= plan_.dataPackets) {
        // The final run starts once; when it is used up, this ends the stream for good.
        if (finalStarted_) return false;
        finalStarted_ = true;
        emptyLeft_ = plan_.finalRun;
        if (emptyLeft_ == 0) return false;
    }
    if (emptyLeft_ > 0) {
        --emptyLeft_;
        std::memset(packet, 0xFF, kPacketBytes);
        return true;
    }
    FillData(packet);
    ++dataServed_;
    // No run follows the last data packet, as the final run takes over there. With 1000 packets
    // and a run every 100, nine runs are sent.
    if (plan_.emptyRunEvery > 0 && dataServed_ % plan_.emptyRunEvery == 0 && dataServed_ < plan_.dataPackets)
        emptyLeft_ = plan_.emptyRunLength;
    return true;
}

}  // namespace holtersim
