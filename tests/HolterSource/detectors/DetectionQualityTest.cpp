// Detection quality on synthetic recordings at all six rates, with R waves
// from 0.25 to 4 mV, with and without noise, baseline wander, mains hum and
// pace spikes: sensitivity and positive predictivity of at least 99.5 % for
// beats within 150 ms, scored after the first five minutes (the learning
// period), and a median position error of at most 20 ms (25 ms at 125 and
// 128 Hz). It holds for the QRS detector alone on the filtered lead, for the
// fused beat list, and for the beat list of the written coded file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "HolterSource/BeatDetector.h"
#include "HolterSource/CodedWriter.h"
#include "HolterSource/support/CodedStream.h"
#include "HolterSource/support/FakeBlockSource.h"
#include "HolterSource/support/SyntheticEcg.h"

using namespace pexolin;

namespace {

constexpr double kLearningSeconds = 300;
constexpr double kRecordingSeconds = 420;

struct QualityCase {
    int rate;
    int channels;
    double amplitudeMv;
    bool disturbed;  // noise, wander, hum and pace
};

void ExpectQuality(const char* what, const std::vector<int32_t>& reference, const std::vector<int32_t>& detected,
                   int rate, int32_t frames) {
    SCOPED_TRACE(what);
    ecgtest::DetectionScore s = ecgtest::ScoreDetections(reference, detected, rate,
                                                         static_cast<int32_t>(kLearningSeconds * rate), frames - rate);
    EXPECT_GE(s.Sensitivity(), 0.995) << s.falseNegatives << " missed of " << s.truePositives + s.falseNegatives;
    EXPECT_GE(s.PositivePredictivity(), 0.995) << s.falsePositives << " false";
    EXPECT_LE(s.medianErrorMs, rate < 250 ? 25.0 : 20.0);
    std::printf("%-6s %3d Hz: Se %.4f +P %.4f median %.1f ms (%d beats)\n", what, rate, s.Sensitivity(),
                s.PositivePredictivity(), s.medianErrorMs, s.truePositives + s.falseNegatives);
}

}  // namespace

// One program run per rate, so that the rates run side by side.
class DetectionQuality : public testing::TestWithParam<int> {};

TEST_P(DetectionQuality, QrsDetectorFusedBeatsAndFileBeats) {
    // Each rate: one clean and one disturbed recording, 3 and 8 channels,
    // the amplitudes 0.25, 1 and 4 mV spread over the rates.
    const int rates[] = {125, 128, 250, 256, 500, 512};
    const int i = static_cast<int>(std::find(rates, rates + 6, GetParam()) - rates);
    const QualityCase cases[] = {
        {rates[i], i % 2 ? 8 : 3, i % 3 == 0 ? 0.25 : i % 3 == 1 ? 1.0 : 4.0, false},
        {rates[i], i % 2 ? 3 : 8, i % 3 == 0 ? 4.0 : i % 3 == 1 ? 0.25 : 1.0, true},
    };
    for (const QualityCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, " << c.amplitudeMv << " mV"
                                        << (c.disturbed ? ", disturbed" : ""));
        ecgtest::EcgOptions o;
        o.rate = c.rate;
        o.channels = c.channels;
        o.seconds = kRecordingSeconds;
        o.amplitudeMv = c.amplitudeMv;
        o.noise = o.wander = o.pace = c.disturbed;
        o.humHz = c.disturbed ? 50 : 0;
        o.heartRate = c.disturbed ? 95 : 62;
        o.seed = static_cast<uint32_t>(c.rate * 7 + c.channels);
        ecgtest::EcgRecording rec = ecgtest::MakeEcg(o);
        std::vector<uint16_t> values = ecgtest::ToRecorderValues(rec);
        const int32_t frames = rec.Frames();

        int d = 0;
        // The chain as the file writes it: baseline filter on, 50 Hz notch,
        // middle low-pass.
        std::vector<int16_t> out = ecgtest::WholeChainOutput(values, c.channels, c.channels, false, c.rate, 0, 1, 5, &d);
        std::vector<int32_t> reference;
        for (int32_t r : rec.rPeaks) reference.push_back(r + d);

        // The QRS detector alone on the first analysis lead.
        std::vector<int32_t> none;
        CBeatDetector fused(none, c.rate, c.channels);
        CRhythm2 single;
        single.Reset();
        std::vector<int32_t> alone;
        for (int32_t n = 0; n < frames; ++n) {
            const int16_t* record = &out[static_cast<size_t>(n) * c.channels];
            single.AddSample(GetLeadValue(fused.AnalysisLead(0), record, c.channels), n, false);
            while (single.Fill() > 0) {
                alone.push_back(single.Front());
                single.PopFront();
            }
        }
        ExpectQuality("alone", reference, alone, c.rate, frames);

        // The fused list of the three leads.
        std::vector<int32_t> beats;
        {
            CBeatDetector detector(beats, c.rate, c.channels);
            for (int32_t n = 0; n < frames; ++n) detector.AddSample(&out[static_cast<size_t>(n) * c.channels], c.channels, n);
            detector.Flush();
        }
        ExpectQuality("fused", reference, beats, c.rate, frames);

        // The written file's list, whose positions carry D once more.
        InitFilters(c.rate, 0, 1, 5);
        ecgtest::FakeBlockSource source(values, c.channels, c.channels == 8 ? 681 : 680);
        CodedBodyParams params;
        params.rate = c.rate;
        params.streamChannels = params.outputChannels = c.channels;
        params.totalSamples = 24u * 3600 * c.rate;
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::vector<int32_t> pace, events, fileBeats;
        CodedBodyResult result = RunCodedBody(TheProcessState(), file, source, params, pace, events, fileBeats);
        std::fclose(file);
        ASSERT_EQ(result.outcome, 1);
        EXPECT_EQ(result.samplesWritten, static_cast<uint32_t>(frames));
        std::vector<int32_t> shifted;
        for (int32_t r : reference) shifted.push_back(r + d);
        ExpectQuality("file", shifted, fileBeats, c.rate, frames);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRate, DetectionQuality, testing::Values(125, 128, 250, 256, 500, 512));
