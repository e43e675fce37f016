// The filter chain: low-pass impulse responses, the notch at every rate,
// the chain delay over every rate and filter combination, the zero phase
// of the baseline filter, block seams and rail-to-rail steps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "HolterSource/FilterChain.h"
#include "HolterSource/support/ChainSupport.h"
#include "pexolin/LogCapture.h"

using pexolin::CLowPassFilter;
using pexolin::CNotchFilter;
using pexolin::FilterChain;

namespace {

// Each rate has its own filter tables and delays. Any other rate falls back to 250 Hz, as
// OnlyTheSixRatesAreTaken checks.
const int kRates[] = {125, 128, 250, 256, 500, 512};

// Amplitude of the sine of frequency f in x (least squares over whole
// periods' worth of samples).
double SineAmplitude(const std::vector<double>& x, double f, int rate) {
    // Correlating with both cosine and sine makes the result independent of phase, so the filter's
    // delay does not matter. For A * sin(wt + p) over N samples the two sums come to N * A / 2
    // times sin p and cos p, and 2 * sqrt(c * c + s * s) / N gives back A. Over a broken period
    // the sums would not come out so cleanly.
    double c = 0, s = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        c += x[n] * std::cos(2 * M_PI * f * n / rate);
        s += x[n] * std::sin(2 * M_PI * f * n / rate);
    }
    return 2 * std::sqrt(c * c + s * s) / x.size();
}

// Gain of the notch at f: a sine of 10,000 units, measured after the
// filter has settled.
double NotchGain(int type, int rate, double f) {
    CNotchFilter notch;
    notch.Init(type, rate);
    std::vector<double> out;
    // Two seconds are at least eight times the notch's delay at every rate (1000 samples against
    // 125 at 500 Hz), so the start-up transient is over before measuring begins. The 20 seconds
    // measured hold a whole number of periods of any whole-number frequency.
    const int settle = 2 * rate, length = 20 * rate;
    for (int n = 0; n < settle + length; ++n) {
        int16_t x = static_cast<int16_t>(std::lround(10000 * std::sin(2 * M_PI * f * n / rate)));
        // Filter replaces x with the output sample, so the value pushed below is the filtered one.
        notch.Filter(x);
        if (n >= settle) out.push_back(x);
    }
    return SineAmplitude(out, f, rate) / 10000;
}

// Rate and type together pick a table; the same type means different coefficients at different
// rates. The divisor scales the integer sum back to input units.
struct LowPassCase {
    int rate;
    int type;
    std::vector<int32_t> coefficients;
    int32_t divisor;
};

}  // namespace

// Feeds a single impulse through each low-pass and reads the table back tap by tap, then checks
// the delay that the chain adds up from it.
TEST(LowPassFilter, ImpulseResponsesAreTheTables) {
    const std::vector<int32_t> k15 = {1, 2, 3, 4, 5, 6, 7, 7, 7, 6, 5, 4, 3, 2, 1};
    const std::vector<int32_t> k7 = {1, 2, 3, 4, 3, 2, 1};
    const std::vector<int32_t> narrow = {181, -435, -1587, 1277, 9598, 14637, 9598, 1277, -1587, -435, 181};
    const std::vector<int32_t> middle = {248, 540, -1753, -1338, 9697, 18137, 9697, -1338, -1753, 540, 248};
    const std::vector<int32_t> wide = {76, 229, -816, 909, 713, -4298, 8218, 22832,
                                       8218, -4298, 713, 909, -816, 229, 76};
    // The small-integer tables are divided by their own sum, 63 for k15 and 16 for k7, which gives
    // exactly unity gain at 0 Hz. The three tables over 32768 sum to 32705, 32925 and 32894, so
    // their gain there is within half a percent of unity.
    const LowPassCase cases[] = {
        {500, 3, k15, 63}, {512, 5, {1, 2, 3, 4, 5, 5, 4, 3, 2, 1}, 30}, {500, 1, k7, 16},
        {125, 3, narrow, 32768}, {128, 5, middle, 32768}, {125, 0, wide, 32768},
        {250, 3, k7, 16}, {256, 5, {1, 2, 4, 2, 1}, 10}, {250, 7, {1, 1, 1}, 3},
    };
    for (const LowPassCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, type " << c.type);
        CLowPassFilter filter;
        filter.Init(c.rate, c.type);
        ASSERT_EQ(filter.Taps(), static_cast<int>(c.coefficients.size()));
        EXPECT_EQ(filter.Divisor(), c.divisor);
        // The integer half is exact for an odd length, 15 taps giving 7. The ten-tap table at 512
        // Hz is centred at 4.5 and reports 5, which is the half sample that the delay test below
        // has to allow for.
        EXPECT_EQ(filter.GetDelay(c.rate), filter.Taps() / 2);
        // Apply returns the sum before the division, so each step must show exactly 1000 times one
        // coefficient. The three extra zeros check that the impulse has left the delay line after
        // the last tap.
        for (size_t k = 0; k < c.coefficients.size() + 3; ++k) {
            int64_t sum = filter.Apply(k == 0 ? 1000 : 0);
            EXPECT_EQ(sum, k < c.coefficients.size() ? 1000 * c.coefficients[k] : 0) << "tap " << k;
        }
    }
    // Type 12 turns the low-pass off, so it adds nothing to the chain's delay.
    CLowPassFilter off;
    off.Init(500, 12);
    EXPECT_EQ(off.GetDelay(500), 0);
}

