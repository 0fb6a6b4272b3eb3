// The FIT file built from a session's summary: read back by the project's FIT check and
// identity, and by a small decoder of its own here (little-endian definitions and data only,
// which is all the writer writes), so every value is checked where the file holds it.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fit/fit_check.h"
#include "fit/fit_identity.h"
#include "fit/fit_writer.h"
#include "import/answers/exercise_summaries.h"
#include "import/transfer/summary_activity.h"

namespace brenvik {
namespace {

// A decoded data message holds its global message number and each field's raw value by field
// number.
struct Message {
    uint16_t global = 0;
    std::map<uint8_t, uint32_t> fields;  // by field number
};

// The data messages in file order; empty when a record does not parse.
std::vector<Message> Decode(const std::string& file) {
    std::vector<Message> out;
    // A definition keeps the global number and the (number, size) pairs in order. The base-type
    // byte is skipped, since only sizes are needed to step through values.
    struct Def {
        uint16_t global;
        std::vector<std::pair<uint8_t, uint8_t>> fields;  // number, size
    };
    std::map<int, Def> defs;
    const auto u = [&](size_t at) { return static_cast<uint8_t>(file[at]); };
    // Records start after the header, whose size is byte 0, and stop before the two trailing CRC
    // bytes, which are not records.
    const size_t end = file.size() - 2;
    for (size_t p = u(0); p < end;) {
        const uint8_t header = u(p++);
        const int local = header & 0x0F;
        // Bit 0x40 marks a definition: a reserved byte, the architecture byte, the global number
        // at p+2 and p+3 low byte first, the field count at p+4, then three bytes per field. The
        // low four bits are the local type, and a later definition of the same local type replaces
        // the earlier one.
        if (header & 0x40) {
            Def d;
            d.global = static_cast<uint16_t>(u(p + 2) | (u(p + 3) << 8));
            const int n = u(p + 4);
            p += 5;
            for (int i = 0; i < n; ++i, p += 3) d.fields.push_back({u(p), u(p + 1)});
            defs[local] = d;
            continue;
        }
        // A data message whose local type has no definition ends decoding with an empty list,
        // which the size check of 6 then catches.
        if (!defs.count(local)) return {};
        Message m;
        m.global = defs[local].global;
        for (const auto& [number, size] : defs[local].fields) {
            uint32_t v = 0;
            // Field bytes are combined low byte first, so bytes 0x01 0x02 give 0x0201.
            for (int i = 0; i < size; ++i) v |= uint32_t{u(p + i)} << (8 * i);
            m.fields[number] = v;
            p += size;
        }
        out.push_back(m);
    }
    return out;
}

// Gives nullopt when the message lacks the field, so a test can require that a value is absent,
// not merely zero.
std::optional<uint32_t> Field(const Message& m, uint8_t number) {
    const auto it = m.fields.find(number);
    if (it == m.fields.end()) return std::nullopt;
    return it->second;
}

// Chains ReadExerciseSummary, ActivityOf and EncodeFitActivity. A summary that does not parse, or
// one with no activity, gives nullopt, so "nothing built" stays apart from a built file.
std::optional<std::string> Built(const std::string& json) {
    const auto summary = ReadExerciseSummary(json);
    if (!summary) return std::nullopt;
    const auto activity = ActivityOf(*summary);
    if (!activity) return std::nullopt;
    return EncodeFitActivity(*activity);
}

using Opt = std::optional<uint32_t>;
constexpr Opt kNone = std::nullopt;

TEST(FitWriter, SummariesBecomeWholeActivityFilesWithTheirValues) {
    const struct Case {
        const char* name;
        const char* json;
        uint32_t start;  // FIT seconds (UTC since 1989-12-31), computed apart
        uint32_t elapsed_ms;
        uint8_t sport, sub_sport;
        Opt distance_cm, calories, avg_hr, max_hr;
        uint32_t serial, time_created;
    } cases[] = {
        {"running, offset +1 h, all values",
         R"({"start_time":"2026-12-10T07:00:00","start_time_utc_offset":60,"duration":"PT1H2M3S",
             "sport":"RUNNING","detailed_sport_info":"RUNNING","distance":10234.5,"calories":712,
             "heart_rate":{"average":151,"maximum":178}})",
         1165816800, 3723000, 1, 0, 1023450, 712, 151, 178, 3400341929u, 29639833},
        {"treadmill, offset -5 h, fraction of a second, no distance or heart rate, '-' keys",
         R"({"start-time":"2026-03-01T18:30:00","start-time-utc-offset":-300,"duration":"PT45M30.5S",
             "sport":"RUNNING","detailed-sport-info":"TREADMILL_RUNNING","calories":300})",
         1141342200, 2730500, 1, 1, kNone, 300, kNone, kNone, 3953474012u, 75833292},
        {"strength training by its sport alone, whole hours",
         R"({"start_time":"2026-06-15T19:05:00","start_time_utc_offset":120,"duration":"PT1H",
             "sport":"STRENGTH_TRAINING"})",
         1150477500, 3600000, 10, 20, kNone, kNone, kNone, kNone, 357815885u, 251373629},
        {"unknown sport is generic, across midnight and month, only an average heart rate",
         R"({"start_time":"2026-02-01T00:59:30","start_time_utc_offset":60,"duration":"PT59.999S",
             "sport":"FOOBAR","detailed_sport_info":"FOOBAR_DELUXE","heart_rate":{"average":99}})",
         1138838370, 59999, 0, 0, kNone, kNone, 99, kNone, 3780507354u, 242302162},
        {"pool swimming, offset +5:30, only a maximum heart rate",
         R"({"start_time":"2026-07-04T05:45:00","start_time_utc_offset":330,"duration":"PT2H0M0S",
             "sport":"SWIMMING","detailed_sport_info":"POOL_SWIMMING","distance":2000,"heart_rate":{"maximum":140}})",
         1152058500, 7200000, 5, 17, 200000, kNone, kNone, 140, 3973421610u, 158517154},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = Built(c.json);
        ASSERT_TRUE(file);
        EXPECT_EQ(CheckFitBytes(*file).check, FitCheck::ok);
        const auto identity = ReadFitIdentity(*file);
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->manufacturer, uint16_t{255});
        EXPECT_EQ(identity->product, uint16_t{32});
        EXPECT_EQ(identity->serial_number, c.serial);
        EXPECT_EQ(identity->time_created, c.time_created);

        const std::vector<Message> m = Decode(*file);
        // Exactly six data messages are required, so an extra or missing record fails here before
        // any field is compared.
        ASSERT_EQ(m.size(), 6u);
        const uint16_t order[] = {0, 21, 19, 18, 21, 34};  // file_id, event, lap, session, event, activity
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(m[i].global, order[i]) << i;
        EXPECT_EQ(Field(m[0], 0), Opt(4));  // type activity
        // The end time rounds the elapsed milliseconds up to whole seconds: 3723000 ms gives start
        // + 3723, 2730500 ms gives start + 2731, and 59999 ms gives start + 60.
        const uint32_t end = c.start + (c.elapsed_ms + 999) / 1000;
        EXPECT_EQ(Field(m[1], 253), Opt(c.start));
        EXPECT_EQ(Field(m[1], 1), Opt(0));  // start
        EXPECT_EQ(Field(m[4], 253), Opt(end));
        EXPECT_EQ(Field(m[4], 1), Opt(4));  // stop_all
        const struct {
            const Message& m;
            uint8_t sport, sub_sport, avg_hr, max_hr;
        } totals[] = {{m[2], 25, 39, 15, 16}, {m[3], 5, 6, 16, 17}};  // lap, session
        for (const auto& t : totals) {
            SCOPED_TRACE(t.m.global);
            EXPECT_EQ(Field(t.m, 2), Opt(c.start));
            EXPECT_EQ(Field(t.m, 253), Opt(end));
            EXPECT_EQ(Field(t.m, 7), Opt(c.elapsed_ms));
            EXPECT_EQ(Field(t.m, 8), Opt(c.elapsed_ms));
            EXPECT_EQ(Field(t.m, t.sport), Opt(c.sport));
            EXPECT_EQ(Field(t.m, t.sub_sport), Opt(c.sub_sport));
            // A value missing from the summary must leave the field out of the message entirely. A
            // distance of 10234.5 m is written as 1023450, in centimetres.
            EXPECT_EQ(Field(t.m, 9), c.distance_cm);
            EXPECT_EQ(Field(t.m, 11), c.calories);
            EXPECT_EQ(Field(t.m, t.avg_hr), c.avg_hr);
            EXPECT_EQ(Field(t.m, t.max_hr), c.max_hr);
        }
        EXPECT_EQ(Field(m[3], 26), Opt(1));            // num_laps
        EXPECT_EQ(Field(m[5], 0), Opt(c.elapsed_ms));  // total_timer_time
        EXPECT_EQ(Field(m[5], 1), Opt(1));             // num_sessions
    }
}

