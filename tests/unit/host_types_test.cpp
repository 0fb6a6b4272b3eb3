/*
 * Checks host helpers at their edges: a colour table with gaps, a centring offset that truncates
 * toward zero, and dates that round-trip as day counts.
 */
#include <gtest/gtest.h>

#include "common/host_types.h"
#include "common/tdatetime.h"

namespace brenvik {

TEST(ModeColor, TableEdges) {
    EXPECT_EQ(ModeColor(0).value(), 0xE4AE88u);
    EXPECT_FALSE(ModeColor(6).has_value());
    EXPECT_FALSE(ModeColor(12).has_value());
    EXPECT_EQ(ModeColor(8).value(), 0xFFFFFFu);
    EXPECT_EQ(ModeColor(15).value(), 0xBFBFBFu);
    EXPECT_EQ(ModeColor(17).value(), 0xFFFFFFu);
    EXPECT_EQ(ModeColor(255).value(), 0xFFFFFFu);
}

// The result is first plus (second minus first minus third) halved and truncated: 10 + (20 - 10 -
// 13) / 2 = 10 - 1 = 9.
TEST(CentreOffset, TruncatesTowardZero) {
    EXPECT_EQ(CentreOffset(0, 100, 50), 25);
    EXPECT_EQ(CentreOffset(0, 100, 105), -2);  // -5 div 2 = -2
    EXPECT_EQ(CentreOffset(10, 20, 13), 9);    // -3 div 2 = -1
}

TEST(TDateTime, EncodeDecodeRoundTrip) {
    EXPECT_EQ(EncodeDate(1970, 1, 1), kUnixEpochDays);
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    const TDateTime dt = EncodeDate(2012, 3, 5) + EncodeTime(7, 8, 9, 750);
    const DateTimeParts p = DecodeDateTime(dt);
    EXPECT_EQ(p.year, 2012);
    EXPECT_EQ(p.month, 3);
    EXPECT_EQ(p.day, 5);
    EXPECT_EQ(p.hour, 7);
    EXPECT_EQ(p.minute, 8);
    EXPECT_EQ(p.second, 9);
    EXPECT_EQ(p.msec, 750);
    // A date far before day zero must still decode to its own parts.
    const DateTimeParts q = DecodeDateTime(EncodeDate(812, 1, 9));
    EXPECT_EQ(q.year, 812);
    EXPECT_EQ(q.month, 1);
    EXPECT_EQ(q.day, 9);
    TDateTime out;
    // 2011 has no 29 February but 2012 does, and hour 24 is out of range.
    EXPECT_FALSE(TryEncodeDate(2011, 2, 29, out));
    EXPECT_TRUE(TryEncodeDate(2012, 2, 29, out));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, out));
}

}  // namespace brenvik
