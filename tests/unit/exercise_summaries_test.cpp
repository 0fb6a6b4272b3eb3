/*
 * Tests the readers of the service's exercise answers. ParseUploadTime turns strict ISO 8601
 * timestamps into Unix seconds. ReadExerciseSummaries accepts only a complete JSON array and keeps
 * the entries with a text id, and ReadExerciseSummary reads one exercise object under either
 * member spelling. ParseIsoDuration gives milliseconds. Each answers a refused text with an empty
 * optional.
 */
#include <gtest/gtest.h>

#include "import/answers/exercise_summaries.h"

namespace brenvik {
namespace {

// Fractions of any length are dropped; a zone of Z, ±HH:MM, ±HH or ±HHMM is subtracted, so
// 09:01:02+01:00 and 03:31:02-0430 both give 08:01:02 UTC. Years run from 1 to 9999.
TEST(UploadTime, ReadsTheFormsTheServiceUses) {
    const struct {
        const char* text;
        int64_t seconds;
    } good[] = {
        {"2026-12-10T08:01:02.000Z", 1796889662},
        {"2026-12-10T08:01:02Z", 1796889662},
        {"2026-12-10T08:01:02+00:00", 1796889662},
        {"2026-12-10T08:01:02.123456+00", 1796889662},
        {"2026-12-10T09:01:02+01:00", 1796889662},
        {"2026-12-10T03:31:02-0430", 1796889662},
        {"2026-12-10T08:01:02", 1796889662},  // no zone: UTC
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59Z", -1},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"2000-02-29T12:00:00Z", 951825600},
        {"2026-12-31T23:59:60Z", 1798761600},  // a leap second reads as the next second
        {"0001-01-01T00:00:00Z", -62135596800},
        {"9999-12-31T23:59:59Z", 253402300799},
    };
    for (const auto& c : good) EXPECT_EQ(ParseUploadTime(c.text), c.seconds) << c.text;

    // Refused are a date alone, February 29 in 2023 and in 1900 (a century year not divisible by
    // 400), impossible months, days, hours and minutes, and a second of 61. So are a space for T,
    // missing or one-digit fields, a dot without digits, malformed or out-of-range zones,
    // lowercase z, and anything before or after the timestamp.
    const char* bad[] = {
        "",
        "2026-12-10",
        "2023-02-29T00:00:00Z",
        "1900-02-29T00:00:00Z",
        "2026-04-31T00:00:00Z",
        "2026-13-01T00:00:00Z",
        "2026-00-10T00:00:00Z",
        "2026-12-00T00:00:00Z",
        "2026-12-10T24:00:00Z",
        "2026-12-10T08:60:00Z",
        "2026-12-10T08:01:61Z",
        "2026-12-10 08:01:02Z",
        "2026-12-10T08:01Z",
        "2026-12-10T8:01:02Z",
        "2026-12-10T08:01:02.Z",
        "2026-12-10T08:01:02+1:00",
        "2026-12-10T08:01:02+01:",
        "2026-12-10T08:01:02+24:00",
        "2026-12-10T08:01:02+01:60",
        "2026-12-10T08:01:02Zjunk",
        "2026-12-10T08:01:02 ",
        " 2026-12-10T08:01:02Z",
        "+2026-12-10T08:01:02Z",
        "2026-12-10T08:01:02z",
    };
    for (const char* text : bad) EXPECT_FALSE(ParseUploadTime(text)) << text;
}

TEST(ExerciseSummaries, ReadsEveryFieldOfAnEntry) {
    // The first entry has every member; the second gives upload_time and device as numbers and the
    // offset as a string.
    const auto list = ReadExerciseSummaries(R"([
        {"id":"2AC312F","upload_time":"2026-12-10T08:01:02.000Z","polar_user":"https://x/v3/users/1",
         "device":"Vantage \u00c4","device_id":"1111AAAA","start_time":"2026-12-10T07:00:00",
         "start_time_utc_offset":120,"duration":"PT1H2M3S","calories":530,"sport":"RUNNING",
         "has_route":true,"heart_rate":{"average":129,"maximum":147}},
        {"id":"B","upload_time":17,"start_time_utc_offset":"60","device":5}
    ])");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    const ExerciseSummary& a = (*list)[0];
    EXPECT_EQ(a.id, "2AC312F");
    EXPECT_EQ(a.upload_time, 1796889662);
    // The raw upload text is kept beside the parsed seconds, fraction and zone included.
    EXPECT_EQ(a.upload_time_text, u"2026-12-10T08:01:02.000Z");
    EXPECT_EQ(a.start_time, u"2026-12-10T07:00:00");
    EXPECT_EQ(a.start_time_utc_offset, 120);
    EXPECT_EQ(a.device, u"Vantage \u00c4");
    EXPECT_EQ(a.device_id, u"1111AAAA");
    EXPECT_EQ(a.duration, u"PT1H2M3S");
    EXPECT_EQ(a.sport, u"RUNNING");
    // Members of another type read as unknown rather than refusing the entry.
    const ExerciseSummary& b = (*list)[1];
    EXPECT_EQ(b.id, "B");
    EXPECT_FALSE(b.upload_time);
    EXPECT_FALSE(b.start_time_utc_offset);
    EXPECT_EQ(b.device, u"");
}

// Only a JSON integer within int32 is an offset. Anything larger, any fraction (even 60.0) and
// null read as unknown, while the entry itself is still kept.
TEST(ExerciseSummaries, OffsetsWithinRangeOnly) {
    const struct {
        const char* value;
        std::optional<int32_t> minutes;
    } cases[] = {{"-300", -300},
                 {"0", 0},
                 {"2147483647", 2147483647},
                 {"-2147483648", INT32_MIN},
                 {"2147483648", std::nullopt},
                 {"18446744073709551615", std::nullopt},
                 {"1.5", std::nullopt},
                 {"60.0", std::nullopt},
                 {"null", std::nullopt}};
    for (const auto& c : cases) {
        const auto list = ReadExerciseSummaries(std::string(R"([{"id":"a","start_time_utc_offset":)") + c.value + "}]");
        ASSERT_TRUE(list) << c.value;
        ASSERT_EQ(list->size(), 1u) << c.value;
        EXPECT_EQ(list->front().start_time_utc_offset, c.minutes) << c.value;
    }
}

// Only objects whose id is a non-empty string survive; numeric, empty and null ids and elements
// that are not objects are each dropped without refusing the rest.
TEST(ExerciseSummaries, EntriesWithoutAUsableIdAreSkippedAlone) {
    const auto list = ReadExerciseSummaries(
        R"([{"id":"a"},{"upload_time":"2026-12-10T08:01:02Z"},{"id":12},{"id":""},{"id":null},"b",null,[],)"
        R"({"id":"c"}])");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].id, "a");
    EXPECT_EQ((*list)[1].id, "c");

    // Whitespace around an empty array still gives a present, empty list, unlike a refused body.
    const auto empty = ReadExerciseSummaries(" [ ] ");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

