// The pace blanker and the smoothing filter: a pure delay without pace
// marks; a pace spike removed from what the middle stages see and restored
// at the chain's end, on flat and sloped baselines, also across a middle
// delay; the smoothing filter's priming and flatness rule.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "HolterSource/PaceBlanker.h"

using pexolin::CPaceBlanker;
using pexolin::CSmoothFilter;

namespace {

const int kRates[] = {125, 128, 250, 256, 500, 512};

struct BlankRun {
    std::vector<int16_t> middle;  // what the stages between Mark and Correct see
    std::vector<int16_t> out;
};

// Mark, a pure delay of d samples standing for the middle stages, Correct.
BlankRun RunBlanker(int rate, int d, const std::vector<int16_t>& x, const std::vector<char>& pace) {
    CPaceBlanker blanker;
    blanker.Init(rate, pexolin::PaceWindow(rate) + d);
    std::deque<int16_t> delay(static_cast<size_t>(d), 0);
    BlankRun run;
    for (size_t n = 0; n < x.size(); ++n) {
        int16_t v = x[n];
        blanker.Mark(v, pace[n] != 0);
        run.middle.push_back(v);
        delay.push_back(v);
        v = delay.front();
        delay.pop_front();
        blanker.Correct(v);
        run.out.push_back(v);
    }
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