// Mains through the filter as the chain runs it (Q15 sums, 16-bit output):
// -77 to -98 dB over the twelve tables, the output's rounding included.
TEST(NotchFilter, RejectsMainsAndPassesTheEcgBandAtEveryRate) {
    for (int rate : kRates) {
        for (int type : {0, 1}) {
            double mains = type == 0 ? 50 : 60;
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << mains << " Hz mains");
            // -60 dB leaves at most 10 units of the 10,000 put in. The 1e-9 keeps the logarithm
            // finite should the output round to nothing but zeros.
            EXPECT_LE(20 * std::log10(NotchGain(type, rate, mains) + 1e-9), -60.0);
            // 0.2 dB allows a gain between about 0.977 and 1.023.
            for (double f : {5.0, 10.0, 20.0}) EXPECT_NEAR(20 * std::log10(NotchGain(type, rate, f)), 0.0, 0.2) << f;
        }
    }
}

// Every table is symmetric. Those of 125, 250 and 500 Hz carry the given
// length, first four values, centre with both neighbours and sum (a gain at
// 0 Hz a little off unity); those of 128, 256 and 512 Hz are our own, of the
// same lengths, with unity gain at 0 Hz.
TEST(NotchFilter, TablesAreSymmetricAndCarryTheirTellingValues) {
    // One row per notch table. The sum over 32768 is the gain at 0 Hz: 32537 gives about 0.993.
    // Where first and centre are empty, only length, symmetry and sum are checked.
    struct Telling {
        int rate, type, taps;
        std::vector<int32_t> first, centre;
        int64_t sum;
    } tables[] = {
        {125, 0, 55, {-37, 168, -295, 311}, {1536, 30866, 1536}, 32780},
        {125, 1, 55, {-165, 248, -332, 414}, {1918, 30831, 1918}, 32645},
        {250, 0, 101, {-259, -85, 239, 254}, {-272, 31887, -272}, 32537},
        {250, 1, 121, {176, -124, -213, 110}, {-46, 32032, -46}, 32794},
        {500, 0, 51, {221, -261, 301, -341}, {907, 31859, 907}, 32971},
        {500, 1, 51, {187, -210, 189, -129}, {3017, 29702, 3017}, 32934},
        {128, 0, 55, {}, {}, 32768},
        {128, 1, 55, {}, {}, 32768},
        {256, 0, 101, {}, {}, 32768},
        {256, 1, 121, {}, {}, 32768},
        {512, 0, 51, {}, {}, 32768},
        {512, 1, 51, {}, {}, 32768},
    };
    for (const Telling& t : tables) {
        SCOPED_TRACE(testing::Message() << t.rate << " Hz, type " << t.type);
        CNotchFilter notch;
        notch.Init(t.type, t.rate);
        ASSERT_EQ(notch.Taps(), t.taps);
        const int32_t* c = notch.Coefficients();
        const std::vector<int32_t> table(c, c + t.taps);
        int64_t sum = 0;
        for (int k = 0; k < t.taps; ++k) {
            sum += table[static_cast<size_t>(k)];
            EXPECT_EQ(table[static_cast<size_t>(k)], table[static_cast<size_t>(t.taps - 1 - k)]);
        }
        EXPECT_EQ(sum, t.sum);
        if (t.first.empty()) continue;
        EXPECT_EQ(std::vector<int32_t>(table.begin(), table.begin() + 4), t.first);
        // All lengths are odd, so taps / 2 is the middle tap: for 55 taps the range covers indexes
        // 26, 27 and 28.
        EXPECT_EQ(std::vector<int32_t>(table.begin() + t.taps / 2 - 1, table.begin() + t.taps / 2 + 2), t.centre);
    }
}

