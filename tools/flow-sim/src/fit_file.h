// Deterministic, valid FIT activity files of a chosen size, as the service hands them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace flow_sim {

// The FIT CRC-16 (reflected polynomial 0xA001, start 0), continued from `crc`.
std::uint16_t fit_crc16(std::string_view bytes, std::uint16_t crc = 0);

// The smallest file the generator makes: header, file_id, one record, CRC.
constexpr std::size_t min_fit_size = 89;

// What identifies one session's file: the file_id message's serial_number and time_created
// (seconds since the FIT epoch, 1989-12-31 00:00 UTC). Distinct for distinct exercise ids of
// one seed: the serial is the exercise id, the start times lie two hours apart per id.
struct FitIdentity {
  std::uint32_t serial_number = 0;
  std::uint32_t time_created = 0;
};
FitIdentity fit_identity(std::uint64_t exercise_id, std::uint64_t seed);

// Seconds between the Unix epoch and the FIT epoch.
constexpr std::int64_t fit_epoch_unix = 631065600;

// What the record messages hold. simple: time, heart rate, cadence, distance and speed, which
// compress easily. recorded: as a watch records a run outdoors (GPS positions with noise,
// altitude, a heart rate that drifts, cadence, speed, distance, temperature), which compress
// about as real files do, three times slower than simple ones at zip -9.
enum class FitShape { simple, recorded };

// The number of record messages (one per second from time_created) in a file of that size.
std::size_t fit_record_count(std::size_t size, FitShape shape = FitShape::simple);

// Exactly `size` bytes (min_fit_size when smaller): a 14-byte header, a file_id message and
// record messages whose values follow from `exercise_id` and `seed` alone.
std::string make_fit_file(std::uint64_t exercise_id, std::uint64_t seed, std::size_t size,
                          FitShape shape = FitShape::simple);

}  // namespace flow_sim
