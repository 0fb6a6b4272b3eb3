/*
 * Checks how TServiceClient turns TDateTime values (a day count with the time of day as its
 * fraction) into text and back. The text forms are a compact ISO form, a date-only UTC form, a web
 * form whose offset comes from the clock given to SetClock, fixed-position ISO readers, a long
 * date reader, and epoch-second and millisecond counts.
 */
#include <gtest/gtest.h>

#include "client_test_support.h"
#include "cloud/client/service_client.h"
#include "common/error.h"

namespace {
using namespace brenvik;
using client_test::FakeClock;
using client_test::Zone;

// Adds the date's day count to the time's fraction; parts left out default to midnight.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

TEST(DateTimeText, IsoAndDateFormsDropWhatTheyDoNotWrite) {
    TServiceClient c;
    // The 750 ms are cut, not rounded up, and year 812 is written with only its three digits.
    EXPECT_EQ(c.DateTimeToIso(At(2012, 3, 5, 7, 8, 9, 750)), u"20120305T070809");
    EXPECT_EQ(c.DateTimeToIso(At(812, 1, 9)), u"8120109T000000");
    EXPECT_EQ(c.DateTimeToIso(At(1999, 12, 31, 23, 59, 59, 499)), u"19991231T235959");
    // DateToWL keeps only the day: even 23:59:59 is written as midnight with Z.
    EXPECT_EQ(c.DateToWL(At(2012, 3, 5, 23, 59, 59)), u"2012-03-05T00:00:00Z");
    EXPECT_EQ(c.DateToWL(At(2012, 3, 5)), u"2012-03-05T00:00:00Z");
}

// Read from the cases, the offset written is the negated sum of the first number and the bias of
// the mode (third for Standard, fourth for Daylight). So Daylight 300, 0, -60 gives -(300 - 60) =
// -240 minutes, -04:00. Unknown writes +00:00 whatever the numbers, and the 400 ms of the value
// are dropped.
TEST(DateTimeText, WebFormCarriesTheZoneOfNow) {
    const struct {
        brenvik::TimeZoneState zone;
        const char16_t* text;
    } cases[] = {
        {Zone(ZoneMode::Standard, -60, 0, -60), u"2012-03-05T07:08:09+01:00"},
        {Zone(ZoneMode::Daylight, 300, 0, -60), u"2012-03-05T07:08:09-04:00"},
        {Zone(ZoneMode::Daylight, -60, 0, -60), u"2012-03-05T07:08:09+02:00"},
        {Zone(ZoneMode::Daylight, 0, 0, -60), u"2012-03-05T07:08:09+01:00"},
        {Zone(ZoneMode::Standard, 0, 0, -60), u"2012-03-05T07:08:09+00:00"},
        {Zone(ZoneMode::Standard, 300, 0, -60), u"2012-03-05T07:08:09-05:00"},
        // Whole hours only: five and a half hours east is written as +05:00.
        {Zone(ZoneMode::Standard, -330, 0, 0), u"2012-03-05T07:08:09+05:00"},
        {Zone(ZoneMode::Unknown, -330, 0, 0), u"2012-03-05T07:08:09+00:00"},
        {Zone(ZoneMode::Unknown, 300, 0, -60), u"2012-03-05T07:08:09+00:00"},
    };
    for (const auto& k : cases) {
        FakeClock clock;
        clock.zone = k.zone;
        TServiceClient c;
        c.SetClock(&clock);
        EXPECT_EQ(c.DateTimeToWL(At(2012, 3, 5, 7, 8, 9, 400)), k.text);
    }
}

// Fields sit at fixed places: year in the first four characters, then month at 5, day at 8, hour
// at 11, minute at 14 and second at 17. The separators between them are never checked. A fraction
// or zone after the seconds is ignored without shifting the time, and fields past the end of the
// text default to month 1, day 1 or year 1.
TEST(DateTimeText, IsoReadersTakeFixedPositions) {
    const struct {
        std::u16string text;
        TDateTime date_time, date;
    } cases[] = {
        {u"2012-03-05T07:08:09.123+02:00", At(2012, 3, 5, 7, 8, 9), At(2012, 3, 5)},
        {u"2012-03-05T23:59:59", At(2012, 3, 5, 23, 59, 59), At(2012, 3, 5)},
        {u"2012", At(2012, 1, 1), At(2012, 1, 1)},
        {u"2012x03x05 07x08x09Z", At(2012, 3, 5, 7, 8, 9), At(2012, 3, 5)},
        {u"2012-3-5", At(2012, 3, 1), At(2012, 3, 1)},  // "3-" reads 3, "5" is not at the day's place
        {u"", At(1, 1, 1), At(1, 1, 1)},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(TServiceClient::IsoToDateTime(k.text), k.date_time);
        EXPECT_EQ(TServiceClient::IsoToDate(k.text), k.date);
    }
    // Fields out of range throw Error; the streamed length only labels a failing case.
    for (const char16_t* bad : {u"2012-13-01", u"2012-04-31", u"2012-03-05T24:00:00", u"2012-03-05T07:60:00"})
        EXPECT_THROW(TServiceClient::IsoToDateTime(bad), Error) << std::u16string(bad).size();
    // IsoToDate checks the day as well: February 29 of a non-leap year throws.
    EXPECT_THROW(TServiceClient::IsoToDate(u"2011-02-29"), Error);
}

// Lowercase aug reads as month 1 rather than failing, a missing zone is accepted, and -0500 leaves
// 00:00 unshifted. A one-digit day is fine, but a doubled space before it throws.
TEST(DateTimeText, LongDateReader) {
    const struct {
        const char16_t* text;
        TDateTime value;
    } cases[] = {
        {u"Wed Aug 27 13:08:45 +0000 2008", At(2008, 8, 27, 13, 8, 45)},
        {u"Wed aug 27 13:08:45 +0000 2008", At(2008, 1, 27, 13, 8, 45)},
        {u"Sun Aug 7 13:08:45 +0000 2008", At(2008, 8, 7, 13, 8, 45)},
        {u"Mon Dec 31 23:59:59 2012", At(2012, 12, 31, 23, 59, 59)},
        {u"Fri Feb 29 00:00:00 -0500 2008", At(2008, 2, 29)},
    };
    for (const auto& k : cases) EXPECT_EQ(TServiceClient::LongDateStrToDateTime(k.text), k.value);
    for (const char16_t* bad : {u"Sun Aug  7 13:08:45 +0000 2008", u"Wed Aug 27 24:08:45 +0000 2008",
                                u"Wed Feb 30 13:08:45 +0000 2008", u"Wed Aug 27 13-08-45 +0000 2008",
                                u"Wed Aug 27 13:08:45 +0000 20x8", u"", u"Wed"})
        EXPECT_THROW(TServiceClient::LongDateStrToDateTime(bad), Error) << std::u16string(bad).size();
}

// Seconds count from day 25569, 86400 to a day. A value past the signed 32-bit range, a fraction,
// trailing text or an empty string throws.
TEST(DateTimeText, EpochAndMillisecondCounts) {
    EXPECT_EQ(TServiceClient::EpochToTime(u"0"), 25569.0);
    EXPECT_EQ(TServiceClient::EpochToTime(u"86400"), 25570.0);
    EXPECT_EQ(TServiceClient::EpochToTime(u"-86400"), 25568.0);
    EXPECT_DOUBLE_EQ(TServiceClient::EpochToTime(u"1330931289"), At(2012, 3, 5, 7, 8, 9));
    for (const char16_t* bad : {u"", u"12x", u"2147483648", u"1.5"})
        EXPECT_THROW(TServiceClient::EpochToTime(bad), Error) << std::u16string(bad).size();

    // 1500 ms is one second and 500 ms past the epoch; negative counts go before it, -86400000
    // being exactly one day back.
    const DateTimeParts p = DecodeDateTime(TServiceClient::MSecToTime(1500));
    EXPECT_EQ((std::vector<int>{p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec}),
              (std::vector<int>{1970, 1, 1, 0, 0, 1, 500}));
    EXPECT_EQ(TServiceClient::MSecToTime(0), 25569.0);
    EXPECT_EQ(TServiceClient::MSecToTime(-86400000), 25568.0);
}

}  // namespace