// What a device never writes: a time_created below 0x10000000 (relative time). The same
// summary gives the same key; another start another one.
TEST(FitWriter, TheIdentityIsTheSessionsOwnAndNoDevicesKey) {
    const char* json = R"({"start_time":"2026-12-10T07:00:00","start_time_utc_offset":60,"duration":"PT30M"})";
    const char* later = R"({"start_time":"2026-12-10T07:00:01","start_time_utc_offset":60,"duration":"PT30M"})";
    const auto a = ReadFitIdentity(*Built(json));
    const auto b = ReadFitIdentity(*Built(json));
    const auto c = ReadFitIdentity(*Built(later));
    ASSERT_TRUE(a && b && c);
    EXPECT_LT(*a->time_created, 0x10000000u);
    EXPECT_LT(*c->time_created, 0x10000000u);
    EXPECT_EQ(FitIdentityKey(*a), FitIdentityKey(*b));
    EXPECT_NE(FitIdentityKey(*a), FitIdentityKey(*c));
}

TEST(FitWriter, WithoutAStartOrADurationNothingIsBuilt) {
    const char* cases[] = {
        R"({"start_time_utc_offset":60,"duration":"PT30M"})",
        R"({"start_time":"2026-12-10T07:00:00","start_time_utc_offset":60})",
        R"({"start_time":"2026-12-10T07:00:00","duration":"30 minutes"})",
        R"({"start_time":"10.12.2026 07:00","duration":"PT30M"})",
        R"({"start_time":"1990-01-01T00:00:00","duration":"PT30M"})",  // before FIT's dates
    };
    // The first four lack a start or a duration, or give one not in ISO form. The last parses but
    // is still refused, so a start must also fall in the range the writer accepts.
    for (const char* json : cases) EXPECT_FALSE(Built(json)) << json;
}

TEST(FitWriter, SportTable) {
    const struct {
        const char* sport;
        const char* detailed;
        uint8_t fit_sport, fit_sub;
    } cases[] = {
        {"CYCLING", "MOUNTAIN_BIKING", 2, 8}, {"CYCLING", "", 2, 0},        {"CYCLING", "UNHEARD_OF", 2, 0},
        {"OTHER", "YOGA", 10, 43},            {"", "", 0, 0},                {"running", "trail-running", 1, 3},
        {"WALKING", "HIKING", 17, 0},         {"ROWING", "INDOOR_ROWING", 4, 14},
    };
    // Matching ignores case and treats '-' like '_', as "running"/"trail-running" shows. An
    // unknown or empty detailed sport keeps the sport's number with sub-sport 0, and an empty
    // sport gives 0, 0.
    for (const auto& c : cases) {
        const FitSport s = FitSportOf(c.sport, c.detailed);
        EXPECT_EQ(s.sport, c.fit_sport) << c.sport << "/" << c.detailed;
        EXPECT_EQ(s.sub_sport, c.fit_sub) << c.sport << "/" << c.detailed;
    }
}

}  // namespace
}  // namespace brenvik
