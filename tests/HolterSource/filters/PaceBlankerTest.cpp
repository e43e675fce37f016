// The pace blanker and the smoothing filter: a pure delay without pace
// marks; a pace spike removed from what the middle stages see and restored
// at the chain's end, on flat and sloped baselines, also across a middle
// delay; the smoothing filter's priming and flatness rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "HolterSource/PaceBlanker.h"

using pexolin::CPaceBlanker;
using pexolin::CSmoothFilter;

namespace {

const int kRates[] = {125, 128, 250, 256, 500, 512};

struct BlankRun {
    std::vector<int16_t> middle;  // what the stages between Mark and Correct see
    std::vector<int16_t> out;
    int queuePeak = 0;
    int queuedAtEnd = 0;
    int lead = 0;  // how far Mark went ahead of Correct
};

// Mark, a pure delay of d samples standing for the middle stages, Correct:
// sample by sample, or (inRuns) as the chain drives it with the low-pass
// on, Mark going ahead by a run of RunLength() samples.
BlankRun RunBlanker(int rate, int d, const std::vector<int16_t>& x, const std::vector<char>& pace,
                    bool inRuns = false) {
    CPaceBlanker blanker;
    blanker.Init(rate, pexolin::PaceWindow(rate) + d);
    std::deque<int16_t> delay(static_cast<size_t>(d), 0);
    BlankRun run;
    const size_t step = inRuns ? static_cast<size_t>(blanker.RunLength()) : 1;
    run.lead = static_cast<int>(step) - 1;
    for (size_t n = 0; n < x.size(); n += step) {
        const size_t count = std::min(step, x.size() - n);
        std::vector<int16_t> v(x.begin() + static_cast<std::ptrdiff_t>(n),
                               x.begin() + static_cast<std::ptrdiff_t>(n + count));
        std::vector<uint8_t> marks(pace.begin() + static_cast<std::ptrdiff_t>(n),
                                   pace.begin() + static_cast<std::ptrdiff_t>(n + count));
        if (inRuns)
            blanker.MarkRun(v.data(), static_cast<int>(count), 1, marks.data());
        else
            blanker.Mark(v[0], marks[0] != 0);
        for (int16_t& value : v) {
            run.middle.push_back(value);
            delay.push_back(value);
            value = delay.front();
            delay.pop_front();
        }
        if (inRuns)
            blanker.CorrectRun(v.data(), static_cast<int>(count), 1);
        else
            blanker.Correct(v[0]);
        run.out.insert(run.out.end(), v.begin(), v.end());
        run.queuePeak = std::max(run.queuePeak, blanker.QueuePeak());
    }
    run.queuedAtEnd = blanker.QueuedCorrections();
    return run;
}

}  // namespace

TEST(PaceBlanker, WithoutPaceItIsAPureDelay) {
    for (int rate : kRates) {
        SCOPED_TRACE(rate);
        int w = pexolin::PaceWindow(rate);
        std::vector<int16_t> x(500);
        for (size_t n = 0; n < x.size(); ++n) x[n] = static_cast<int16_t>(n * 37 % 2001 - 1000);
        BlankRun run = RunBlanker(rate, 7, x, std::vector<char>(x.size(), 0));
        for (size_t n = 0; n < x.size(); ++n) {
            ASSERT_EQ(run.middle[n], n < static_cast<size_t>(w) ? 0 : x[n - w]) << n;
            ASSERT_EQ(run.out[n], n < static_cast<size_t>(w + 7) ? 0 : x[n - w - 7]) << n;
        }
    }
}

TEST(PaceBlanker, WindowsPerRate) {
    const int windows[] = {3, 2, 5, 6, 9, 20};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pexolin::PaceWindow(kRates[i]), windows[i]) << kRates[i];
}

TEST(PaceBlanker, RemovesTheSpikeAndRestoresTheSignalUnderIt) {
    for (int rate : kRates) {
        for (int slope : {0, 3, -40}) {
            for (int d : {0, 1, 12}) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, slope " << slope << ", middle delay " << d);
                int w = pexolin::PaceWindow(rate);
                const int n0 = 200;
                std::vector<int16_t> x(400);
                std::vector<char> pace(x.size(), 0);
                for (size_t n = 0; n < x.size(); ++n) x[n] = static_cast<int16_t>(500 + slope * static_cast<int>(n));
                x[n0] += 3000;  // the spike, marked
                pace[n0] = 1;
                BlankRun run = RunBlanker(rate, d, x, pace);
                // The middle stages see the baseline: the spike is gone
                // and no ramp is added.
                for (int n = n0 - w; n <= n0 + w; ++n) {
                    int base = 500 + slope * n;
                    ASSERT_NEAR(run.middle[static_cast<size_t>(n + w)], base, std::abs(slope) + 1) << n;
                }
                // At the end every sample is back, the spike included.
                for (size_t n = 0; n + w + d < x.size(); ++n) ASSERT_EQ(run.out[n + w + d], x[n]) << n;
            }
        }
    }
}

TEST(SmoothFilter, PassesSamplesUntilPrimedThenDelaysByHalfTheWindow) {
    CSmoothFilter smooth;
    smooth.Init(500, false);
    ASSERT_EQ(smooth.Window(), 20);
    ASSERT_EQ(smooth.Delay(), 10);
    // A steep signal is never flat, so it passes unsmoothed.
    std::vector<int16_t> out;
    for (int n = 0; n < 60; ++n) {
        int16_t x = static_cast<int16_t>(n * 100);
        smooth.ApplyOne(x);
        out.push_back(x);
    }
    for (int n = 0; n < 9; ++n) EXPECT_EQ(out[static_cast<size_t>(n)], n * 100) << n;
    EXPECT_EQ(out[9], 0);  // the first sample
    for (int n = 10; n < 60; ++n) EXPECT_EQ(out[static_cast<size_t>(n)], (n - 10) * 100) << n;
}

