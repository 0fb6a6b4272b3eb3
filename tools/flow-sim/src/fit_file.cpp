#include "fit_file.h"

#include <algorithm>
#include <array>
#include <random>

namespace flow_sim {

namespace {

constexpr std::array<std::uint16_t, 16> crc_table{0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00,
                                                  0x2800, 0xE401, 0xA001, 0x6C00, 0x7800, 0xB401,
                                                  0x5000, 0x9C01, 0x8801, 0x4400};

constexpr std::uint32_t year_2025_unix = 1735689600;

constexpr std::uint8_t base_enum = 0x00, base_uint8 = 0x02, base_string = 0x07, base_uint16 = 0x84,
                       base_uint32 = 0x86, base_uint32z = 0x8C;

constexpr std::size_t header_size = 14;
constexpr std::size_t file_id_def_size = 1 + 5 + 3 * 6;
constexpr std::size_t file_id_data_fixed = 1 + 1 + 2 + 2 + 4 + 4;
constexpr std::size_t record_def_size = 1 + 5 + 3 * 5;
constexpr std::size_t record_size = 1 + 4 + 1 + 1 + 4 + 2;
constexpr std::size_t fixed_size =
    header_size + file_id_def_size + file_id_data_fixed + record_def_size + 2;
static_assert(fixed_size + 1 + record_size == min_fit_size);

void put8(std::string& out, std::uint32_t v) { out += static_cast<char>(v & 0xFF); }
void put16(std::string& out, std::uint32_t v) {
  put8(out, v);
  put8(out, v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v);
  put16(out, v >> 16);
}

void definition(std::string& out, std::uint8_t local, std::uint16_t global,
                std::initializer_list<std::array<std::uint8_t, 3>> fields) {
  put8(out, 0x40 | local);
  put8(out, 0);  // reserved
  put8(out, 0);  // little-endian
  put16(out, global);
  put8(out, static_cast<std::uint32_t>(fields.size()));
  for (const auto& f : fields)
    for (auto b : f) put8(out, b);
}

}  // namespace

std::uint16_t fit_crc16(std::string_view bytes, std::uint16_t crc) {
  for (unsigned char byte : bytes) {
    std::uint16_t tmp = crc_table[crc & 0xF];
    crc = (crc >> 4) & 0x0FFF;
    crc = crc ^ tmp ^ crc_table[byte & 0xF];
    tmp = crc_table[crc & 0xF];
    crc = (crc >> 4) & 0x0FFF;
    crc = crc ^ tmp ^ crc_table[(byte >> 4) & 0xF];
  }
  return crc;
}

FitIdentity fit_identity(std::uint64_t exercise_id, std::uint64_t seed) {
  // A day per seed (within about three years), two hours per exercise id (ids are handed out
  // from 1000001 on), and up to an hour more at random: distinct per id for one seed.
  std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ULL ^ exercise_id);
  const std::uint64_t slot = exercise_id % 100000;
  const std::uint32_t start = year_2025_unix - static_cast<std::uint32_t>(fit_epoch_unix) +
                              static_cast<std::uint32_t>((seed % 1000) * 86400 + slot * 7200 +
                                                         rng() % 3600);
  return FitIdentity{static_cast<std::uint32_t>(exercise_id), start};
}

std::size_t fit_record_count(std::size_t size) {
  return (std::max(size, min_fit_size) - fixed_size - 1) / record_size;
}

std::string make_fit_file(std::uint64_t exercise_id, std::uint64_t seed, std::size_t size) {
  size = std::max(size, min_fit_size);
  // The product name soaks up what whole records cannot fill, so the size comes out exact.
  const std::size_t records = fit_record_count(size);
  const std::size_t name_size = size - fixed_size - records * record_size;

  const FitIdentity identity = fit_identity(exercise_id, seed);
  std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ULL ^ exercise_id ^ 0x5EC0);
  const std::uint32_t start = identity.time_created;

  std::string data;
  definition(data, 0, 0,
             {{0, 1, base_enum},
              {1, 2, base_uint16},
              {2, 2, base_uint16},
              {3, 4, base_uint32z},
              {4, 4, base_uint32},
              {8, static_cast<std::uint8_t>(name_size), base_string}});
  put8(data, 0x00);
  put8(data, 4);     // activity
  put16(data, 255);  // development
  put16(data, 1);
  put32(data, identity.serial_number);
  put32(data, start);
  const std::string_view name = "flow-sim";
  for (std::size_t i = 0; i < name_size; ++i)
    put8(data, i + 1 < name_size && i < name.size() ? name[i] : 0);

  definition(data, 1, 20,
             {{253, 4, base_uint32},
              {3, 1, base_uint8},
              {4, 1, base_uint8},
              {5, 4, base_uint32},
              {7, 2, base_uint16}});
  std::uint32_t heart_rate = 70 + rng() % 40;
  std::uint32_t distance_cm = 0;
  for (std::size_t i = 0; i < records; ++i) {
    heart_rate = std::clamp<std::uint32_t>(heart_rate + rng() % 7 - 3, 60, 190);
    distance_cm += 250 + rng() % 150;
    put8(data, 0x01);
    put32(data, start + static_cast<std::uint32_t>(i));
    put8(data, heart_rate);
    put8(data, 80 + rng() % 15);
    put32(data, distance_cm);
    put16(data, 150 + rng() % 150);
  }

  std::string file;
  put8(file, header_size);
  put8(file, 0x20);   // protocol 2.0
  put16(file, 2132);  // profile 21.32
  put32(file, static_cast<std::uint32_t>(data.size()));
  file += ".FIT";
  put16(file, fit_crc16(file));
  file += data;
  put16(file, fit_crc16(file));
  return file;
}

}  // namespace flow_sim
