// Helpers for driving the filter chain in tests: a converter that leaves
// values as they are and takes the marks from bit 0 of the first (event)
// and second (pace) values, as the recorder's stream carries them.
#ifndef TESTS_HOLTERSOURCE_SUPPORT_CHAINSUPPORT_H
#define TESTS_HOLTERSOURCE_SUPPORT_CHAINSUPPORT_H

#include <cstdint>
#include <vector>

#include "HolterSource/FilterChain.h"
#include "HolterSource/support/SyntheticEcg.h"

namespace ecgtest {

class MarkBitConverter : public pexolin::RecordConverter {
public:
    void ConvertRecord(int16_t* values, int valueCount, bool& event, bool& pace) override {
        event = (values[0] & 1) != 0;
        pace = valueCount > 1 && (values[1] & 1) != 0;
    }
};

// The recording's samples with bit 0 of channel 0 carrying the event marks
// and bit 0 of channel 1 the pace marks.
inline std::vector<int16_t> WithMarkBits(const EcgRecording& rec) {
    std::vector<int16_t> out = rec.samples;
    std::vector<char> pace(static_cast<size_t>(rec.Frames()), 0), event(static_cast<size_t>(rec.Frames()), 0);
    for (int32_t p : rec.paceSamples) pace[static_cast<size_t>(p)] = 1;
    for (int32_t e : rec.eventSamples) event[static_cast<size_t>(e)] = 1;
    for (int n = 0; n < rec.Frames(); ++n) {
        int16_t& v0 = out[static_cast<size_t>(n) * rec.channels];
        v0 = static_cast<int16_t>((v0 & ~1) | event[static_cast<size_t>(n)]);
        if (rec.channels > 1) {
            int16_t& v1 = out[static_cast<size_t>(n) * rec.channels + 1];
            v1 = static_cast<int16_t>((v1 & ~1) | pace[static_cast<size_t>(n)]);
        }
    }
    return out;
}

// Runs the per-sample chain (no blocks, no baseline filter) over frames.
inline std::vector<int16_t> RunChain(pexolin::FilterChain& chain, std::vector<int16_t> frames, int stride,
                                     std::vector<int32_t>* paceList = nullptr,
                                     std::vector<int32_t>* eventList = nullptr) {
    MarkBitConverter converter;
    std::vector<int32_t> pace, event;
    int32_t counter = 0;
    chain.FilterRecords(frames.data(), 0, stride, static_cast<int>(frames.size()), true, counter,
                        paceList ? *paceList : pace, eventList ? *eventList : event, converter);
    return frames;
}

}  // namespace ecgtest

#endif
