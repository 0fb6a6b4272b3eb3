#pragma once
// A FIT activity file built from what the service knows of a session that has no recording:
// file_id, event start, one lap, one session, event stop and the activity, in that order (the
// order a device writes them), in protocol 2.0 with both CRCs. No record messages: there are no
// samples and no route to write.
//
// Identity: manufacturer "development" (255) and our own product number, a serial_number taken
// from the session's values and a time_created below 0x10000000. FIT reserves that range for a
// device's relative time ("seconds since power-on"); a device's file_id carries its real clock,
// so the key "<serial>-<time_created>" of a built file cannot be a device's. The same session
// built again (in the other import mode, or by a later run) gets the same key and is known.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brenvik {

// FIT sport and sub_sport values.
struct FitSport {
    uint8_t sport = 0;      // 0 generic
    uint8_t sub_sport = 0;  // 0 generic
};

// The service's sport names (upper case, "_" between words) mapped to FIT: the detailed name
// first, then the sport; anything unknown is generic.
FitSport FitSportOf(std::string_view sport, std::string_view detailed_sport);

struct FitActivity {
    int64_t start_utc = 0;           // seconds since 1970-01-01T00:00:00Z
    int32_t utc_offset_minutes = 0;  // local time minus UTC at the start
    uint32_t elapsed_ms = 0;         // the session's length; also its timer time
    FitSport sport;
    std::optional<uint32_t> distance_cm;
    std::optional<uint16_t> calories;  // kcal
    std::optional<uint8_t> avg_heart_rate;
    std::optional<uint8_t> max_heart_rate;
};

// The product number written into a built file's file_id.
inline constexpr uint16_t kBuiltFitProduct = 32;
inline constexpr uint16_t kFitManufacturerDevelopment = 255;

// The identity a built file carries (see above).
struct BuiltFitIdentity {
    uint32_t serial_number = 0;  // never 0 (uint32z's invalid value)
    uint32_t time_created = 0;   // below 0x10000000
};
BuiltFitIdentity BuiltIdentityOf(const FitActivity& activity);

// The whole file; nullopt when the start or the end lies outside what FIT's date_time holds as
// a date (from mid-1998 to 2126).
std::optional<std::string> EncodeFitActivity(const FitActivity& activity);

}  // namespace brenvik
