#include "import/answers/exercise_summaries.h"

#include "cloud/encoding/json_builder.h"
#include "common/text.h"

namespace brenvik {
namespace {

using json = nlohmann::ordered_json;

std::u16string Text(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return utf8_to_u16(it->get_ref<const std::string&>());
}

std::optional<int32_t> Minutes(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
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

}  // namespace

std::optional<int64_t> ParseUploadTime(std::string_view s) {
    size_t pos = 0;
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Digits(s, pos, 4, year) || !Expect(s, pos, '-') || !Digits(s, pos, 2, month) || !Expect(s, pos, '-') ||
        !Digits(s, pos, 2, day) || !Expect(s, pos, 'T') || !Digits(s, pos, 2, hour) || !Expect(s, pos, ':') ||
        !Digits(s, pos, 2, minute) || !Expect(s, pos, ':') || !Digits(s, pos, 2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 60)  // 60: a leap second, read as the next second
        return std::nullopt;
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
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

std::optional<std::vector<ExerciseSummary>> ReadExerciseSummaries(const std::string& Body) {
    // JSON text never holds a raw NUL, and the parser would take one for the end of the text,
    // so a whole array followed by a NUL and anything at all would pass for complete.
    if (Body.find('\0') != std::string::npos) return std::nullopt;
    const JsonParse parse = ParseJsonText(u16_to_utf8(ansi_to_u16(Body)), false);
    if (!parse.complete || !parse.root || !parse.root->is_array()) return std::nullopt;
    std::vector<ExerciseSummary> list;
    for (const json& e : *parse.root) {
        if (!e.is_object()) continue;
        const auto id = e.find("id");
        if (id == e.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) continue;
        ExerciseSummary s;
        s.id = u16_to_ansi(utf8_to_u16(id->get_ref<const std::string&>()));
        s.upload_time_text = Text(e, "upload_time");
        s.upload_time = ParseUploadTime(u16_to_utf8(s.upload_time_text));
        s.start_time = Text(e, "start_time");
        s.start_time_utc_offset = Minutes(e, "start_time_utc_offset");
        s.device = Text(e, "device");
        s.device_id = Text(e, "device_id");
        s.duration = Text(e, "duration");
        s.sport = Text(e, "sport");
        list.push_back(std::move(s));
    }
    return list;
}

}  // namespace brenvik