TEST(SmoothFilter, SmoothsOnlyFlatWindowsAndPairsBothOrNeither) {
    CSmoothFilter pair;
    pair.Init(250, true);
    std::vector<int16_t> a, b;
    for (int n = 0; n < 200; ++n) {
        int16_t x0 = static_cast<int16_t>(n % 2 ? 10 : -10);            // flat: spans 20
        int16_t x1 = static_cast<int16_t>(n >= 100 && n % 2 ? 60 : 0);  // flat, then spans 60
        pair.ApplyTwo(x0, x1);
        a.push_back(x0);
        b.push_back(x1);
    }
    // Smoothed: the alternation averages out in both channels.
    for (int n = 30; n < 90; ++n) {
        EXPECT_LE(std::abs(a[static_cast<size_t>(n)]), 2) << n;
        EXPECT_EQ(b[static_cast<size_t>(n)], 0) << n;
    }
    // Channel 1 no longer flat: both pass unsmoothed, delayed by 5.
    for (int n = 120; n < 200; ++n) {
        EXPECT_EQ(a[static_cast<size_t>(n)], (n - 5) % 2 ? 10 : -10) << n;
        EXPECT_EQ(b[static_cast<size_t>(n)], (n - 5) % 2 ? 60 : 0) << n;
    }
}

// Pace runs of 1 to 4 samples, and pairs of single marks 1 to W apart: a
// mark within W/2 of the previous one puts the interpolation off, so one
// interpolation follows both while the marks of both stay set; further
// apart, two interpolations overlap. Each pattern comes 12 times in a read,
// on a signal that swings rail to rail with a spike on every marked sample,
// so a deviation taken by the wrong sample, or one left over, shows. With a
// pure delay between the ends the output is the input, delayed; the
// corrections waiting never exceed the samples in flight between Mark and
// Correct (one window when nothing is between them and Mark goes no further
// ahead than one sample), and none is left.
TEST(PaceBlanker, EveryPatternOfPaceMarksIsRestoredExactly) {
    struct Pattern {
        std::string name;
        std::vector<int> offsets;  // marked samples, from the pattern's first
    };
    for (int rate : kRates) {
        const int w = pexolin::PaceWindow(rate);
        std::vector<Pattern> patterns;
        for (int length = 1; length <= 4; ++length) {
            Pattern run{"run of " + std::to_string(length), {}};
            for (int i = 0; i < length; ++i) run.offsets.push_back(i);
            patterns.push_back(run);
        }
        for (int k = 1; k <= w; ++k) patterns.push_back({"pair " + std::to_string(k) + " apart", {0, k}});
        for (const Pattern& pattern : patterns) {
            for (int d : {0, 1, 10}) {
                for (bool inRuns : {false, true}) {
                    SCOPED_TRACE(testing::Message() << rate << " Hz, " << pattern.name << ", middle delay " << d
                                                    << (inRuns ? ", in runs" : ""));
                    const int period = 3 * w + 7;
                    std::vector<int16_t> x(static_cast<size_t>(12 * period + 4 * w + 2 * d + 20));
                    std::vector<char> pace(x.size(), 0);
                    for (size_t n = 0; n < x.size(); ++n)
                        x[n] = static_cast<int16_t>(32767 - static_cast<int>((n * 40503u) % 65536u));
                    for (int p = 0; p < 12; ++p) {
                        for (int offset : pattern.offsets) {
                            size_t at = static_cast<size_t>(2 * w + p * period + offset);
                            pace[at] = 1;
                            x[at] = static_cast<int16_t>(p % 2 ? 32767 : -32768);
                        }
                    }
                    BlankRun run = RunBlanker(rate, d, x, pace, inRuns);
                    for (size_t n = 0; n + w + d < x.size(); ++n) ASSERT_EQ(run.out[n + w + d], x[n]) << n;
                    EXPECT_LE(run.queuePeak, w + d + run.lead);
                    EXPECT_GE(run.queuePeak, w - 1);
                    EXPECT_EQ(run.queuedAtEnd, 0);
                }
            }
        }
    }
}

// A mark that comes while the interpolation is due puts it off: the
// middle stages see one line under the last mark's window, from the sample
// W - W/2 before it to the one W/2 after it.
TEST(PaceBlanker, AMarkWhileTheInterpolationIsDueStartsItAgain) {
    const int rate = 500, w = 9, n0 = 100, n1 = 103;  // 3 < W/2 apart
    std::vector<int16_t> x(300);
    std::vector<char> pace(x.size(), 0);
    for (size_t n = 0; n < x.size(); ++n) x[n] = static_cast<int16_t>(n * n % 997);
    pace[n0] = pace[n1] = 1;
    BlankRun run = RunBlanker(rate, 0, x, pace);
    const int first = n1 - (w - w / 2), last = n1 + w / 2;
    const int step = (x[last] - x[first]) / w;
    for (int n = first; n < last; ++n)
        EXPECT_EQ(run.middle[static_cast<size_t>(n + w)], x[first] + (n - first) * step) << n;
    // The samples of the first mark's window before that line pass as they are.
    for (int n = n0 - (w - w / 2); n < first; ++n) EXPECT_EQ(run.middle[static_cast<size_t>(n + w)], x[n]) << n;
    for (size_t n = 0; n + w < x.size(); ++n) ASSERT_EQ(run.out[n + w], x[n]) << n;
}
