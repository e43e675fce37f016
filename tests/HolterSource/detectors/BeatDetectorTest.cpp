// The QRS detector's timing lengths and ring, and the beat detector's
// fusion: one row per branch of a fusion step, set up as ring fronts that
// lie across the ring's seam, and the flush.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "HolterSource/BeatDetector.h"
#include "HolterSource/Rhythm2.h"

using namespace pexolin;

namespace {

using Ring = std::vector<int32_t>;

// Fills a detector's ring so that its read position sits just before the
// ring's end and the positions wrap around it.
void SetRing(CRhythm2& detector, const Ring& positions) {
    while (detector.PopFront()) {
    }
    for (int i = 0; i < CRhythm2::kRingSize - 2; ++i) {
        detector.Push(0);
        detector.PopFront();
    }
    for (int32_t p : positions) detector.Push(p);
}

Ring Contents(CRhythm2& detector) {
    Ring out;
    while (detector.Fill() > 0) {
        out.push_back(detector.Front());
        detector.PopFront();
    }
    return out;
}

}  // namespace

TEST(RhythmTiming, LengthsPerRate) {
    struct Row {
        int rate, span, lowPass, highPass, integrator, timeout, match, spacing, hold, scan, lockout, second, initial,
            delay, history;
    } rows[] = {
        {125, 1, 6, 15, 10, 11, 15, 18, 24, 27, 45, 125, 187, 33, 55},
        {128, 1, 6, 16, 10, 12, 15, 19, 24, 28, 46, 128, 192, 34, 56},
        {250, 2, 12, 31, 20, 23, 30, 37, 48, 55, 90, 250, 375, 69, 114},
        {256, 2, 12, 32, 20, 24, 30, 38, 49, 56, 92, 256, 384, 70, 115},
        {500, 5, 25, 62, 40, 47, 60, 75, 97, 110, 180, 500, 750, 141, 231},
        {512, 5, 25, 64, 40, 48, 61, 76, 99, 112, 184, 512, 768, 144, 235},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rate);
        RhythmTiming t = MakeRhythmTiming(r.rate);
        const int got[] = {t.derivativeSpan, t.lowPassLength, t.highPassLength, t.integratorWidth, t.peakTimeout,
                           t.matchWindow, t.beatSpacing, t.peakHold, t.slopeScan, t.searchBackLockout,
                           t.oneSecond, t.initialSearchBack, t.detectorDelay, t.slopeHistoryLength};
        const int want[] = {r.span, r.lowPass, r.highPass, r.integrator, r.timeout, r.match, r.spacing, r.hold,
                            r.scan, r.lockout, r.second, r.initial, r.delay, r.history};
        for (int i = 0; i < 14; ++i) EXPECT_EQ(got[i], want[i]) << "length " << i;
    }
    // No rate leads to a division by zero or an empty buffer.
    RhythmTiming zero = MakeRhythmTiming(0);
    EXPECT_EQ(zero.rate, 250);
}

TEST(Rhythm2, RingKeepsAtMost4999PositionsAndCountsBeforeAPosition) {
    SetRhythmTiming(500);
    CRhythm2 detector;
    detector.Reset();
    for (int i = 0; i < 6000; ++i) detector.Push(i);
    EXPECT_EQ(detector.Fill(), 4999);
    EXPECT_EQ(detector.RefusedPositions(), 1001);
    EXPECT_EQ(detector.Front(), 0);

    SetRing(detector, {100, 300, 500, 700, 990, 1400});
    int count = 0;
    EXPECT_TRUE(detector.CountBefore(1000, count));  // 990 is within 60 of 1000
    EXPECT_EQ(count, 4);
    EXPECT_FALSE(detector.CountBefore(50, count));  // the front lies after it
    EXPECT_EQ(count, 0);
    detector.SkipBefore(1000, 1);  // fronts more than 60 before 1000 go
    EXPECT_EQ(Contents(detector), (Ring{990, 1400}));
    SetRing(detector, {900, 1005, 1061, 1200});
    detector.SkipBefore(1000, 0);  // fronts up to 1000 + 60 go
    EXPECT_EQ(Contents(detector), (Ring{1061, 1200}));
}

TEST(Rhythm2, HoursOfAnOffsetDoNotOverflowItsBandPass) {
    // At 512 Hz the odd low-pass length makes the low-pass integrate its
    // input: three hours of a 20,000-unit offset reach about 2.2e11, far
    // beyond 32 bits. The detector keeps running without a spike or a beat.
    SetRhythmTiming(512);
    CRhythm2 detector;
    detector.Reset();
    const int32_t samples = 3 * 3600 * 512;
    for (int32_t n = 1; n <= samples; ++n) detector.AddSample(20000, n, false);
    EXPECT_EQ(detector.Fill(), 0);
    EXPECT_TRUE(detector.Learning());
}

