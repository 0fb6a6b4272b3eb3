/*
 * Builds a minimal FIT activity file from a summary: a file_id, a start timer event, one lap, one
 * session, a stop-all event and an activity message. Each message is defined on its own local type
 * just before its single data record. Records collects these little-endian records.
 * EncodeFitActivity then adds a 14-byte header with its CRC and appends the file CRC, giving the
 * layout CheckFitBytes verifies. The file_id's serial number and time_created are hashed from the
 * summary, so the same summary gives the same identity key. FitSportOf maps the service's sport
 * names to a FIT sport and sub-sport.
 */
#include "fit/fit_writer.h"

#include <vector>

#include "fit/fit_check.h"
#include "fit/fit_identity.h"

namespace brenvik {
namespace {

// Global message numbers.
constexpr uint16_t kFileId = 0;
constexpr uint16_t kSession = 18;
constexpr uint16_t kLap = 19;
constexpr uint16_t kEvent = 21;
constexpr uint16_t kActivity = 34;

// Base types.
constexpr uint8_t kEnum = 0x00;
constexpr uint8_t kUint8 = 0x02;
constexpr uint8_t kUint16 = 0x84;
constexpr uint8_t kUint32 = 0x86;
constexpr uint8_t kUint32z = 0x8C;

// Values of the profile's types.
constexpr uint8_t kFileActivity = 4;
constexpr uint8_t kEventTimer = 0;
constexpr uint8_t kEventSession = 8;
constexpr uint8_t kEventLap = 9;
constexpr uint8_t kEventActivity = 26;
constexpr uint8_t kEventTypeStart = 0;
constexpr uint8_t kEventTypeStop = 1;
constexpr uint8_t kEventTypeStopAll = 4;
constexpr uint8_t kActivityManual = 0;
constexpr uint8_t kLapTriggerSessionEnd = 7;
constexpr uint8_t kSessionTriggerActivityEnd = 0;

constexpr uint16_t kTimestampField = 253;
constexpr uint16_t kMessageIndexField = 254;

// date_time below this is a device's relative time, not a date.
constexpr uint32_t kFitMinDate = 0x10000000;
constexpr uint16_t kProfileVersion = 2132;  // 21.32

struct Field {
    uint8_t number;
    uint8_t base_type;
    uint32_t value;
};

// Any code other than the three listed gets 4 bytes, which covers kUint32 and kUint32z.
uint8_t SizeOf(uint8_t base_type) {
    switch (base_type) {
    case kEnum:
    case kUint8: return 1;
    case kUint16: return 2;
    default: return 4;
    }
}

class Records {
public:
    // One message on its own local type: its definition, then its data.
    void Add(uint8_t local, uint16_t global, const std::vector<Field>& fields) {
        // 0x40 marks a definition record. The data record written below reuses the same low four
        // bits with bit 6 clear, so it refers back to this definition.
        out_ += static_cast<char>(0x40 | local);
        out_ += '\0';  // reserved
        out_ += '\0';  // little-endian
        Put(global, 2);
        // The count is one byte; the largest message here has 16 fields (session with every total
        // present).
        out_ += static_cast<char>(fields.size());
        for (const Field& f : fields) {
            out_ += static_cast<char>(f.number);
            out_ += static_cast<char>(SizeOf(f.base_type));
            out_ += static_cast<char>(f.base_type);
        }
        out_ += static_cast<char>(local);
        // Values follow the definition's order and sizes exactly, so a reader steps through them
        // by those sizes.
        for (const Field& f : fields) Put(f.value, SizeOf(f.base_type));
    }
    const std::string& bytes() const { return out_; }

private:
    void Put(uint32_t value, int size) {
        for (int i = 0; i < size; ++i) out_ += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    std::string out_;
};

// Same little-endian writing as Records::Put, used for the header and CRCs outside any record.
void Append(std::string& out, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The totals lap and session share, only those the summary gave.
void AddTotals(std::vector<Field>& f, const FitActivity& a, uint8_t avg_hr_field, uint8_t max_hr_field) {
    f.push_back({7, kUint32, a.elapsed_ms});  // total_elapsed_time, s * 1000
    f.push_back({8, kUint32, a.elapsed_ms});  // total_timer_time, s * 1000
    if (a.distance_cm) f.push_back({9, kUint32, *a.distance_cm});  // total_distance, m * 100
    if (a.calories) f.push_back({11, kUint16, *a.calories});        // total_calories, kcal
    // Lap and session number their heart-rate fields differently (lap 15/16, session 16/17), which
    // is why the caller passes them in.
    if (a.avg_heart_rate) f.push_back({avg_hr_field, kUint8, *a.avg_heart_rate});
    if (a.max_heart_rate) f.push_back({max_hr_field, kUint8, *a.max_heart_rate});
}

// 32-bit FNV-1a over the eight bytes of value, lowest first, continued from h.
uint32_t Fnv1a(uint32_t h, uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        h ^= static_cast<uint8_t>(value >> (8 * i));
        h *= 16777619u;
    }
    return h;
}

struct SportName {
    std::string_view name;
    FitSport sport;
};

// The detailed names the service gives, then its sports. FIT sports: 1 running, 2 cycling,
// 4 fitness_equipment, 5 swimming, 10 training, 11 walking, 12 cross_country_skiing,
// 13 alpine_skiing, 14 snowboarding, 15 rowing, 17 hiking, 19 paddling.
constexpr SportName kDetailedSports[] = {
    {"RUNNING", {1, 0}},
    {"ROAD_RUNNING", {1, 2}},        // street
    {"TREADMILL_RUNNING", {1, 1}},   // treadmill
    {"TRAIL_RUNNING", {1, 3}},       // trail
    {"TRACK_AND_FIELD_RUNNING", {1, 4}},  // track
    {"INDOOR_RUNNING", {1, 45}},     // indoor_running
    {"CYCLING", {2, 0}},
    {"ROAD_BIKING", {2, 7}},         // road
    {"MOUNTAIN_BIKING", {2, 8}},     // mountain
    {"INDOOR_CYCLING", {2, 6}},      // indoor_cycling
    {"SWIMMING", {5, 0}},
    {"POOL_SWIMMING", {5, 17}},      // lap_swimming
    {"OPEN_WATER_SWIMMING", {5, 18}},  // open_water
    {"WALKING", {11, 0}},
    {"NORDIC_WALKING", {11, 0}},
    {"HIKING", {17, 0}},
    {"STRENGTH_TRAINING", {10, 20}},  // strength_training
    {"CIRCUIT_TRAINING", {10, 26}},   // cardio_training
    {"YOGA", {10, 43}},               // yoga
    {"PILATES", {10, 44}},            // pilates
    {"STRETCHING", {10, 19}},         // flexibility_training
    {"CROSS_COUNTRY_SKIING", {12, 0}},
    {"DOWNHILL_SKIING", {13, 0}},
    {"SNOWBOARDING", {14, 0}},
    {"ROWING", {15, 0}},
    {"INDOOR_ROWING", {4, 14}},       // indoor_rowing
    {"ELLIPTICAL_TRAINER", {4, 15}},  // elliptical
    {"KAYAKING", {19, 0}},
};

// Lets "road-biking" or "Road Biking" match "ROAD_BIKING": only a is upper-cased and has '-' or '
// ' turned to '_', while b is compared as it stands.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '-' || c == ' ') c = '_';
        if (c != b[i]) return false;
    }
    return true;
}

std::optional<FitSport> Lookup(std::string_view name) {
    if (name.empty()) return std::nullopt;
    for (const SportName& s : kDetailedSports)
        if (SameName(name, s.name)) return s.sport;
    return std::nullopt;
}

}  // namespace

