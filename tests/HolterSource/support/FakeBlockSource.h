// A stream of recorder values served block by block as the decoding form of
// the stream reader serves it, with the recorder's record conversion
// (scaling around 2119, event and pace bits, limb leads or the 12-to-3
// conversion) written from the stream format for the tests.
#ifndef TESTS_HOLTERSOURCE_SUPPORT_FAKEBLOCKSOURCE_H
#define TESTS_HOLTERSOURCE_SUPPORT_FAKEBLOCKSOURCE_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "HolterSource/CodedWriter.h"

namespace ecgtest {

enum class StreamEnd { EndOfData, TransferFailure };

class FakeBlockSource : public pexolin::CodedBlockSource {
public:
    FakeBlockSource(std::vector<uint16_t> values, int channels, int packetsPerCall)
        : m_values(std::move(values)), m_channels(channels) {
        int perPacket = channels == 8 ? 1360 : 1362;
        m_valuesPerCall = perPacket * packetsPerCall;
    }
    StreamEnd end = StreamEnd::EndOfData;
    int stopAfterCalls = -1;  // Progress reports a stop after this many calls
    bool convert12To3 = false;
    bool paceMarks = true;
    int calls = 0;

    int ReadBlock(int& valueCount, int16_t* output) override {
        ++calls;
        size_t left = m_values.size() - m_next;
        size_t take = std::min(left, static_cast<size_t>(m_valuesPerCall));
        for (size_t i = 0; i < take; ++i) output[valueCount + static_cast<int>(i)] = static_cast<int16_t>(m_values[m_next + i]);
        valueCount += static_cast<int>(take);
        m_next += take;
        if (take == static_cast<size_t>(m_valuesPerCall) && m_next < m_values.size()) return 0;
        if (take == static_cast<size_t>(m_valuesPerCall) && !m_endSent) {
            // A full call that happens to reach the end: the end comes with
            // the next call, which brings nothing.
            m_endSent = true;
            return 0;
        }
        return end == StreamEnd::EndOfData ? 1 : -1;
    }
    bool Progress(int, int& outcome) override {
        if (stopAfterCalls >= 0 && calls >= stopAfterCalls) {
            outcome = 2;
            return true;
        }
        return false;
    }
    void ConvertRecord(int16_t* values, int n, bool& event, bool& pace) override {
        event = (values[0] & 1) != 0;
        pace = paceMarks && n > 1 && (values[1] & 1) != 0;
        int16_t scaled[8];
        for (int i = 0; i < n; ++i) scaled[i] = static_cast<int16_t>((values[i] - 2119) * 17875.0 / 4352.0);
        for (int i = 0; i < n; ++i) values[i] = scaled[i];
        if (m_channels != 8) return;
        if (convert12To3) {
            values[0] = static_cast<int16_t>(scaled[7] - scaled[2]);
            values[1] = static_cast<int16_t>(scaled[5] - scaled[3]);
            values[2] = static_cast<int16_t>(scaled[6] - scaled[4]);
        } else {
            int16_t a = scaled[0], b = scaled[1];
            values[0] = static_cast<int16_t>(b - a);
            values[1] = static_cast<int16_t>(-b - 2 * a);
        }
    }

private:
    std::vector<uint16_t> m_values;
    int m_channels;
    int m_valuesPerCall;
    size_t m_next = 0;
    bool m_endSent = false;
};

// The chain's output of a whole recording of recorder values, filtered as
// one first block (its lead-in, then every record): outputs values per
// frame. delay, when given, receives the chain delay D.
inline std::vector<int16_t> WholeChainOutput(const std::vector<uint16_t>& values, int streamChannels, int outputs,
                                             bool convert12To3, int rate, int notch, int baseline, int lowPass,
                                             int* delay = nullptr) {
    pexolin::FilterChain chain;
    chain.Init(rate, notch, baseline, lowPass);
    chain.SetOutputChannels(outputs);
    if (delay) *delay = chain.ProcessDelay();
    const int h = rate * streamChannels * 5;
    std::vector<int16_t> block(static_cast<size_t>(h) + values.size() + 24), overlap(static_cast<size_t>(2 * h));
    for (size_t i = 0; i < values.size(); ++i) block[static_cast<size_t>(h) + i] = static_cast<int16_t>(values[i]);
    FakeBlockSource converter({}, streamChannels, 1);
    converter.convert12To3 = convert12To3;
    std::vector<int32_t> pace, events;
    int32_t counter = 0;
    chain.ProcessBlock(block.data(), overlap.data(), static_cast<int>(values.size()), streamChannels, h, false,
                       counter, pace, events, converter);
    std::vector<int16_t> out;
    for (size_t f = 0; f < values.size() / streamChannels; ++f)
        for (int c = 0; c < outputs; ++c) out.push_back(block[static_cast<size_t>(h) + f * streamChannels + c]);
    return out;
}

}  // namespace ecgtest

#endif