// Truncations, a trailing comma, a second value or text after the array, an object wrapping the
// array, any other top-level value and an error page are all refused.
TEST(ExerciseSummaries, OnlyACompleteArrayIsAList) {
    const char* refused[] = {
        "",
        "[",
        R"([{"id":"a"},{"id":"b")",
        R"([{"id":"a"},{"id":"b"})",
        R"([{"id":"a"},{"id":"b"},)",
        R"([{"id":"a"}] [{"id":"b"}])",
        R"([{"id":"a"}] x)",
        R"({"exercises":[{"id":"a"}]})",
        R"({"id":"a"})",
        "42",
        "null",
        R"("[{\"id\":\"a\"}]")",
        "<html>502 Bad Gateway</html>",
    };
    for (const char* body : refused) EXPECT_FALSE(ReadExerciseSummaries(body)) << body;
    // The parser takes a NUL for the end of the text: what follows must not be ignored.
    EXPECT_FALSE(ReadExerciseSummaries(std::string("[{\"id\":\"a\"}]\0garbage", 20)));
    EXPECT_FALSE(ReadExerciseSummaries(std::string("[]\0", 3)));
}

// PT1H2M3S is 3600000 + 120000 + 3000 = 3723000 ms. Only seconds take a fraction, with dot or
// comma, cut below a millisecond. Units come in order, once each, unsigned, with no trailing text
// and at least one present. P48DT23H59M59S passes, but P49D, one second more, is refused.
TEST(ExerciseSummaries, IsoDurations) {
    const std::pair<const char*, std::optional<uint32_t>> cases[] = {
        {"PT1H2M3S", 3723000},  {"PT45M30.5S", 2730500}, {"PT59.999S", 59999}, {"PT0.0004S", 0},
        {"PT1H", 3600000},      {"PT90M", 5400000},      {"P1DT1S", 86401000}, {"PT0S", 0},
        {"PT2H0M0S", 7200000},  {"PT3,25S", 3250},       {"P", std::nullopt},  {"PT", std::nullopt},
        {"", std::nullopt},     {"1H", std::nullopt},    {"PT1M2H", std::nullopt},
        {"PT1.5M", std::nullopt}, {"PT1H1H", std::nullopt}, {"PT-5S", std::nullopt}, {"PT5S ", std::nullopt},
        {"P49D", std::nullopt}, {"P48DT23H59M59S", 4233599000u}, {"PT1S1", std::nullopt},
    };
    for (const auto& [text, ms] : cases) EXPECT_EQ(ParseIsoDuration(text), ms) << text;
}

// A transaction's exercise names its members with "-": the same summary as a listed one.
TEST(ExerciseSummaries, OneExerciseWithEitherSpelling) {
    // Hyphenated members, heart-rate included, fill the same fields as their underscore spellings.
    const auto a = ReadExerciseSummary(R"({"id":1937529874,"start-time":"2026-03-01T18:30:00",
        "start-time-utc-offset":-300,"duration":"PT45M","sport":"RUNNING","detailed-sport-info":"TREADMILL_RUNNING",
        "distance":5012.3,"calories":300,"heart-rate":{"average":140,"maximum":171}})");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->id, "");  // not a text: the address names the session
    EXPECT_EQ(a->start_time, u"2026-03-01T18:30:00");
    EXPECT_EQ(a->start_time_utc_offset, -300);
    EXPECT_EQ(a->duration, u"PT45M");
    EXPECT_EQ(a->detailed_sport, u"TREADMILL_RUNNING");
    EXPECT_EQ(a->distance, 5012.3);
    EXPECT_EQ(a->calories, 300);
    EXPECT_EQ(a->heart_rate_average, 140);
    EXPECT_EQ(a->heart_rate_maximum, 171);
    // Values of the wrong kind read as unknown, here under the underscore spelling: negative
    // calories, a text distance and a fractional average heart rate.
    const auto b = ReadExerciseSummary(R"({"calories":-3,"distance":"far","heart_rate":{"average":140.5}})");
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->calories);
    EXPECT_FALSE(b->distance);
    EXPECT_FALSE(b->heart_rate_average);
    // An empty body, an array, an unclosed object and null are refused as a whole.
    for (const char* refused : {"", "[]", R"({"duration":"PT1H")", "null"}) EXPECT_FALSE(ReadExerciseSummary(refused)) << refused;
}

}  // namespace
}  // namespace brenvik
