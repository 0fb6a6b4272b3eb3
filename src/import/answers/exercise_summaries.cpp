/*
 * Reads the service's exercise summaries from a JSON body into ExerciseSummary values, and parses
 * the two text forms they carry: ISO 8601 durations and date-times. WholeDocument accepts only a
 * body that has no NUL byte and parses completely with leniency off. ReadExerciseSummaries then
 * walks an array, and ReadExerciseSummary takes one object; both go through SummaryOf. SummaryOf
 * reads every member through Find, so "start_time" and "start-time" both match. Its small typed
 * readers turn a missing or wrongly typed member into empty text or nullopt instead of failing the
 * whole summary.
 */
#include "import/answers/exercise_summaries.h"

#include "cloud/encoding/json_builder.h"
#include "common/text.h"

namespace brenvik {
namespace {

using json = nlohmann::ordered_json;

// A member by its name with "_" between words, or the same name with "-".
json::const_iterator Find(const json& object, const char* key) {
    // The exact name is tried first, and the '-' spelling is built only when it is absent, so an
    // object holding both spellings yields the '_' one.
    auto it = object.find(key);
    if (it != object.end()) return it;
    std::string hyphen(key);
    for (char& c : hyphen)
        if (c == '_') c = '-';
    return object.find(hyphen);
}

std::u16string Text(const json& object, const char* key) {
    const auto it = Find(object, key);
    // A missing member and a member of another type (number, null, object) both read as empty
    // text, the same as an empty string.
    if (it == object.end() || !it->is_string()) return {};
    return utf8_to_u16(it->get_ref<const std::string&>());
}

// A whole number (an integer, or a number without a fraction) from 0 to 2^31.
std::optional<int64_t> Count(const json& object, const char* key) {
    const auto it = Find(object, key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    // The range test comes before the casts, so the conversion to int64_t only sees values that
    // fit; the round trip then rejects fractions: 72.0 gives 72, while 72.5 and -1 give nullopt.
    if (!(v >= 0 && v <= 2147483647.0) || v != static_cast<double>(static_cast<int64_t>(v))) return std::nullopt;
    return static_cast<int64_t>(v);
}

std::optional<double> Number(const json& object, const char* key) {
    const auto it = Find(object, key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    // Fractions are kept as given; a negative value, or one of 1e9 or more, reads as missing.
    if (!(v >= 0 && v < 1e9)) return std::nullopt;
    return v;
}

std::optional<int32_t> Minutes(const json& object, const char* key) {
    const auto it = Find(object, key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    // The JSON library stores non-negative integers as unsigned, so this branch takes every value
    // of 0 or more and the branch below only negative ones; each is range-checked before
    // narrowing. A written 60.0 is a float and reads as missing.
    if (it->is_number_unsigned()) {
        const uint64_t v = it->get<uint64_t>();
        if (v > INT32_MAX) return std::nullopt;
        return static_cast<int32_t>(v);
    }
    const int64_t v = it->get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian; H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Worked check: 1970-01-01 counts January in year 1969, giving era 4, yoe 369, doy 306 and doe
    // 135080; 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool LeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t y, int64_t m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

// Reads exactly `n` decimal digits at `pos`.
bool Digits(std::string_view s, size_t& pos, size_t n, int64_t& out) {
    // pos never exceeds s.size() here, so the subtraction cannot wrap; on failure pos is left
    // where it was.
    if (s.size() - pos < n) return false;
    out = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    pos += n;
    return true;
}

bool Expect(std::string_view s, size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

ExerciseSummary SummaryOf(const json& e) {
    ExerciseSummary s;
    const auto id = Find(e, "id");
    // A non-string id leaves s.id empty; an empty id is not rejected here, only in
    // ReadExerciseSummaries.
    if (id != e.end() && id->is_string()) s.id = u16_to_ansi(utf8_to_u16(id->get_ref<const std::string&>()));
    s.upload_time_text = Text(e, "upload_time");
    // The stored text is parsed again, so upload_time is nullopt whenever that text is empty or
    // not a form ParseUploadTime accepts.
    s.upload_time = ParseUploadTime(u16_to_utf8(s.upload_time_text));
    s.start_time = Text(e, "start_time");
    s.start_time_utc_offset = Minutes(e, "start_time_utc_offset");
    s.device = Text(e, "device");
    s.device_id = Text(e, "device_id");
    s.duration = Text(e, "duration");
    s.sport = Text(e, "sport");
    s.detailed_sport = Text(e, "detailed_sport_info");
    s.distance = Number(e, "distance");
    s.calories = Count(e, "calories");
    const auto hr = Find(e, "heart_rate");
    if (hr != e.end() && hr->is_object()) {
        s.heart_rate_average = Count(*hr, "average");
        s.heart_rate_maximum = Count(*hr, "maximum");
    }
    return s;
}

std::optional<json> WholeDocument(const std::string& Body) {
    // JSON text never holds a raw NUL, and the parser would take one for the end of the text,
    // so a whole value followed by a NUL and anything at all would pass for complete.
    if (Body.find('\0') != std::string::npos) return std::nullopt;
    // The 8-bit body is widened and re-encoded as UTF-8, as the other readers do; with leniency
    // off, a root is returned only when the parser marks the text complete.
    JsonParse parse = ParseJsonText(u16_to_utf8(ansi_to_u16(Body)), false);
    if (!parse.complete || !parse.root) return std::nullopt;
    return std::move(*parse.root);
}

}  // namespace

std::optional<uint32_t> ParseIsoDuration(std::string_view s) {
    size_t pos = 0;
    // Example: "PT1H2M3.5S" adds 3600, 120 and 3.5 seconds, 3723.5 in all, and returns 3723500 ms.
    // Only D may stand before T, so years, months and weeks give nullopt.
    if (!Expect(s, pos, 'P')) return std::nullopt;
    double total = 0;  // seconds
    bool in_time = false, any = false;
    const std::string_view date_units = "D", time_units = "HMS";
    size_t next_unit = 0;  // units come in order, each once
    while (pos < s.size()) {
        if (s[pos] == 'T') {
            if (in_time) return std::nullopt;
            in_time = true;
            next_unit = 0;
            ++pos;
            if (pos == s.size()) return std::nullopt;  // "T" without a part
            continue;
        }
        const size_t first = pos;
        double value = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') value = value * 10 + (s[pos++] - '0');
        if (pos == first) return std::nullopt;
        if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
            ++pos;
            double scale = 0.1;
            const size_t frac = pos;
            while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                value += (s[pos++] - '0') * scale;
                scale /= 10;
            }
            // A fraction is allowed only on seconds in the time part, with at least one digit
            // after the separator: "PT1.5S" passes, while "PT1.5M" and "P1.5D" fail.
            if (pos == frac || pos >= s.size() || s[pos] != 'S' || !in_time) return std::nullopt;
        }
        if (pos >= s.size()) return std::nullopt;
        const std::string_view units = in_time ? time_units : date_units;
        // Searching from next_unit enforces order and single use: after M the search starts at S,
        // so "PT3S2M" and "PT2M2M" both fail.
        const size_t unit = units.find(s[pos], next_unit);
        if (unit == std::string_view::npos) return std::nullopt;
        static constexpr double kDateSeconds[] = {86400};
        static constexpr double kTimeSeconds[] = {3600, 60, 1};
        total += value * (in_time ? kTimeSeconds[unit] : kDateSeconds[unit]);
        next_unit = unit + 1;
        any = true;
        ++pos;
        // Checked after every part; staying under 49 days keeps the result below 4233600000 ms,
        // which fits uint32_t.
        if (total >= 49.0 * 86400) return std::nullopt;
    }
    if (!any) return std::nullopt;
    // Adding 0.5 before truncating rounds to the nearest millisecond; "P0D" passes and gives 0.
    return static_cast<uint32_t>(total * 1000 + 0.5);
}

std::optional<int64_t> ParseUploadTime(std::string_view s) {
    size_t pos = 0;
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Digits(s, pos, 4, year) || !Expect(s, pos, '-') || !Digits(s, pos, 2, month) || !Expect(s, pos, '-') ||
        !Digits(s, pos, 2, day) || !Expect(s, pos, 'T') || !Digits(s, pos, 2, hour) || !Expect(s, pos, ':') ||
        !Digits(s, pos, 2, minute) || !Expect(s, pos, ':') || !Digits(s, pos, 2, second))
        return std::nullopt;
    // The month is tested before DaysInMonth indexes its table by m - 1; February 29 passes only
    // in leap years, so 2025-02-29 fails.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 60)  // 60: a leap second, read as the next second
        return std::nullopt;
    // Fraction digits are skipped, not rounded: "07:00:00.999Z" reads as 07:00:00.
    if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
        ++pos;
        const size_t first = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
        if (pos == first) return std::nullopt;
    }
    int64_t offset = 0;  // seconds east of UTC
    if (pos < s.size()) {
        const char sign = s[pos++];
        if (sign == 'Z') {
            // UTC
        } else if (sign == '+' || sign == '-') {
            int64_t oh = 0, om = 0;
            if (!Digits(s, pos, 2, oh)) return std::nullopt;
            // Minutes may be left out only at the very end: "+01", "+0100" and "+01:00" are read,
            // while "+01:" and "+1" are not.
            if (pos < s.size()) {
                if (s[pos] == ':') ++pos;
                if (!Digits(s, pos, 2, om)) return std::nullopt;
            }
            if (oh > 23 || om > 59) return std::nullopt;
            offset = (oh * 60 + om) * 60 * (sign == '-' ? -1 : 1);
        } else {
            return std::nullopt;
        }
    }
    if (pos != s.size()) return std::nullopt;
    // Example: "2026-12-10T07:00:00+01:00" has an offset of 3600 and returns the instant of
    // 06:00:00 UTC; a second of 60 simply adds one more second and lands on the next minute.
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

std::optional<std::vector<ExerciseSummary>> ReadExerciseSummaries(const std::string& Body) {
    const auto root = WholeDocument(Body);
    if (!root || !root->is_array()) return std::nullopt;
    std::vector<ExerciseSummary> list;
    for (const json& e : *root) {
        if (!e.is_object()) continue;
        const auto id = e.find("id");
        // Only the exact "id" member counts here; an entry without a usable id is dropped while
        // the rest of the array is still read.
        if (id == e.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) continue;
        list.push_back(SummaryOf(e));
    }
    return list;
}

std::optional<ExerciseSummary> ReadExerciseSummary(const std::string& Body) {
    const auto root = WholeDocument(Body);
    if (!root || !root->is_object()) return std::nullopt;
    // There is no id check, so a missing id leaves the summary's id empty.
    return SummaryOf(*root);
}

}  // namespace brenvik