// Checks the delay twice for each of the 72 combinations: the number the chain reports, and where
// a pulse really comes out. A change to one stage's length must keep both in step.
TEST(FilterChain, DelayOverEveryRateAndFilterCombination) {
    // D = notch + low-pass (or smoothing) + W, as the chain's table gives.
    struct Row {
        int rate;
        // The notch delay cannot be read off the tap count at 500 and 512 Hz: half of 51 taps is
        // 25, yet the delays are 125 and 100 samples.
        int notch50, notch60, low3, low5, lowOther, smoothing, window;
    } rows[] = {
        {125, 27, 27, 5, 5, 7, 2, 3},   {128, 27, 27, 5, 5, 7, 2, 2},     {250, 50, 60, 3, 2, 1, 5, 5},
        {256, 50, 60, 3, 2, 1, 6, 6},   {500, 125, 100, 7, 5, 3, 10, 9}, {512, 125, 100, 7, 5, 3, 20, 20},
    };
    for (const Row& row : rows) {
        // Notch 2 is off and adds no delay. Low-pass 12 is off too, but the smoothing stage then
        // takes its place with a delay of its own; 1 stands for the types other than 3, 5 and 12.
        for (int notch : {0, 1, 2}) {
            for (int lowPass : {3, 5, 1, 12}) {
                SCOPED_TRACE(testing::Message() << row.rate << " Hz, notch " << notch << ", low-pass " << lowPass);
                FilterChain chain;
                chain.Init(row.rate, notch, 19, lowPass);
                // At 500 Hz with notch 0 and low-pass 3 this is 125 + 7 + 9 = 141; with low-pass
                // 12 it is 125 + 10 + 9 = 144. The window counts in every combination.
                int expected = (notch == 0 ? row.notch50 : notch == 1 ? row.notch60 : 0) +
                               (lowPass == 3 ? row.low3 : lowPass == 5 ? row.low5 : lowPass == 12 ? row.smoothing
                                                                                                   : row.lowOther) +
                               row.window;
                EXPECT_EQ(chain.ProcessDelay(), expected);
                // A narrow pulse comes out centred D samples later (the
                // smoothing stage passes a steep pulse unsmoothed; the even
                // low-pass puts it half a sample early).
                chain.SetOutputChannels(3);
                int frames = 4 * row.rate;
                std::vector<int16_t> input(static_cast<size_t>(frames) * 3, 0);
                // The pulse sits two seconds in, with two more after it. The longest delay, 125 +
                // 20 + 20 = 165 samples at 512 Hz, therefore stays well inside the output.
                int at = 2 * row.rate;
                for (int c = 0; c < 3; ++c) input[static_cast<size_t>(at) * 3 + c] = 8000;
                std::vector<int16_t> out = ecgtest::RunChain(chain, input, 3);
                double moment = 0, area = 0;
                for (int n = 0; n < frames; ++n) {
                    // The centre of mass does not depend on the pulse's height or on the overall
                    // gain, so it measures delay alone.
                    moment += static_cast<double>(n) * out[static_cast<size_t>(n) * 3 + 2];
                    area += out[static_cast<size_t>(n) * 3 + 2];
                }
                EXPECT_NEAR(moment / area - at, expected, 0.55);
            }
        }
    }
}

