/*
 * Turns a service exercise summary into a FitActivity: without a readable start and duration there
 * is none, and values a FIT field cannot hold are dropped.
 */
#include "import/transfer/summary_activity.h"

#include <cmath>
#include <string>

#include "common/text.h"

namespace brenvik {
namespace {

// "YYYY-MM-DDTHH:MM:SS[.f]" followed by "Z" or "+..."/"-...".
bool NamesItsZone(const std::string& text) {
    // Index 19 lies past the seconds, so the date's hyphens never count; any later Z, + or - names
    // a zone.
    return text.size() > 19 && text.find_first_of("Z+-", 19) != std::string::npos;
}

std::optional<uint8_t> HeartRate(const std::optional<int64_t>& bpm) {
    if (!bpm || *bpm < 1 || *bpm > 254) return std::nullopt;  // 255 is uint8's "invalid"
    return static_cast<uint8_t>(*bpm);
}

}  // namespace

std::optional<FitActivity> ActivityOf(const ExerciseSummary& s) {
    const std::string start_text = u16_to_utf8(s.start_time);
    const auto start = ParseUploadTime(start_text);
    const auto elapsed = ParseIsoDuration(u16_to_utf8(s.duration));
    if (!start || !elapsed) return std::nullopt;
    FitActivity a;
    a.utc_offset_minutes = s.start_time_utc_offset.value_or(0);
    // A start of 10:00 with offset 120 and no zone becomes 08:00 UTC, 7200 seconds less.
    a.start_utc = NamesItsZone(start_text) ? *start : *start - int64_t{a.utc_offset_minutes} * 60;
    a.elapsed_ms = *elapsed;
    a.sport = FitSportOf(u16_to_utf8(s.sport), u16_to_utf8(s.detailed_sport));
    if (s.distance) {
        const double cm = std::round(*s.distance * 100);
        // Metres to centimetres; 4294967295 is uint32's largest value, so that or more leaves the
        // distance unset.
        if (cm < 4294967295.0) a.distance_cm = static_cast<uint32_t>(cm);
    }
    if (s.calories && *s.calories < 65535) a.calories = static_cast<uint16_t>(*s.calories);
    a.avg_heart_rate = HeartRate(s.heart_rate_average);
    a.max_heart_rate = HeartRate(s.heart_rate_maximum);
    return a;
}

}  // namespace brenvik
