// The coded data format written from a stream served block by block:
// {8 channels, 3 channels, 8 converted to 3} x {baseline filter on, off} x
// {ending at the total, the recorder's end of data (also at a block edge),
// a stop, a transfer failure}. Each file is read back with the test's own
// decoder: header fields, the sample count, the decoded signal against the
// chain's output over the whole recording, and the three position lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HolterSource/CodedWriter.h"
#include "HolterSource/DataFile.h"
#include "HolterSource/support/CodedStream.h"
#include "HolterSource/support/FakeBlockSource.h"
#include "HolterSource/support/SyntheticEcg.h"

using namespace pexolin;

namespace {

// Runs RunCodedBody on recordings handed over by a fake block source and checks the result
// structure, and in the main test also the file it leaves. The filter settings live in one
// process-wide state, so each test calls InitFilters first and takes the delay D from that state
// when it needs it. In the main test the body goes in behind a gap left for the header.
// WriteHeader fills the gap once the list sizes and sample count are known, and the whole file is
// then decoded and compared with values worked out here.
enum class Ending { AtTotal, EndOfData, EndAtBlockEdge, Stop, Failure };

struct WriterCase {
    const char* name;
    int streamChannels;
    bool convert;
    int baseline;  // 19 is off
    Ending ending;
};

std::string ReadAll(std::FILE* file) {
    // The rewind goes back to the header, and it is also the repositioning that C asks for between
    // writing and reading one stream. Appending n bytes rather than the whole buffer keeps a short
    // last piece exact.
    std::string bytes;
    std::rewind(file);
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    return bytes;
}

// Runs the coded body into a new file behind its header, writes the header
// and gives the file's bytes (empty when a step failed).
std::string WriteCodedFile(ProcessState& state, CodedBlockSource& source, const CodedBodyParams& params,
                           CodedBodyResult& result) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return {};
    const int headerSize = datafile::CodedHeaderSize(params.outputChannels);
    std::vector<int32_t> pace, events, beats;
    bool ok = std::fseek(file, headerSize, SEEK_SET) == 0;
    if (ok) result = RunCodedBody(state, file, source, params, pace, events, beats);
    ok = ok && WriteHeader(state, file, static_cast<uint32_t>(pace.size()), static_cast<uint32_t>(events.size()),
                           static_cast<uint32_t>(beats.size()), result.samplesWritten, headerSize, 0,
                           params.convert12To3, false);
    std::string bytes = ok ? ReadAll(file) : std::string();
    std::fclose(file);
    return bytes;
}

// Pace marks as the chain lists them: the first record of a run of pace
// bits that begins a debounce length after the previous bit, listed once the
// bit has been absent for a debounce length.
std::vector<int32_t> ExpectedPace(const std::vector<int32_t>& paceSamples, int frames, int debounce) {
    // With a debounce of 10 and bits at 20, 21 and 25, record 20 becomes pending. The bits at 21
    // and 25 only reset the gap, and 20 is listed at record 35, the tenth without a bit. If the
    // recording had just 35 frames, the mark would not be listed.
    std::vector<char> bit(static_cast<size_t>(frames), 0);
    for (int32_t p : paceSamples)
        if (p < frames) bit[static_cast<size_t>(p)] = 1;
    std::vector<int32_t> list;
    int gap = 0;
    // Zero can stand for "nothing pending" because the gap also starts at 0: with a debounce above
    // 0, a bit in record 0 comes too early to be taken.
    int32_t pending = 0;
    for (int n = 0; n < frames; ++n) {
        if (bit[static_cast<size_t>(n)]) {
            if (gap >= debounce) pending = n;
            gap = 0;
        } else if (++gap >= debounce && pending) {
            list.push_back(pending);
            pending = 0;
        }
    }
    return list;
}