FitSport FitSportOf(std::string_view sport, std::string_view detailed_sport) {
    // The detailed name wins, so "TRAIL_RUNNING" gives {1, 3} even when sport is "RUNNING"; with
    // neither known, a default FitSport comes back.
    if (const auto s = Lookup(detailed_sport)) return *s;
    if (const auto s = Lookup(sport)) return *s;
    return {};
}

BuiltFitIdentity BuiltIdentityOf(const FitActivity& a) {
    // Everything the file says of the session, so two sessions differ unless they are the same.
    uint32_t h = 2166136261u;
    h = Fnv1a(h, static_cast<uint64_t>(a.start_utc));
    h = Fnv1a(h, static_cast<uint64_t>(static_cast<int64_t>(a.utc_offset_minutes)));
    h = Fnv1a(h, a.elapsed_ms);
    h = Fnv1a(h, (uint64_t{a.sport.sport} << 8) | a.sport.sub_sport);
    // Present totals hash as value + 1 and absent ones as 0, so a present zero, such as 0
    // calories, differs from a missing one.
    h = Fnv1a(h, a.distance_cm ? uint64_t{*a.distance_cm} + 1 : 0);
    h = Fnv1a(h, a.calories ? uint64_t{*a.calories} + 1 : 0);
    h = Fnv1a(h, a.avg_heart_rate ? uint64_t{*a.avg_heart_rate} + 1 : 0);
    h = Fnv1a(h, a.max_heart_rate ? uint64_t{*a.max_heart_rate} + 1 : 0);
    BuiltFitIdentity id;
    // Zero is the uint32z invalid value that ReadFitIdentity drops, so it becomes 1 and the built
    // file keeps a readable identity key.
    id.serial_number = h == 0 ? 1 : h;
    // Taken modulo kFitMinDate, the value stays below the date range and far from the 0xFFFFFFFF
    // invalid value.
    id.time_created = Fnv1a(h, 0x42726E76u) % kFitMinDate;  // a second, independent draw
    return id;
}

