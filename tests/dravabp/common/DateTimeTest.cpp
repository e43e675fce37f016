/*
 * Checks the conversion between calendar fields, epoch seconds and text, then a digit-to-character
 * helper and the in-place repair of a six-byte result time. Tests that depend on local time set
 * the zone with a guard, and those that read the current time install a manual clock, so the
 * expected values hold on any host.
 */
#include <gtest/gtest.h>

#include "dravabp/common/DateTime.h"
#include "dravabp/device/BpResultRecord.h"
#include "support/ManualClock.h"
#include "support/TzGuard.h"

TEST(DateTime, FieldsNormaliseAndClampToEpoch) {
    struct Case { const char* tz; int y, mo, d, h, mi, s; const char* text; };
    // Out-of-range fields carry over: February 2024 has 29 days, so day 30 becomes 1 March. Times
    // before the epoch become second 0, shown in local time, hence 08:00 in CST-8 (east of UTC).
    const Case cases[] = {
        {"CST-8", 2024, 2, 30, 0, 0, 0, "2024-03-01 00:00:00"},
        {"UTC0", 2023, 13, 1, 12, 0, 0, "2024-01-01 12:00:00"},
        {"UTC0", 2024, 3, 0, 0, 0, 0, "2024-02-29 00:00:00"},
        {"CST-8", 1969, 6, 1, 0, 0, 0, "1970-01-01 08:00:00"},
        {"EST5EDT", 1960, 1, 1, 0, 0, 0, "1969-12-31 19:00:00"},
    };
    for (const Case& c : cases) {
        TzGuard tz(c.tz);
        drav::DateTime t(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(t.ToString(), c.text) << c.tz << " " << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_GE(t.GetTime(), 0);
    }
}

TEST(DateTime, EpochAndComparison) {
    TzGuard tz("CST-8");
    drav::DateTime epoch(static_cast<int64_t>(0));
    EXPECT_EQ(epoch.ToString(), "1970-01-01 08:00:00");
    drav::DateTime later(static_cast<int64_t>(60));
    EXPECT_EQ(epoch.CompareTo(later), -1);
    EXPECT_EQ(later.CompareTo(epoch), 1);
    EXPECT_EQ(later.CompareTo(drav::DateTime(static_cast<int64_t>(60))), 0);
    EXPECT_TRUE(later.Equals(drav::DateTime(static_cast<int64_t>(60))));
    EXPECT_EQ(drav::DateTime(static_cast<int64_t>(-5)).GetTime(), 0);
    // The format has no conversions, so its output would be 300 characters; the result is empty,
    // not cut short.
    std::string longFormat(300, 'x');
    EXPECT_EQ(epoch.ToString(longFormat.c_str()), "");
}

TEST(DateTime, NowFollowsTheInstalledClock) {
    ScopedManualClock clock(1709251815);  // 2024-03-01 00:10:15 UTC
    TzGuard tz("UTC0");
    EXPECT_EQ(drav::DateTime::Now().GetTime(), 1709251815);
    EXPECT_EQ(drav::DateTime().ToString(), "2024-03-01 00:10:15");
}

TEST(DigitChar, Table) {
    // From 128 up the result is the input plus 48, modulo 256: 208 gives 0 and 255 gives 47.
    const std::pair<int, int> cases[] = {{0, '0'}, {7, '7'}, {9, '9'}, {10, 'A'}, {12, 'C'},
                                         {15, 'F'}, {16, 16}, {65, 'A'}, {127, 127}, {128, 176},
                                         {200, 248}, {207, 255}, {208, 0}, {250, 42}, {255, 47}};
    for (auto [in, out] : cases) EXPECT_EQ(drav::DigitChar(static_cast<unsigned char>(in)), out) << in;
}

TEST(FixResultTime, ReplacesImplausibleFields) {
    TzGuard tz("UTC0");
    ScopedManualClock clock(1709282655);  // 2024-03-01 08:44:15 UTC
    struct Case { uint8_t in[6]; uint8_t out[6]; int changed; };
    // With the clock in 2024, year 14 stays and 13 is replaced. Only bad fields take the clock's
    // value, and the result is 1 however many change.
    const Case cases[] = {
        {{24, 3, 1, 8, 75, 10}, {24, 3, 1, 8, 44, 10}, 1},
        {{5, 3, 1, 8, 30, 10}, {24, 3, 1, 8, 30, 10}, 1},
        {{14, 3, 1, 8, 30, 10}, {14, 3, 1, 8, 30, 10}, 0},
        {{13, 3, 1, 8, 30, 10}, {24, 3, 1, 8, 30, 10}, 1},
        {{25, 0, 32, 25, 61, 61}, {24, 3, 1, 8, 44, 15}, 1},
        {{24, 12, 31, 24, 60, 60}, {24, 12, 31, 24, 60, 60}, 0},
    };
    for (const Case& c : cases) {
        uint8_t t[6];
        std::copy(c.in, c.in + 6, t);
        EXPECT_EQ(drav::FixResultTime(t), c.changed);
        EXPECT_TRUE(std::equal(t, t + 6, c.out)) << int(c.in[0]) << " " << int(c.in[4]);
    }
}