TEST(FilterChain, OnlyTheSixRatesAreTaken) {
    pexolintest::LogCapture log;
    for (int rate : {0, -5, 300, 1000, 2000}) {
        SCOPED_TRACE(rate);
        // Cleared for every rate, because the check below expects the list to hold this one
        // message and nothing else.
        log.Clear();
        FilterChain chain;
        chain.Init(rate, 0, 1, 3);
        EXPECT_EQ(chain.Rate(), 250);
        // The 250 Hz row of the delay table: 50 Hz notch, low-pass 3 and window.
        EXPECT_EQ(chain.ProcessDelay(), 50 + 3 + 5);
        EXPECT_EQ(chain.DebounceLength(), 30);
        const std::string message = "Invalid sample rate(" + std::to_string(rate) + "), set default sample rate(250)";
        EXPECT_EQ(log.Entries(), (std::vector<std::string>{pexolintest::LogCapture::Entry(
                                     "Error", "FilterChain.cpp", "FilterChain::Init", message)}));
    }
}

// A single pass of a recursive filter shifts the wave; running the second pass backward in time
// cancels that shift, so the peak must stay on its very sample.
TEST(BaselineFilter, ForwardAndBackwardKeepThePhase) {
    for (int rate : kRates) {
        SCOPED_TRACE(rate);
        FilterChain chain;
        chain.Init(rate, 2, 1, 12);
        chain.SetOutputChannels(1);
        // A 60 ms wide bump on a 2 mV offset: the offset goes, the bump stays put.
        int frames = 20 * rate, at = 10 * rate;
        std::vector<int16_t> x(static_cast<size_t>(frames));
        for (int n = 0; n < frames; ++n)
            x[static_cast<size_t>(n)] = static_cast<int16_t>(2000 + 1500 * std::exp(-0.5 * std::pow((n - at) / (0.03 * rate), 2)));
        // The length counts values, not frames. The two are equal here only because there is one
        // channel.
        chain.ApplyBaselineFilter(x.data(), frames, 1);
        int peak = 0;
        for (int n = 0; n < frames; ++n)
            if (x[static_cast<size_t>(n)] > x[static_cast<size_t>(peak)]) peak = n;
        EXPECT_EQ(peak, at);
        EXPECT_NEAR(x[static_cast<size_t>(at - 2 * rate)], 0, 60);
        EXPECT_NEAR(x[static_cast<size_t>(at)], 1500, 150);
    }
}

// The expected result filters channel by channel, forward before backward. With three outputs of
// eight channels, the other five stay as they were in the expected data, so the sweep must leave
// them untouched as well.
TEST(BaselineFilter, AllChannelsInOneSweepEqualEachChannelsOwnPasses) {
    ecgtest::EcgOptions o;
    o.rate = 250;
    o.channels = 8;
    o.seconds = 20;
    o.noise = o.wander = true;
    std::vector<int16_t> x = ecgtest::MakeEcg(o).samples;
    for (int outputs : {3, 8}) {
        SCOPED_TRACE(outputs);
        FilterChain chain;
        chain.Init(250, 2, 1, 12);
        chain.SetOutputChannels(outputs);
        std::vector<int16_t> sweep = x;
        chain.ApplyBaselineFilter(sweep.data(), static_cast<int>(sweep.size()), 8);
        std::vector<int16_t> own = x;
        pexolin::CBaselineFilter filter;
        filter.Init(250, 1);
        for (int c = 0; c < outputs; ++c) {
            filter.ForwardPass(own.data(), static_cast<int>(own.size()), c, 8);
            filter.BackwardPass(own.data(), static_cast<int>(own.size()), c, 8);
        }
        EXPECT_EQ(sweep, own);
    }
}

