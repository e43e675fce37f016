// The assessment's building blocks: day window, line fit, binomials, Bezier
// resampling, number formatting, text copy and the measurement list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "AssessmentFixtures.h"
#include "dravabp/assessment/Assessment.h"
#include "dravabp/assessment/AssessmentMath.h"
#include "dravabp/assessment/AssessmentText.h"
#include "support/ManualClock.h"
#include "support/TzGuard.h"

using namespace drav::assessment;
using assess_test::Rec;

// The window is half-open, from s up to but not including e, in minutes after midnight. An end
// above 1440 reaches into the next day, so an early minute is also tried with 1440 added. With
// equal bounds, or an end before the start, no minute counts as day.
TEST(AssessmentMath, DayWindow) {
    struct Case { int m, s, e, day; };
    const Case cases[] = {
        {419, 420, 1320, 0}, {420, 420, 1320, 1}, {1319, 420, 1320, 1}, {1320, 420, 1320, 0},
        {30, 420, 1500, 1},  // 30 + 1440 < 1500: after midnight, still day
        {60, 420, 1500, 0},  // 1500 is not below 1500
        {1439, 420, 1500, 1}, {0, 0, 0, 0}, {100, 200, 100, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IsDayTime(c.m, c.s, c.e), c.day) << c.m << " " << c.s << " " << c.e;
}

// The sums are x 360, y 210, xy 25600 and xx 44000, so the slope is (360*210 - 3*25600) / (360^2 -
// 3*44000) = -1200 / -2400. These values are exact in binary, which allows comparison without a
// tolerance.
TEST(AssessmentMath, LineFitOfAnExactLine) {
    // y = x / 2 + 10 through three points: slope 0.5, intercept 10, r^2 1.
    const int16_t x[] = {100, 120, 140};
    const int16_t y[] = {60, 70, 80};
    float slope = 0, intercept = 0, r2 = 0;
    LinearFit(x, y, 3, &slope, &intercept, &r2);
    EXPECT_EQ(slope, 0.5f);
    EXPECT_EQ(intercept, 10.0f);
    EXPECT_EQ(r2, 1.0f);
    // No pairs: 0 / 0.
    LinearFit(x, y, 0, &slope, &intercept, &r2);
    // slope still held 0.5 from the first fit, so NaN shows that the outputs are written even
    // without pairs. NaN equals nothing, itself included, hence isnan.
    EXPECT_TRUE(std::isnan(slope));
}

TEST(AssessmentMath, Binomials) {
    EXPECT_EQ(Binomial(6, 3), 20.0);
    EXPECT_EQ(Binomial(5, 2), 10.0);
    EXPECT_EQ(Binomial(10, 0), 1.0);
    // A negative k yields 1, the same as k = 0, and not the mathematical 0.
    EXPECT_EQ(Binomial(4, -1), 1.0);
    EXPECT_EQ(Binomial(7, 7), 1.0);
    // The value lies above 2^53, where neighbouring doubles are 16 apart, so rounding on the way
    // is tolerated.
    EXPECT_NEAR(Binomial(60, 30), 1.1826458156486115e17, 1e3);
}

TEST(AssessmentMath, BezierResample) {
    // Quadratic through (0,0), (1,2), (2,0): at t = 1/2, x = 1/4*0 + 1/2*1 + 1/4*2 = 1
    // and y = 1/2*2 = 1.
    const double xs[] = {0, 1, 2};
    const double ys[] = {0, 2, 0};
    double X[3] = {0}, Y[3] = {0};
    BezierResample(xs, ys, 3, X, Y, 3);
    EXPECT_EQ(X[0], 0.0);
    EXPECT_EQ(Y[0], 0.0);
    EXPECT_EQ(X[1], 1.0);
    EXPECT_EQ(Y[1], 1.0);
    EXPECT_EQ(X[2], 2.0);
    EXPECT_EQ(Y[2], 0.0);

    // Two points: evenly spaced samples on the segment.
    const double lx[] = {0, 300};
    const double ly[] = {10, 40};
    double LX[4], LY[4];
    // The samples lie at t = 0, 1/3, 2/3 and 1, giving x = 300/3 = 100 and y = 10 + 30*2/3 = 30.
    // Thirds are inexact in binary, so the inner samples get a small tolerance, while the end
    // point must be hit exactly.
    BezierResample(lx, ly, 2, LX, LY, 4);
    EXPECT_DOUBLE_EQ(LX[1], 100.0);
    EXPECT_DOUBLE_EQ(LY[2], 30.0);
    EXPECT_EQ(LX[3], 300.0);

    // Nothing happens for m < n, n < 2 or a missing array.
    double untouched[2] = {-7, -7};
    // One array serves as both outputs, so a write to either would replace a -7. Each call breaks
    // a single condition.
    BezierResample(xs, ys, 3, untouched, untouched, 2);
    BezierResample(xs, ys, 1, untouched, untouched, 2);
    BezierResample(nullptr, ys, 2, untouched, untouched, 2);
    BezierResample(xs, ys, 2, nullptr, untouched, 2);
    EXPECT_EQ(untouched[0], -7.0);
    EXPECT_EQ(untouched[1], -7.0);
}

TEST(AssessmentText, NumbersFormatLikeTheCLibrary) {
    // The C library in the C locale is the reference for every case.
    const double doubles[] = {0.25, 0.35, 2.675, 11.25, 11.792057747684552, -0.04, 0.0, -0.0, 1e20, 0.55000001192092896,
                              0.005, 123456.785};
    // Among the values are exact ties at one decimal (0.25, 11.25), decimals stored slightly off
    // (2.675), a negative that rounds to zero but keeps its sign (-0.04) and one beyond the 64-bit
    // integer range (1e20).
    for (double d : doubles) {
        for (int decimals : {1, 2}) {
            char expected[64];
            std::snprintf(expected, sizeof expected, decimals == 1 ? "%.1f" : "%.2f", d);
            const std::wstring got = FormatText(decimals == 1 ? L"%.1f" : L"%.2f", {d});
            EXPECT_EQ(std::string(got.begin(), got.end()), expected) << d << " " << decimals;
        }
    }
    // The smallest int is written as a difference because 2147483648 does not fit an int. It has
    // no positive counterpart in int, so a formatter that simply negates would overflow.
    const int ints[] = {0, 7, -5, 42, 123, -2147483647 - 1, 2147483647};
    for (int i : ints) {
        for (const char* f : {"%d", "%.2d"}) {
            char expected[64];
            std::snprintf(expected, sizeof expected, f, i);
            const std::wstring wf(f, f + std::strlen(f));
            const std::wstring got = FormatText(wf.c_str(), {i});
            EXPECT_EQ(std::string(got.begin(), got.end()), expected) << f << " " << i;
        }
    }
    // Arguments are used up in order and %% takes none, so the 3 goes to the last %d.
    EXPECT_EQ(FormatText(L"%.2d:%.2d 100%% %d", {5, 7, 3}), L"05:07 100% 3");
    // A placeholder without an argument stays in the text as it is.
    EXPECT_EQ(FormatText(L"a %d b", {}), L"a %d b");
}

TEST(AssessmentText, CopyTextOut) {
    CodePageGuard cp("UTF-8");
    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(CopyTextOut(L"abc", nullptr, 8), 0);
    EXPECT_EQ(CopyTextOut(L"abc", buffer, 0), 0);
    EXPECT_EQ(buffer[0], 'X');
    // The count includes the terminator, 3 + 1, and the rest of the buffer is filled with zeros.
    EXPECT_EQ(CopyTextOut(L"abc", buffer, 8), 4);
    EXPECT_EQ(std::memcmp(buffer, "abc\0\0\0\0\0", 8), 0);
    // Text that is too long fills the whole buffer and leaves no terminator, so a caller must go
    // by the returned count.
    EXPECT_EQ(CopyTextOut(L"abcdefghij", buffer, 8), 8);
    EXPECT_EQ(std::memcmp(buffer, "abcdefgh", 8), 0);
    std::string narrow;
    ToAnsiText(L"\x8840", narrow);  // 血 in UTF-8 and its NUL
    EXPECT_EQ(narrow, std::string("\xE8\xA1\x80\0", 4));
}

TEST(AssessmentList, ValidityGapsDaysAndRepairedTimes) {
    ScopedManualClock clock(assess_test::kNow);  // 2024-06-10 06:13:20 UTC
    // With UTC as local time, the records' clock times convert to the fixed epoch values below.
    TzGuard tz("UTC0");
    std::vector<ResultRecord> in = {
        Rec(10, 6, 0, 120, 80, 95, 0x80),  // 0: valid despite bit 7
        Rec(10, 6, 10, 120, 80, 95, 0x81), // 1: code 1
        Rec(10, 6, 20, 19, 80, 95),        // 2: SBP below 20
        Rec(10, 6, 30, 20, 10, 15),        // 3: the lowest valid values
        Rec(10, 6, 40, 120, 9, 95),        // 4: DBP below 10
        Rec(10, 6, 50, 120, 80, 14),       // 5: MBP below 15
        Rec(10, 7, 0, -120, 80, 95),       // 6: negative SBP
        Rec(11, 2, 30, 120, 80, 95),       // 7: 72000 s after 3 -> low 16 bits 6464
        Rec(11, 7, 75, 120, 80, 95),       // 8: minute 75 -> the clock's minute 13, 16980 s after 7
    };
    in[8].Extra = 9;
    // The copy shows that the input stays untouched; the repaired minute of record 8 appears in
    // the list only.
    const std::vector<ResultRecord> before = in;
    const DiagnoseSettings s = assess_test::Settings(420, 1500, 35, 0.55f);
    const drav::BpResultList list = BuildMeasurementList(in.data(), static_cast<int>(in.size()), s);
    // Stops the test on a wrong size, since the loop below indexes the expectation arrays by list
    // position.
    ASSERT_EQ(list.size(), in.size());
    EXPECT_EQ(std::memcmp(before.data(), in.data(), in.size() * sizeof(ResultRecord)), 0);

    const int exclude[] = {0, 1, 1, 0, 1, 1, 1, 0, 0};
    // 3 follows 0 by 1800 s (1 and 2 are skipped as predecessors).
    const int gaps[] = {0, 0, 0, 1800, 0, 0, 0, 6464, 16980};
    // Day 07:00 to 25:00: 02:30 is night, 07:13 day.
    const int days[] = {0, 0, 0, 0, 0, 0, 1, 0, 1};
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].IsExclude, exclude[i]) << i;
        // The first record and the excluded ones have gap 0.
        EXPECT_EQ(list[i].GapSeconds, gaps[i]) << i;
        // The day flag does not depend on validity: record 6 is excluded, yet 07:00 makes it day.
        // For record 7, 150 + 1440 = 1590 is past 1500, hence night.
        EXPECT_EQ(list[i].IsDay, days[i]) << i;
        EXPECT_EQ(list[i].RecordID, static_cast<int>(i));
        EXPECT_EQ(list[i].PageCnt, 0);
        EXPECT_EQ(list[i].Reserved[0], 0);
        EXPECT_EQ(list[i].Reserved[2], i == 8 ? 1 : 0) << i;
    }
    // The code is kept whole, although bit 7 is ignored when judging validity.
    EXPECT_EQ(list[0].Code, 0x80);
    EXPECT_EQ(list[0].MeasureTime, 1717999200);  // 2024-06-10 06:00 UTC
    // Only the minute is taken from the clock; its 20 seconds are not.
    EXPECT_EQ(list[8].MeasureTime, 1718089980);  // 2024-06-11 07:13:00 UTC
    EXPECT_EQ(list[0].SBP, 120);
    EXPECT_EQ(list[0].MBP, 95);
    EXPECT_EQ(list[0].DBP, 80);
    EXPECT_EQ(list[0].PR, 70);
    EXPECT_EQ(list[0].Voltage, 50);
    EXPECT_EQ(list[0].Quality, 1);
}