TEST(BeatDetector, FusionStepPerBranch) {
    // At 500 Hz: match window 60, beat spacing 75.
    struct Row {
        const char* branch;
        Ring lead0, lead1, lead2;
        bool flush;
        Ring beats;
        Ring left0, left1, left2;
    } rows[] = {
        {"all three agree: the middle", {1000, 2000}, {1010}, {1020}, false, {1010}, {2000}, {}, {}},
        {"middle and high agree, low earlier", {800, 1005, 1200}, {1000}, {1010}, false, {1000}, {1200}, {}, {}},
        {"low and middle agree, high later", {1000}, {1010}, {1300}, false, {1010}, {}, {}, {1300}},
        {"all apart, a short lone run is skipped", {500, 700, 990}, {1000}, {1500}, false, {}, {990}, {1000}, {1500}},
        {"all apart, a lone run of four is listed but its last", {100, 300, 500, 700, 990}, {1000}, {1500}, false,
         {100, 300, 500}, {700, 990}, {1000}, {1500}},
        {"one empty, the other two agree", {}, {1000}, {1050}, false, {1000}, {}, {}, {}},
        {"one empty, the other two apart: the middle's fronts far before the high go", {}, {1000, 1200}, {1500},
         false, {}, {}, {}, {1500}},
        {"two empty, a run of more than three", {}, {}, {100, 300, 500, 700, 900}, false, {100, 300, 500, 700}, {},
         {}, {900}},
        {"two empty, a run of three waits", {}, {}, {100, 300, 500}, false, {}, {}, {}, {100, 300, 500}},
        {"flush, one empty: pairs merge front by front, a lone earlier front goes", {}, {1000, 1500, 2000},
         {1040, 1700, 2010}, true, {1000, 2000}, {}, {}, {}},
        {"flush, two empty: the rest is listed", {}, {}, {100, 300}, true, {100}, {}, {}, {300}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.branch);
        std::vector<int32_t> beats;
        CBeatDetector detector(beats, 500, 3);
        SetRing(detector.Detector(0), r.lead0);
        SetRing(detector.Detector(1), r.lead1);
        SetRing(detector.Detector(2), r.lead2);
        detector.FuseStep(r.flush);
        EXPECT_EQ(beats, r.beats);
        EXPECT_EQ(Contents(detector.Detector(0)), r.left0);
        EXPECT_EQ(Contents(detector.Detector(1)), r.left1);
        EXPECT_EQ(Contents(detector.Detector(2)), r.left2);
    }
}

TEST(BeatDetector, FlushEmptiesEveryRingAndKeepsTheBeatSpacing) {
    std::vector<int32_t> beats;
    CBeatDetector detector(beats, 500, 3);
    SetRing(detector.Detector(0), {1000, 1040, 3000, 5000});
    SetRing(detector.Detector(1), {1010, 2000, 3020});
    SetRing(detector.Detector(2), {1020, 2030});
    detector.Flush();
    // 1040 lies within the beat spacing of 1010 and is not listed; at 3000
    // lead 2 is empty, so leads 0 and 1 pair; 5000 is left alone and listed.
    EXPECT_EQ(beats, (std::vector<int32_t>{1010, 2000, 3000, 5000}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(detector.Detector(i).Fill(), 0);
}

TEST(BeatDetector, AnalysisLeadsAndDerivedLeads) {
    const int16_t eight[] = {100, 300, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(GetLeadValue(0, eight, 8), 100);
    EXPECT_EQ(GetLeadValue(2, eight, 8), 200);   // III = II - I
    EXPECT_EQ(GetLeadValue(3, eight, 8), -200);  // aVR
    EXPECT_EQ(GetLeadValue(4, eight, 8), -50);   // aVL = I - II / 2
    EXPECT_EQ(GetLeadValue(5, eight, 8), 250);   // aVF = II - I / 2
    EXPECT_EQ(GetLeadValue(7, eight, 8), 2);     // V2
    EXPECT_EQ(GetLeadValue(10, eight, 8), 5);    // V5
    EXPECT_EQ(GetLeadValue(12, eight, 8), -1);
    const int16_t rails[] = {-32768, 32767, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(GetLeadValue(2, rails, 8), 32767);  // clipped, not wrapped
    const int16_t three[] = {7, 8, 9};
    EXPECT_EQ(GetLeadValue(2, three, 3), 9);
    std::vector<int32_t> beats;
    CBeatDetector eightLeads(beats, 250, 8), threeLeads(beats, 250, 3);
    EXPECT_EQ(eightLeads.AnalysisLead(0), 1);
    EXPECT_EQ(eightLeads.AnalysisLead(1), 7);
    EXPECT_EQ(eightLeads.AnalysisLead(2), 10);
    EXPECT_EQ(threeLeads.AnalysisLead(2), 2);
}

TEST(Rhythm2, DivisionByTheInverseIsTheTruncatingQuotient) {
    std::mt19937_64 rng(3);
    for (int32_t d : {1, 2, 3, 9, 16, 31, 40, 62, 64, 144, 156}) {
        SCOPED_TRACE(d);
        const double inverse = 1.0 / d;
        std::vector<int64_t> n = {0, 1, -1, d, -d, d - 1, 1 - d, (int64_t{1} << 50) - 1, 1 - (int64_t{1} << 50),
                                  int64_t{1} << 50, INT64_MAX / 2, INT64_MIN / 2};
        for (int i = 0; i < 20000; ++i) {
            int64_t v = static_cast<int64_t>(rng() >> (14 + i % 40));
            n.push_back(i % 2 ? -v : v);
            n.push_back((v / d) * d + (i % 2 ? -1 : 0));  // next to a multiple
        }
        for (int64_t v : n) ASSERT_EQ(TruncatingDivide(v, d, inverse), v / d) << v;
    }
}
