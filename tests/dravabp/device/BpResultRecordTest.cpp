// The result-time repair against the host clock in other years, and the
// all-zero start of a measurement record.
#include <gtest/gtest.h>

#include <algorithm>

#include "dravabp/device/BpResultRecord.h"
#include "support/ManualClock.h"
#include "support/TzGuard.h"

TEST(FixResultTime, YearWindowFollowsTheClock) {
    TzGuard tz("CST-8");
    struct Case { int64_t now; uint8_t year; uint8_t expected; };
    const Case cases[] = {
        {1709282655, 5, 24},   // 2024: more than ten years back
        {1394000000, 5, 5},    // 2014: still inside the window
        {1394000000, 3, 14},   // 2014: eleven years back
        {1394000000, 15, 14},  // 2014: a year ahead
        {946684800, 0, 0},     // 2000-01-01 08:00 in CST-8
    };
    for (const Case& c : cases) {
        ScopedManualClock clock(c.now);
        uint8_t t[6] = {c.year, 6, 15, 12, 30, 30};
        EXPECT_EQ(drav::FixResultTime(t), c.year != c.expected ? 1 : 0) << c.now;
        EXPECT_EQ(t[0], c.expected) << c.now << " " << int(c.year);
        const uint8_t rest[5] = {6, 15, 12, 30, 30};
        EXPECT_TRUE(std::equal(t + 1, t + 6, rest));
    }
}

// Each field against its own limits, at 2024-03-03 10:20:30 in CST-8: hour
// 24 and minute or second 60 pass, the second is checked before the minute.
TEST(FixResultTime, FieldLimits) {
    TzGuard tz("CST-8");
    ScopedManualClock clock(1709432430);
    struct Case { const char* name; uint8_t in[6]; uint8_t out[6]; };
    const Case cases[] = {
        {"plausible", {24, 2, 29, 23, 59, 59}, {24, 2, 29, 23, 59, 59}},
        {"limits that pass", {14, 12, 31, 24, 60, 60}, {14, 12, 31, 24, 60, 60}},
        {"month 0", {24, 0, 5, 1, 2, 3}, {24, 3, 5, 1, 2, 3}},
        {"month 13", {24, 13, 5, 1, 2, 3}, {24, 3, 5, 1, 2, 3}},
        {"day 0", {24, 6, 0, 1, 2, 3}, {24, 6, 3, 1, 2, 3}},
        {"day 32", {24, 6, 32, 1, 2, 3}, {24, 6, 3, 1, 2, 3}},
        {"hour 25", {24, 6, 5, 25, 2, 3}, {24, 6, 5, 10, 2, 3}},
        {"minute 75, second 10", {24, 6, 5, 1, 75, 10}, {24, 6, 5, 1, 20, 10}},
        {"second 61", {24, 6, 5, 1, 2, 61}, {24, 6, 5, 1, 2, 30}},
        {"year ahead and every field", {25, 0, 0, 255, 255, 255}, {24, 3, 3, 10, 20, 30}},
    };
    for (const Case& c : cases) {
        uint8_t t[6];
        std::copy(c.in, c.in + 6, t);
        const bool changed = !std::equal(c.in, c.in + 6, c.out);
        EXPECT_EQ(drav::FixResultTime(t), changed ? 1 : 0) << c.name;
        EXPECT_TRUE(std::equal(t, t + 6, c.out)) << c.name;
    }
}

TEST(BpResultRecord, StartsAllZero) {
    drav::BpResultRecord r;
    EXPECT_EQ(r.MeasureID | r.RecordID | r.Code | r.PageCnt | r.Voltage | r.Quality, 0);
    EXPECT_EQ(r.MeasureTime, 0);
    EXPECT_EQ(r.SBP | r.MBP | r.DBP | r.PR | r.IsExclude | r.IsDay | r.GapSeconds, 0);
    EXPECT_EQ(r.Reserved[0] | r.Reserved[1] | r.Reserved[2], 0);
    EXPECT_EQ(r.Activity[0], 0);
    EXPECT_EQ(r.PageInfo, nullptr);
    EXPECT_EQ(r.Data, nullptr);
}
