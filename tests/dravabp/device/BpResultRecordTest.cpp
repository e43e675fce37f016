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
        EXPECT_EQ(FixResultTime(t), c.year != c.expected ? 1 : 0) << c.now;
        EXPECT_EQ(t[0], c.expected) << c.now << " " << int(c.year);
        const uint8_t rest[5] = {6, 15, 12, 30, 30};
        EXPECT_TRUE(std::equal(t + 1, t + 6, rest));
    }
}

TEST(BpResultRecord, StartsAllZero) {
    BpResultRecord r;
    EXPECT_EQ(r.MeasureID | r.RecordID | r.Code | r.PageCnt | r.Voltage | r.Quality, 0);
    EXPECT_EQ(r.MeasureTime, 0);
    EXPECT_EQ(r.SBP | r.MBP | r.DBP | r.PR | r.IsExclude | r.IsDay | r.GapSeconds, 0);
    EXPECT_EQ(r.Reserved[0] | r.Reserved[1] | r.Reserved[2], 0);
    EXPECT_EQ(r.Activity[0], 0);
    EXPECT_EQ(r.PageInfo, nullptr);
    EXPECT_EQ(r.Data, nullptr);
}
