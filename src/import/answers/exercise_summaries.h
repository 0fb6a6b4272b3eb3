#pragma once
// The reader of the service's exercise summaries: `GET /v3/exercises` answers a top-level JSON
// array of exercise objects (the sessions of about the last 30 days) whose members are written
// with "_" ("start_time"); a transaction's exercise address answers one such object whose
// members are written with "-" ("start-time"). Both spellings are read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

struct ExerciseSummary {
    std::string id;                                // "id": the session's id (8-bit, as the body came)
    std::optional<int64_t> upload_time;            // "upload_time" in seconds since 1970-01-01T00:00:00Z; nullopt
                                                   // when missing or not a date-time ParseUploadTime reads
    std::u16string upload_time_text;               // "upload_time" as given (for the protocol)
    std::u16string start_time;                     // "start_time", local, as given ("2026-12-10T07:00:00")
    std::optional<int32_t> start_time_utc_offset;  // "start_time_utc_offset" in minutes
    std::u16string device;                         // "device"
    std::u16string device_id;                      // "device_id"
    std::u16string duration;                       // "duration" as given (ISO 8601, e.g. "PT1H2M3S")
    std::u16string sport;                          // "sport"
    std::u16string detailed_sport;                 // "detailed_sport_info"
    std::optional<double> distance;                // "distance" in metres
    std::optional<int64_t> calories;               // "calories" in kcal
    std::optional<int64_t> heart_rate_average;     // "heart_rate": {"average"}
    std::optional<int64_t> heart_rate_maximum;     // "heart_rate": {"maximum"}
};

// The list only when the body is one complete, well-formed JSON value that is an array: a
// cut, damaged or otherwise shaped answer (an object, a number, text after the array, a NUL
// byte anywhere) gives nullopt and so changes
// nothing. Within a whole array, an element that is not an object or has no "id" that is a
// non-empty string is skipped on its own (it cannot be fetched or remembered), and the other
// entries are kept in list order. Members of another type than described read as empty/nullopt.
// The body is read as the other readers read it: 8-bit (ANSI) text.
std::optional<std::vector<ExerciseSummary>> ReadExerciseSummaries(const std::string& Body);

// One exercise object (a transaction's exercise address answers it); nullopt unless the body is
// one complete JSON object. Its "id" may be missing (the address names the session).
std::optional<ExerciseSummary> ReadExerciseSummary(const std::string& Body);

// An ISO 8601 duration "PnDTnHnMnS" (each part optional, at least one; seconds may carry a
// fraction) in milliseconds, rounded to the nearest; nullopt for any other text or a length
// of 49 days or more.
std::optional<uint32_t> ParseIsoDuration(std::string_view text);

// An ISO 8601 date-time "YYYY-MM-DDTHH:MM:SS" with an optional fraction (any number of digits,
// dropped) and an optional zone "Z", "+HH:MM", "-HH:MM", "+HHMM" or "+HH", as seconds since
// 1970-01-01T00:00:00Z. Without a zone the time reads as UTC (the service's upload times are
// UTC). A field out of range (month 13, 31 April, hour 24, ...) or any other text gives nullopt.
std::optional<int64_t> ParseUploadTime(std::string_view text);

}  // namespace brenvik