std::optional<std::string> EncodeFitActivity(const FitActivity& a) {
    const int64_t start = a.start_utc - kFitEpochOffset;
    const int64_t end = start + (int64_t{a.elapsed_ms} + 999) / 1000;
    const int64_t local_end = end + int64_t{a.utc_offset_minutes} * 60;
    // Times are FIT seconds, and end rounds elapsed up, so 90001 ms gives start + 91. Start, end
    // and local end must each lie in [kFitMinDate, 0xFFFFFFFF) to be real dates that fit a uint32
    // without hitting the invalid value; otherwise no file is built.
    if (start < kFitMinDate || end >= 0xFFFFFFFF || local_end < kFitMinDate || local_end >= 0xFFFFFFFF)
        return std::nullopt;
    const uint32_t t0 = static_cast<uint32_t>(start);
    const uint32_t t1 = static_cast<uint32_t>(end);
    const BuiltFitIdentity id = BuiltIdentityOf(a);

    Records r;
    r.Add(0, kFileId,
          {{0, kEnum, kFileActivity},
           {1, kUint16, kFitManufacturerDevelopment},
           {2, kUint16, kBuiltFitProduct},
           {3, kUint32z, id.serial_number},
           {4, kUint32, id.time_created}});
    r.Add(1, kEvent, {{kTimestampField, kUint32, t0}, {0, kEnum, kEventTimer}, {1, kEnum, kEventTypeStart}});

    // Lap and session each span the whole activity, from start_time t0 to timestamp t1, as
    // message_index 0.
    std::vector<Field> lap{{kTimestampField, kUint32, t1},
                           {kMessageIndexField, kUint16, 0},
                           {0, kEnum, kEventLap},
                           {1, kEnum, kEventTypeStop},
                           {2, kUint32, t0},  // start_time
                           {24, kEnum, kLapTriggerSessionEnd},
                           {25, kEnum, a.sport.sport},
                           {39, kEnum, a.sport.sub_sport}};
    AddTotals(lap, a, 15, 16);
    r.Add(2, kLap, lap);

    std::vector<Field> session{{kTimestampField, kUint32, t1},
                               {kMessageIndexField, kUint16, 0},
                               {0, kEnum, kEventSession},
                               {1, kEnum, kEventTypeStop},
                               {2, kUint32, t0},  // start_time
                               {5, kEnum, a.sport.sport},
                               {6, kEnum, a.sport.sub_sport},
                               {25, kUint16, 0},  // first_lap_index
                               {26, kUint16, 1},  // num_laps
                               {28, kEnum, kSessionTriggerActivityEnd}};
    AddTotals(session, a, 16, 17);
    r.Add(3, kSession, session);

    r.Add(4, kEvent, {{kTimestampField, kUint32, t1}, {0, kEnum, kEventTimer}, {1, kEnum, kEventTypeStopAll}});
    r.Add(5, kActivity,
          {{kTimestampField, kUint32, t1},
           {0, kUint32, a.elapsed_ms},  // total_timer_time, s * 1000
           {1, kUint16, 1},             // num_sessions
           {2, kEnum, kActivityManual},
           {3, kEnum, kEventActivity},
           {4, kEnum, kEventTypeStop},
           {5, kUint32, static_cast<uint32_t>(local_end)}});  // local_timestamp

    const std::string& data = r.bytes();
    std::string out;
    out += static_cast<char>(14);
    out += static_cast<char>(0x20);  // protocol 2.0
    Append(out, kProfileVersion, 2);
    // The data size counts only the records, so a checker's expected size is 14 + data size + 2.
    Append(out, static_cast<uint32_t>(data.size()), 4);
    out += ".FIT";
    // Byte 0 says 14, so this header CRC covers the 12 bytes written so far and fills bytes 12-13.
    Append(out, FitCrc16(0, out.data(), out.size()), 2);
    out += data;
    // The file CRC covers the header and records together, every byte before its own two.
    Append(out, FitCrc16(0, out.data(), out.size()), 2);
    return out;
}

}  // namespace brenvik