// Runs the same recording once in one piece and once in uneven blocks. The results agree only if
// all filter state carries over from one call to the next.
TEST(FilterChain, BlockSeamsDoNotShowInTheOutput) {
    ecgtest::EcgOptions o;
    o.rate = 500;
    o.channels = 8;
    o.seconds = 12;
    o.noise = o.wander = o.pace = true;
    o.humHz = 50;
    std::vector<int16_t> input = ecgtest::WithMarkBits(ecgtest::MakeEcg(o));
    for (int lowPass : {3, 12}) {
        SCOPED_TRACE(lowPass);
        FilterChain whole, pieces;
        whole.Init(500, 0, 19, lowPass);
        pieces.Init(500, 0, 19, lowPass);
        whole.SetOutputChannels(8);
        pieces.SetOutputChannels(8);
        std::vector<int32_t> paceWhole, paceParts, eventWhole, eventParts;
        std::vector<int16_t> one = ecgtest::RunChain(whole, input, 8, &paceWhole, &eventWhole);
        std::vector<int16_t> many = input;
        // Converter and counter live outside the loop, as they belong to the whole recording and
        // not to a block.
        ecgtest::MarkBitConverter converter;
        int32_t counter = 0;
        // Lengths are in values, eight to a frame, so every block ends on a frame: 1, 7, 1000, 333
        // and 2500 frames. The 6000 frames take ten blocks, the last one cut to the 818 that
        // remain.
        const int blocks[] = {8, 8 * 7, 8 * 1000, 8 * 333, 8 * 2500};
        int start = 0;
        for (int i = 0; start < static_cast<int>(many.size()); ++i) {
            int end = std::min<int>(start + blocks[i % 5], static_cast<int>(many.size()));
            pieces.FilterRecords(many.data(), start, 8, end, true, counter, paceParts, eventParts, converter);
            start = end;
        }
        EXPECT_EQ(many, one);
        EXPECT_EQ(paceParts, paceWhole);
        // Without this, two empty lists would pass as equal.
        EXPECT_FALSE(paceWhole.empty());
    }
}

TEST(FilterChain, RailToRailStepsClipInsteadOfWrapping) {
    for (int rate : kRates) {
        for (int lowPass : {1, 3, 12}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, low-pass " << lowPass);
            FilterChain chain;
            chain.Init(rate, 0, 19, lowPass);
            chain.SetOutputChannels(3);
            int period = rate;  // one second at each rail
            std::vector<int16_t> x(static_cast<size_t>(6 * period) * 3);
            // i / 3 is the frame and the second division gives the number of the second: even
            // seconds lie on the low rail, odd ones on the high rail. A filter overshooting at the
            // steps would flip the sign if its result wrapped at 16 bits.
            for (size_t i = 0; i < x.size(); ++i) x[i] = (i / 3 / period) % 2 ? 32766 : -32768;
            std::vector<int16_t> out = ecgtest::RunChain(chain, x, 3);
            int d = chain.ProcessDelay();
            // The first second is skipped as start-up, and the bound on n + d keeps the delayed
            // index inside the output.
            for (int n = period; n + d < 6 * period; ++n) {
                // Well inside a plateau (a quarter second from each edge) the
                // output keeps the rail's sign.
                int phase = n % period;
                if (phase < period / 4 || phase > 3 * period / 4) continue;
                int16_t rail = x[static_cast<size_t>(n) * 3];
                // The input is the same on all channels, so channel 2 of the output can be held
                // against channel 0 of the input, d samples earlier.
                int16_t y = out[static_cast<size_t>(n + d) * 3 + 2];
                // A failed ASSERT leaves the test at the first bad sample, where an EXPECT could
                // report hundreds.
                ASSERT_EQ(y > 0, rail > 0) << "sample " << n;
            }
        }
    }
}

// A low-pass or notch that is off keeps no delay line and no table, also
// when the read before had it on.
TEST(FilterChain, AFilterThatIsOffHoldsNoBuffers) {
    for (int rate : kRates) {
        SCOPED_TRACE(rate);
        FilterChain chain;
        chain.Init(rate, 0, 1, 3);
        for (int c = 0; c < pexolin::kChainSlots; ++c) {
            EXPECT_GT(chain.LowPass(c).HeldBytes(), 0u);
            EXPECT_GT(chain.Notch(c).HeldBytes(), 0u);
        }
        // The same chain is set up again, so buffers held from the first Init have to be released,
        // not merely left unused.
        chain.Init(rate, 2, 19, 12);
        for (int c = 0; c < pexolin::kChainSlots; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(chain.LowPass(c).HeldBytes(), 0u);
            EXPECT_EQ(chain.Notch(c).HeldBytes(), 0u);
        }
    }
    // Filters that were never on must hold nothing either.
    CLowPassFilter lowPass;
    lowPass.Init(500, 12);
    EXPECT_EQ(lowPass.HeldBytes(), 0u);
    CNotchFilter notch;
    notch.Init(2, 500);
    EXPECT_EQ(notch.HeldBytes(), 0u);
}