std::vector<int32_t> Shifted(const std::vector<int32_t>& list, int delay, uint32_t samples) {
    std::vector<int32_t> out;
    // The cut is made on the shifted position: with 1000 samples and a delay of 100, 899 becomes
    // 999 and stays, while 900 becomes 1000 and is dropped. The cast avoids comparing a signed
    // with an unsigned number.
    for (int32_t p : list)
        if (p + delay < static_cast<int64_t>(samples)) out.push_back(p + delay);
    return out;
}

}  // namespace

TEST(CodedWriter, WritesTheCodedFormatForEveryLayoutFilterAndEnding) {
    const WriterCase cases[] = {
        {"8 channels, baseline on, at total", 8, false, 1, Ending::AtTotal},
        {"8 channels, baseline on, end of data", 8, false, 1, Ending::EndOfData},
        {"8 channels, baseline on, end at a block edge", 8, false, 1, Ending::EndAtBlockEdge},
        {"8 channels, baseline on, stop", 8, false, 1, Ending::Stop},
        {"8 channels, baseline on, transfer failure", 8, false, 1, Ending::Failure},
        {"8 channels, baseline off, at total", 8, false, 19, Ending::AtTotal},
        {"8 channels, baseline off, end of data", 8, false, 19, Ending::EndOfData},
        {"8 channels, baseline off, stop", 8, false, 19, Ending::Stop},
        {"3 channels, baseline on, at total", 3, false, 1, Ending::AtTotal},
        {"3 channels, baseline on, end of data", 3, false, 1, Ending::EndOfData},
        {"3 channels, baseline on, stop", 3, false, 1, Ending::Stop},
        {"3 channels, baseline off, at total", 3, false, 19, Ending::AtTotal},
        {"3 channels, baseline off, end of data", 3, false, 19, Ending::EndOfData},
        {"3 channels, baseline off, stop", 3, false, 19, Ending::Stop},
        {"12 to 3, baseline on, at total", 8, true, 1, Ending::AtTotal},
        {"12 to 3, baseline on, end of data", 8, true, 1, Ending::EndOfData},
        {"12 to 3, baseline on, stop", 8, true, 1, Ending::Stop},
        {"12 to 3, baseline off, at total", 8, true, 19, Ending::AtTotal},
        {"12 to 3, baseline off, end of data", 8, true, 19, Ending::EndOfData},
        {"12 to 3, baseline off, stop", 8, true, 19, Ending::Stop},
    };
    const int rate = 250;
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int sc = c.streamChannels;
        const int outputs = c.convert ? 3 : sc;
        const int packetsPerCall = sc == 8 ? 20 : 8;
        const int framesPerCall = packetsPerCall * (sc == 8 ? 170 : 454);
        ecgtest::EcgOptions o;
        o.rate = rate;
        o.channels = sc;
        o.seconds = c.ending == Ending::EndAtBlockEdge ? 4.0 * framesPerCall / rate : 70;
        o.noise = o.wander = o.pace = true;
        o.humHz = 50;
        ecgtest::EcgRecording rec = ecgtest::MakeEcg(o);
        for (int s = 3; s * rate + 11 < rec.Frames(); s += 7) rec.eventSamples.push_back(s * rate + 11);
        std::vector<uint16_t> values = ecgtest::ToRecorderValues(rec);
        const int frames = rec.Frames();

        ProcessState& state = TheProcessState();
        InitFilters(rate, 0, c.baseline, 3);
        ecgtest::FakeBlockSource source(values, sc, packetsPerCall);
        source.convert12To3 = c.convert;
        if (c.ending == Ending::Stop) source.stopAfterCalls = 3;
        if (c.ending == Ending::Failure) source.end = ecgtest::StreamEnd::TransferFailure;
        CodedBodyParams params;
        params.rate = rate;
        params.streamChannels = sc;
        params.outputChannels = outputs;
        params.convert12To3 = c.convert;
        params.totalSamples = c.ending == Ending::AtTotal ? 50 * rate : 24u * 3600 * rate;

        const int headerSize = datafile::CodedHeaderSize(outputs);
        CodedBodyResult result;
        std::string bytes = WriteCodedFile(state, source, params, result);
        ASSERT_TRUE(result.buffersAllocated);

        uint32_t expectedSamples = c.ending == Ending::AtTotal ? 50u * rate
                                   : c.ending == Ending::Stop  ? 3u * framesPerCall
                                                              : static_cast<uint32_t>(frames);
        int expectedOutcome = c.ending == Ending::Stop ? 2 : c.ending == Ending::Failure ? -1 : 1;
        EXPECT_EQ(result.outcome, expectedOutcome);
        EXPECT_EQ(result.samplesWritten, expectedSamples);

        ecgtest::CodedFile f = ecgtest::DecodeCodedFile(bytes);
        ASSERT_EQ(f.error, "");
        EXPECT_EQ(f.channels, outputs);
        EXPECT_EQ(f.rate, rate);
        EXPECT_EQ(f.headerSize, headerSize);
        EXPECT_EQ(f.formatWord, 0x6790);
        EXPECT_EQ(f.samples, expectedSamples);
        EXPECT_EQ(f.flags, 0x10 | (c.convert ? 0x08 : 0));
        EXPECT_EQ(f.baselineType, c.baseline);
        EXPECT_EQ(f.lowPassType, 3);
        EXPECT_EQ(f.notchType, 0);
        const int leads[] = {outputs == 3 ? 0 : 1, outputs == 3 ? 1 : 7, outputs == 3 ? 2 : 10};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(f.leads[i], leads[i]);

        // The decoded signal is the chain's output, quantised; with the
        // baseline filter on, blocks see their neighbours only 5 s deep.
        std::vector<int16_t> whole = ecgtest::WholeChainOutput(values, sc, outputs, c.convert, rate, 0, c.baseline, 3);
        const int tolerance = c.baseline == 19 ? 0 : 1;
        int worst = 0;
        for (int ch = 0; ch < outputs; ++ch) {
            for (uint32_t n = 0; n < f.samples; ++n) {
                // The end of a recording cut short is filtered back from its own end.
                if (c.baseline != 19 && c.ending != Ending::EndOfData && c.ending != Ending::EndAtBlockEdge &&
                    n + 5 * rate >= f.samples)
                    break;
                int expected = ecgtest::QuantiseFifth(whole[static_cast<size_t>(n) * outputs + ch]);
                worst = std::max(worst, std::abs(f.quantised[static_cast<size_t>(ch)][n] - expected));
            }
        }
        EXPECT_LE(worst, tolerance);

        // Positions: every list in order, shifted by D and cut at the samples.
        const int d = state.processDelay;
        const int framesRead = std::min<int>(frames, c.ending == Ending::Stop ? 3 * framesPerCall : frames);
        std::vector<int32_t> readEvents;
        for (int32_t e : rec.eventSamples)
            if (e < framesRead) readEvents.push_back(e);
        EXPECT_EQ(f.events, Shifted(readEvents, d, f.samples));
        EXPECT_EQ(f.pace, Shifted(ExpectedPace(rec.paceSamples, framesRead, state.chain.DebounceLength()), d,
                                  f.samples));
        EXPECT_FALSE(f.pace.empty());
        // Beats lie at the R waves of the written signal (R + D), plus the
        // D every list gets.
        std::vector<int32_t> reference;
        for (int32_t r : rec.rPeaks) reference.push_back(r + 2 * d);
        ecgtest::DetectionScore score = ecgtest::ScoreDetections(reference, f.beats, rate, 12 * rate,
                                                                 static_cast<int32_t>(f.samples) - rate);
        EXPECT_GE(score.Sensitivity(), 0.95);
        EXPECT_GE(score.PositivePredictivity(), 0.95);
        for (size_t i = 1; i < f.beats.size(); ++i) EXPECT_GE(f.beats[i] - f.beats[i - 1], 37);
    }
}

