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

// Exactly `size` bytes (min_fit_size when smaller): a 14-byte header, a file_id message and
// record messages whose values follow from `exercise_id` and `seed` alone.
std::string make_fit_file(std::uint64_t exercise_id, std::uint64_t seed, std::size_t size);

}  // namespace flow_sim