TEST(CodedWriter, StreamEndingJustPastTheTotalStopsAtTheTotal) {
    // The last block also writes the five seconds the block before it held
    // back. A stream that ends less than those five seconds past the total
    // never trips the total test, so without a cut the tail went out in
    // full: a one-hour recorder at 125 Hz wrote 450,250 samples of a
    // 3,602-second stream.
    struct Case {
        const char* name;
        int rate;
        int streamChannels;
        int baseline;  // 19 is off
        int pastFrames;
        Ending ending;
    } cases[] = {
        {"125 Hz, 2 s past, end of data", 125, 8, 1, 250, Ending::EndOfData},
        {"125 Hz, 1 sample past, end of data", 125, 8, 1, 1, Ending::EndOfData},
        {"500 Hz, 3 channels, 5 s less a sample past", 500, 3, 1, 2499, Ending::EndOfData},
        {"250 Hz, 2 s past, transfer failure", 250, 8, 1, 500, Ending::Failure},
        {"250 Hz, 2 s past, stop", 250, 8, 1, 500, Ending::Stop},
        {"250 Hz, 3 channels, 1 s past, stop", 250, 3, 1, 250, Ending::Stop},
        {"250 Hz, baseline off, 2 s past, end of data", 250, 8, 19, 500, Ending::EndOfData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int sc = c.streamChannels;
        const int packetsPerCall = sc == 8 ? 20 : 8;
        const int framesPerCall = packetsPerCall * (sc == 8 ? 170 : 454);
        const int stopCall = 12;
        // A stop is noticed after a whole call, so there the total lies just
        // below the frames of the calls read.
        const uint32_t total = c.ending == Ending::Stop ? static_cast<uint32_t>(stopCall * framesPerCall - c.pastFrames)
                                                        : static_cast<uint32_t>(60 * c.rate);
        ecgtest::EcgOptions o;
        o.rate = c.rate;
        o.channels = sc;
        o.seconds = c.ending == Ending::Stop ? (stopCall + 3.0) * framesPerCall / c.rate
                                             : static_cast<double>(total + c.pastFrames) / c.rate;
        o.noise = o.pace = true;
        ecgtest::EcgRecording rec = ecgtest::MakeEcg(o);
        for (int s = 1; s * c.rate < rec.Frames(); ++s) rec.eventSamples.push_back(s * c.rate - 1);
        std::vector<uint16_t> values = ecgtest::ToRecorderValues(rec);

        ProcessState& state = TheProcessState();
        InitFilters(c.rate, 0, c.baseline, 3);
        ecgtest::FakeBlockSource source(values, sc, packetsPerCall);
        if (c.ending == Ending::Stop) source.stopAfterCalls = stopCall;
        if (c.ending == Ending::Failure) source.end = ecgtest::StreamEnd::TransferFailure;
        CodedBodyParams params;
        params.rate = c.rate;
        params.streamChannels = params.outputChannels = sc;
        params.totalSamples = total;

        CodedBodyResult result;
        std::string bytes = WriteCodedFile(state, source, params, result);

        EXPECT_EQ(result.outcome, c.ending == Ending::Stop ? 2 : c.ending == Ending::Failure ? -1 : 1);
        EXPECT_EQ(result.samplesWritten, total);
        ecgtest::CodedFile f = ecgtest::DecodeCodedFile(bytes);
        // The file ends where the lists end, and each coded channel holds
        // the total's values and no more.
        ASSERT_EQ(f.error, "");
        EXPECT_EQ(f.samples, total);
        for (size_t ch = 0; ch < f.codedBytes.size(); ++ch) EXPECT_EQ((f.bitsUsed[ch] + 7) / 8, f.codedBytes[ch]);
        EXPECT_FALSE(f.events.empty());
        for (int32_t e : f.events) EXPECT_LT(e, static_cast<int32_t>(total));
        for (int32_t b : f.beats) EXPECT_LT(b, static_cast<int32_t>(total));
    }
}

TEST(CodedWriter, MarksAtTheEndAreTrimmed) {
    ProcessState& state = TheProcessState();
    InitFilters(500, 0, 1, 3);
    // The delay depends on the filters, so the list is built after InitFilters. Its third and
    // fourth entries land on 999 and 1000, one on each side of the limit: the first is kept, the
    // second goes, as does 2000.
    std::vector<int32_t> list = {0, 5, 1000 - state.processDelay - 1, 1000 - state.processDelay, 2000};
    TrimMarks(list, state, 1000);
    EXPECT_EQ(list, (std::vector<int32_t>{state.processDelay, 5 + state.processDelay, 999}));
}

TEST(CodedWriter, FirstBlockThatIsTheLastLosesNothing) {
    // A recording shorter than one block, read to its total with the
    // baseline filter on: nothing was held back, so all of it is written.
    const int rate = 500;
    ecgtest::EcgOptions o;
    o.rate = rate;
    o.channels = 3;
    o.seconds = 20;
    std::vector<uint16_t> values = ecgtest::ToRecorderValues(ecgtest::MakeEcg(o));
    InitFilters(rate, 0, 1, 3);
    // At 454 frames a packet, one call could bring 308720 frames, far more than the 10000 of the
    // recording, so the first block is also the last. The total of 7500 then cuts inside it.
    ecgtest::FakeBlockSource source(values, 3, 680);
    CodedBodyParams params;
    params.rate = rate;
    params.streamChannels = params.outputChannels = 3;
    params.totalSamples = 15 * rate;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::vector<int32_t> a, b, c;
    CodedBodyResult result = RunCodedBody(TheProcessState(), file, source, params, a, b, c);
    EXPECT_EQ(result.outcome, 1);
    EXPECT_EQ(result.samplesWritten, 15u * rate);
    std::fclose(file);
}

TEST(CodedWriter, FiltersFollowTheStreamRate) {
    // The filters are set for 250 Hz on purpose while the stream runs at 500. RunCodedBody has to
    // set the chain up again for the stream's rate and keep the chosen low pass type 12.
    InitFilters(250, 0, 19, 12);
    ProcessState& state = TheProcessState();
    ecgtest::EcgOptions o;
    o.rate = 500;
    o.channels = 3;
    o.seconds = 8;
    ecgtest::FakeBlockSource source(ecgtest::ToRecorderValues(ecgtest::MakeEcg(o)), 3, 680);
    CodedBodyParams params;
    params.rate = 500;
    params.streamChannels = params.outputChannels = 3;
    params.totalSamples = 3600 * 500;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::vector<int32_t> a, b, c;
    CodedBodyResult result = RunCodedBody(state, file, source, params, a, b, c);
    std::fclose(file);
    EXPECT_EQ(result.outcome, 1);
    EXPECT_EQ(state.chain.Rate(), 500);
    // The delay is expected in samples at 500 Hz, 144 in all, so a chain left at 250 Hz would show
    // here as well as in Rate().
    EXPECT_EQ(state.processDelay, 125 + 10 + 9);
    EXPECT_EQ(state.LowPassType(), 12);
}

TEST(CodedWriter, StreamWithoutABlockGeometryIsRefusedBeforeReading) {
    InitFilters(250, 0, 1, 3);
    struct Case {
        // The pairs cover a channel count without a packet layout, no channels at all, more
        // outputs than the stream has, and no outputs.
        int streamChannels, outputChannels;
    } cases[] = {{5, 5}, {0, 0}, {3, 8}, {8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outputChannels << " of " << c.streamChannels);
        ecgtest::FakeBlockSource source({}, 3, 1);
        CodedBodyParams params;
        params.rate = 250;
        params.streamChannels = c.streamChannels;
        params.outputChannels = c.outputChannels;
        std::vector<int32_t> a, b, beats;
        // The file is null, so the refusal has to come before anything is written as well as
        // before the first call to the source.
        CodedBodyResult result = RunCodedBody(TheProcessState(), nullptr, source, params, a, b, beats);
        EXPECT_FALSE(result.buffersAllocated);
        EXPECT_EQ(source.calls, 0);
    }
}
